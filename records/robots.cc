/*
 * Adds robots to games and takes them out, plays their turns, and fills games that have waited
 * long enough for callers. Everything is staged in the caller's Commit and reads go through the
 * same Commit, so several robots can be added in one go, each seeing the records staged before it.
 * A robot is held in two places that must agree: its record names its game, and the game's slot or
 * empire carries its number. Joining, leaving and abdicating are left to the rules callers share,
 * with the robots' list named as the home of the record. League games are turned away or passed
 * over.
 */
#include "records/robots.h"

#include <cctype>

#include "kit/runtime.h"
#include "records/byte_coding.h"
#include "records/league_orders.h"
#include "records/records_state.h"

namespace {

// The names robots take when the sysop gives none, the first not in use.
constexpr const char* kRobotNames[] = {"Vega",    "Rigel",      "Altair", "Deneb",     "Sirius",
                                       "Capella", "Antares",    "Procyon", "Arcturus", "Aldebaran",
                                       "Castor",  "Pollux",     "Spica",  "Regulus",   "Canopus",
                                       "Achernar", "Fomalhaut", "Mira",   "Polaris",   "Bellatrix"};

// Compares without regard to case, so "vega (robot)" and "Vega (robot)" count as one name, both
// for a clash and when the sysop names a robot to remove.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A robot whose record ties it to a game that still has its slot (open, in
// progress or over and waiting): in a game.
bool InAGame(const RobotRecord& r, const GameSlot slots[kGameSlots]) {
  const int game = r.Player.Game;
  return game >= 1 && game <= kGameSlots && !SlotFree(slots[game - 1]);
}

// Only robots in a game hold their names. A freed record keeps its old name in the list, but that
// name can be given out again.
bool NameInUse(const std::vector<RobotRecord>& robots, const GameSlot slots[kGameSlots], const std::string& name) {
  for (const RobotRecord& r : robots)
    if (InAGame(r, slots) && SameName(r.Player.Name, name)) return true;
  return false;
}

std::string FreeDefaultName(const std::vector<RobotRecord>& robots, const GameSlot slots[kGameSlots], size_t place) {
  for (const char* base : kRobotNames) {
    const std::string name = RobotName(base);
    if (!NameInUse(robots, slots, name)) return name;
  }
  // Reached when every listed name is in use; the place then tells the names apart.
  return RobotName("Robot " + std::to_string(place));
}

// The place (1 on) of the record a new robot takes: the first in no game,
// else one after the last; 0 when the list is full.
size_t FreePlace(const std::vector<RobotRecord>& robots, const GameSlot slots[kGameSlots]) {
  // Freed records are reused before the list grows, and growth is only at the end, so the places,
  // and with them the robots' numbers, stay as they are.
  for (size_t i = 0; i < robots.size(); ++i)
    if (!InAGame(robots[i], slots)) return i + 1;
  return robots.size() < kRobotRecordsMax ? robots.size() + 1 : 0;
}

bool OwnGame(int game) { return game >= 1 && game <= kGameSlots && !Records.League.IsLeagueSlot(game); }

int Callers(const GameSlot& slot) {
  int n = 0;
  for (int i = 1; i <= kSlotPlayers; ++i)
    if (slot.Players[i] != 0 && !IsRobotNumber(slot.Players[i])) ++n;
  return n;
}

bool Collecting(const GameSlot& slot) { return slot.Open && !slot.InProgress && !slot.Completed; }

}  // namespace

