// A data directory with robot admirals in play, for the tests of the
// robots' nights (the reproducible night, the crash sweep): game 1 in
// progress at turn 20, its empire 1 the caller Ann and empires 2 to 4
// robots (easy, fair, hard); game 2 collecting players with the caller Bob,
// set to fill after one night; game 3 in progress at turn 300 with four
// robots alone, where all but the strongest ask to surrender. The caller
// Bystander is in no game.
#ifndef AX_RECORDS_ROBOT_TEST_SUPPORT_H_
#define AX_RECORDS_ROBOT_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "records/game_records.h"
#include "records/records_state.h"
#include "records/robots.h"

namespace robot_test {

// A game in progress at `turn` whose empire e plays record numbers[e - 1],
// each holding two worlds, planets laid out in rows.
inline GameData RunningGame(uint16_t turn, const std::vector<uint16_t>& numbers, const std::vector<std::string>& names) {
  GameData g;
  g.Turn = turn;
  g.EndTurn = 1;
  g.Reserved1173 = 1;
  const int n = static_cast<int>(numbers.size());
  g.PlayerCount = g.EmpiresLeft = static_cast<uint8_t>(n);
  g.Empires[0].Name = "Null";
  g.Empires[0].PlanetCount = static_cast<uint8_t>(kPlanetCount - 2 * n);
  for (int p = 1; p <= kPlanetCount; ++p) {
    PlanetRecord& planet = g.Planets[p];
    planet.Row = static_cast<uint8_t>((p - 1) / 5 * 2 + 2);
    planet.Column = static_cast<uint8_t>((p - 1) % 5 * 4 + 2);
    g.Grid[planet.Row][planet.Column] = static_cast<uint8_t>(p);
    const bool owned = p <= 2 * n;
    planet.Owner = owned ? static_cast<uint8_t>((p - 1) % n + 1) : 0;
    planet.Production = owned ? 10 : 2;
    planet.Ships = owned ? 150 + 7 * p : 9;
    planet.ReportedShips = planet.Ships;
  }
  for (int e = 1; e <= n; ++e) {
    EmpireRecord& empire = g.Empires[e];
    empire.Name = names[static_cast<size_t>(e - 1)];
    empire.PlayerRecordNumber = numbers[static_cast<size_t>(e - 1)];
    empire.Active = true;
    empire.PlanetCount = 2;
    empire.LastPlayedTurn = turn;
  }
  return g;
}

inline void MakeRobotDirectory(const std::string& dir) {
  SetDataDirectory(dir + "/");
  GameSlot slots[kGameSlots];
  Commit c;
  std::vector<RobotRecord> robots;
  auto robot = [&robots](const std::string& name, RobotLevel level, int game, int entry) {
    RobotRecord r;
    r.Player.Name = RobotName(name);
    r.Player.RecordNumber = RobotNumber(robots.size() + 1);
    r.Player.Game = static_cast<uint8_t>(game);
    r.Player.PlayerNumber = static_cast<uint8_t>(entry);
    r.Level = level;
    robots.push_back(r);
    return r;
  };
  PlayerRecord ann{"Ann", 1, 1, 1}, bob{"Bob", 2, 2, 1}, bystander{"Bystander", 3, 0, 0};
  StagePlayer(c, 1, ann);
  StagePlayer(c, 2, bob);
  StagePlayer(c, 3, bystander);
  std::vector<uint16_t> numbers = {1};
  std::vector<std::string> names = {"Ann"};
  const RobotLevel levels[] = {RobotLevel::kEasy, RobotLevel::kFair, RobotLevel::kHard};
  for (int e = 2; e <= 4; ++e) {
    const RobotRecord r = robot("Bot " + std::to_string(e), levels[e - 2], 1, e);
    numbers.push_back(r.Player.RecordNumber);
    names.push_back(r.Player.Name);
  }
  slots[0].InProgress = true;
  for (int e = 1; e <= 4; ++e) slots[0].Players[e] = numbers[static_cast<size_t>(e - 1)];
  StageGameData(c, 1, RunningGame(20, numbers, names));
  slots[1].Open = true;
  slots[1].Players[1] = 2;
  numbers.clear();
  names.clear();
  for (int e = 1; e <= 4; ++e) {
    const RobotRecord r = robot("Old " + std::to_string(e), levels[e % 3], 3, e);
    numbers.push_back(r.Player.RecordNumber);
    names.push_back(r.Player.Name);
    slots[2].Players[e] = r.Player.RecordNumber;
  }
  slots[2].InProgress = true;
  GameData old = RunningGame(300, numbers, names);
  old.Planets[4].Ships = 900;  // the strongest: empire 4
  StageGameData(c, 3, old);
  CommitWrite(c, RobotListName(), EncodeRobotList(robots));
  StageMasterFile(c, slots);
  FillSetting fills[kGameSlots];
  fills[1].Days = 1;
  CommitWrite(c, RobotFillName(), EncodeFills(fills));
  RunCommit(c);
  SetDataDirectory("");
}

}  // namespace robot_test

#endif  // AX_RECORDS_ROBOT_TEST_SUPPORT_H_
