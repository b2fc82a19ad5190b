// A league game for the tests, written to the data directory: game n in
// progress on the given turn, its empires the named league callers in
// order, each in the roster and tied to the game, each holding its home
// planet (planet e) with 30 ships; the other planets neutral with 5 ships
// each, all 45 on the grid, five to a row pair.
#ifndef AX_RECORDS_LEAGUE_TEST_SUPPORT_H_
#define AX_RECORDS_LEAGUE_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "records/commit.h"
#include "records/game_records.h"
#include "records/league_orders.h"

inline void PutLeagueGame(int game, uint16_t turn, const std::vector<std::string>& admirals) {
  GameSlot slots[8];
  if (FileExists(MasterFileName())) LoadMasterFile(slots);
  GameSlot& slot = slots[game - 1];
  slot = GameSlot{};
  slot.InProgress = true;
  GameData g;
  g.Turn = turn;
  g.EndTurn = 1;
  g.Reserved1173 = 1;
  g.PlayerCount = g.EmpiresLeft = static_cast<uint8_t>(admirals.size());
  g.Empires[0].Name = "Null";
  g.Empires[0].PlanetCount = static_cast<uint8_t>(45 - admirals.size());
  for (int planet = 1; planet <= 45; ++planet) {
    PlanetRecord& p = g.Planets[planet];
    p.Row = static_cast<uint8_t>((planet - 1) / 5 * 2 + 1);
    p.Column = static_cast<uint8_t>((planet - 1) % 5 * 4 + 1);
    g.Grid[p.Row][p.Column] = static_cast<uint8_t>(planet);
    p.Ships = p.ReportedShips = 5;
    p.Production = 3;
  }
  Commit c;
  for (size_t i = 0; i < admirals.size(); ++i) {
    const int e = static_cast<int>(i + 1);
    PlayerRecord p;
    const uint16_t r = RosterRecord(c, admirals[i], p, true);
    p.Game = static_cast<uint8_t>(game);
    p.PlayerNumber = static_cast<uint8_t>(e);
    StagePlayerIn(c, RosterName(), r, p);
    slot.Players[e] = r;
    EmpireRecord& empire = g.Empires[e];
    empire.Name = admirals[i];
    empire.PlayerRecordNumber = r;
    empire.Active = true;
    empire.PlanetCount = 1;
    empire.LastPlayedTurn = turn;
    g.Planets[e].Owner = static_cast<uint8_t>(e);
    g.Planets[e].Ships = 30;
    g.Planets[e].Production = 10;
  }
  StageMasterFile(c, slots);
  StageGameData(c, game, g);
  RunCommit(c);
}

#endif  // AX_RECORDS_LEAGUE_TEST_SUPPORT_H_