Refusal AddRobot(Commit& c, GameSlot slots[kGameSlots], int game, RobotLevel level, const std::string& name,
                 RobotRecord& added) {
  if (game < 1 || game > kGameSlots) return Refusal::kNoRoom;
  // The range was tested just above, so OwnGame can only fail here for a league slot.
  if (!OwnGame(game)) return Refusal::kLeagueGame;
  std::vector<RobotRecord> robots;
  if (ReadRobotList(c, robots) != 0) return Refusal::kRobotsUnreadable;
  const size_t place = FreePlace(robots, slots);
  RobotRecord robot;
  robot.Level = level;
  if (name.empty()) {
    robot.Player.Name = FreeDefaultName(robots, slots, place);
  } else {
    robot.Player.Name = RobotName(name);
    if (robot.Player.Name.empty()) return Refusal::kBadName;
    if (NameInUse(robots, slots, robot.Player.Name)) return Refusal::kNameInUse;
  }
  // With a full list place is 0 and this gives 65407, which is no robot's number; find below then
  // returns false without staging the record.
  robot.Player.RecordNumber = RobotNumber(place);
  // The robot's record is found (written whole, with its level) only once
  // the game is known to take a player.
  const RecordFinder find = [&robot, place](Commit& change, int, PlayerRecord& me, std::string& list) {
    if (place == 0) return false;
    // Takes over the player record as StageJoin hands it in, so that it is staged together with
    // the level, which a player record has no room for.
    robot.Player = me;
    StageRobot(change, robot);
    list = RobotListName();
    return true;
  };
  const Refusal refused = StageJoin(c, slots, game, robot.Player, find);
  if (refused == Refusal::kNone) added = robot;
  return refused;
}

Refusal RemoveRobot(Commit& c, GameSlot slots[kGameSlots], int game, const std::string& name, RobotRecord& removed) {
  std::vector<RobotRecord> robots;
  if (ReadRobotList(c, robots) != 0) return Refusal::kRobotsUnreadable;
  const RobotRecord* found = nullptr;
  for (const RobotRecord& r : robots) {
    // OwnGame also rejects a game out of range, so no robot is found for it and slots[game - 1]
    // below stays within the array.
    if (r.Player.Game != game || !OwnGame(game)) continue;
    // The name may be given with the mark or without it. RobotName returns "" for a name already
    // marked, so the first comparison serves that case.
    if (SameName(r.Player.Name, name) || SameName(r.Player.Name, RobotName(name))) found = &r;
    if (found != nullptr) break;
  }
  if (found == nullptr) return Refusal::kNoSuchRobot;
  RobotRecord robot = *found;
  const GameSlot& slot = slots[game - 1];
  if (slot.Completed) return Refusal::kNotInProgress;
  if (Collecting(slot)) {
    const Refusal refused = StageLeave(c, slots, game, robot.Player, RobotListName(), PlayerListFor(game));
    if (refused == Refusal::kNone) removed = *found;
    return refused;
  }
  if (slot.InProgress) {
    std::string bytes;
    // The size is tested before decoding, so that DecodeGameData does not read past the end of a
    // short file.
    if (CommitRead(c, GameFileName(game, ".DAT"), bytes) != 0 || bytes.size() < kGameDataSize)
      return Refusal::kGameUnreadable;
    GameData g;
    DecodeGameData(BytesAt(bytes, 0), g);
    // When no empire carries the robot's number there is nothing to abdicate, and control falls
    // through to freeing the record alone.
    if (const int e = EmpireOfRecord(g, robot.Player.RecordNumber); e != 0) {
      removed = robot;
      StageAbdication(c, game, g, e, robot.Player, PlayerListFor(game));
      return Refusal::kNone;
    }
  }
  // Copied before the record is freed, so the caller is told of the robot as it stood in the game.
  removed = robot;
  FreeFromGame(robot.Player);
  StagePlayerIn(c, RobotListName(), robot.Player.RecordNumber, robot.Player);
  return Refusal::kNone;
}

bool RobotsOfGame(const Commit& c, int game, std::vector<RobotRecord>& robots) {
  std::vector<RobotRecord> all;
  robots.clear();
  if (ReadRobotList(c, all) != 0) return false;
  for (const RobotRecord& r : all)
    if (r.Player.Game == game) robots.push_back(r);
  return true;
}

uint16_t StageRobotOrders(Commit& c, int game, GameData& g, std::vector<RobotTurn>& turns) {
  turns.clear();
  if (!OwnGame(game)) return 0;
  const int count = EmpireCount(g);
  auto inPlay = [&g](int e) {
    const EmpireRecord& empire = g.Empires[e];
    return empire.Active && !empire.Finished && IsRobotNumber(empire.PlayerRecordNumber);
  };
  bool any = false;
  for (int e = 1; e <= count; ++e) any = any || inPlay(e);
  // A game with no robot in play returns before the list is read, so an unreadable list cannot
  // hold up a game of callers alone.
  if (!any) return 0;
  std::vector<RobotRecord> robots;
  if (const uint16_t result = ReadRobotList(c, robots)) return result;
  const FractionSource fraction = [] { return RandomFraction(); };
  // Robots play in empire order and share one generator, so changing this order would change which
  // draws each gets and break the repeat of a seeded night.
  for (int e = 1; e <= count; ++e) {
    if (!inPlay(e)) continue;
    // Counts from 0: number 65410 is robots[2]. inPlay has made sure the number is a robot's, so
    // this does not wrap.
    const size_t place = g.Empires[e].PlayerRecordNumber - size_t{kFirstRobotNumber};
    // An empire whose record is absent or tied to another game is passed over: it gives no orders,
    // and no turn is reported for it.
    if (place >= robots.size() || robots[place].Player.Game != game) continue;
    const RobotRecord& robot = robots[place];
    RobotTurn turn;
    turn.Empire = e;
    turn.Name = g.Empires[e].Name;
    turn.Level = robot.Level;
    const RobotOrders orders = AdmiralOrders(robot.Level, ViewOfEmpire(g, e), fraction);
    for (const FleetOrder& order : orders.Launches) {
      // A refused launch is only counted; the orders after it are still tried.
      if (StageLaunch(c, game, g, e, order) == Refusal::kNone) {
        ++turn.Launched;
      } else {
        ++turn.Refused;
      }
    }
    if (orders.Surrender) turn.Surrendered = StageSurrender(c, game, g, e, g.Turn) == Refusal::kNone;
    // Staged for a robot that launched nothing too, and after its launches and surrender.
    StageVisit(c, game, g, e, g.Turn);
    turns.push_back(turn);
  }
  return 0;
}

uint16_t StageRobotFill(Commit& c, GameSlot slots[kGameSlots], int game, std::vector<RobotRecord>& joined) {
  joined.clear();
  if (!OwnGame(game)) return 0;
  FillSetting fills[kGameSlots];
  if (const uint16_t result = ReadFills(c, fills)) return result;
  FillSetting& fill = fills[game - 1];
  const GameSlot& slot = slots[game - 1];
  const uint16_t waited = fill.Waited;
  // A game switched off still goes on while it has nights counted, so that the count can be
  // cleared once the game stops collecting or has no caller.
  if (fill.Days == 0 && waited == 0) return 0;
  if (!Collecting(slot) || Callers(slot) == 0) {
    fill.Waited = 0;
  } else if (fill.Days != 0 && fill.Waited < 65535) {
    // The night is counted before the test below: with Days 3 the count goes 1, 2, 3 and the
    // robots join on the third night. The limit keeps the count from wrapping to 0.
    ++fill.Waited;
  }
  // A game without callers had its count set to 0 above, which is below any Days but 0, so robots
  // do not fill it.
  if (fill.Days != 0 && Collecting(slot) && fill.Waited >= fill.Days) {
    RobotRecord added;
    // slot refers into slots, so the players are counted afresh before each join. A refusal ends
    // the loop, and the robots already joined stay.
    while (CountPlayers(slot) < 4 && AddRobot(c, slots, game, fill.Level, "", added) == Refusal::kNone)
      joined.push_back(added);
  }
  if (fill.Waited != waited) StageFills(c, fills);
  return 0;
}

uint16_t StageFillSetting(Commit& c, int game, uint8_t days, RobotLevel level) {
  FillSetting fills[kGameSlots];
  if (const uint16_t result = ReadFills(c, fills)) return result;
  // game must be 1 to kGameSlots, as it indexes the array directly. Waited is kept: a game that
  // has waited 2 nights and is now given Days 3 can fill on the next.
  fills[game - 1].Days = days;
  fills[game - 1].Level = level;
  StageFills(c, fills);
  return 0;
}
