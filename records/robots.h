// The robot admirals in the board's own games, by the rule book: the
// sysop's additions and removals (the maintenance program), the night's
// fill of a game that has waited, and each night's orders. Each is a
// routine over a Commit, as a caller's change is (records/game_rules.h):
// it checks, then stages what it changes, or returns the Refusal having
// changed nothing of the game.
//
// A robot joins a game as a caller does (StageJoin: the same checks; it
// counts toward the 4 a game needs) and leaves it as a caller does while
// the game collects players (StageLeave); taken out of a game in progress
// it abdicates as an admiral long away does at night (StageAbdication). League
// games take no robot: the league's games are its callers' across boards,
// and a member board's replica has no robots' list (docs/league.md).
#ifndef AX_RECORDS_ROBOTS_H_
#define AX_RECORDS_ROBOTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "records/commit.h"
#include "records/game_records.h"
#include "records/game_rules.h"
#include "records/robot_admirals.h"
#include "records/robot_records.h"

// Joins a new robot of `level` to game n (1 to 8), as a caller's join:
// refused for a league slot (kLeagueGame), a game that does not collect
// players or is full (kNoRoom), a name that is no name or wears the mark
// already (kBadName), a name a robot in a game has already (kNameInUse,
// any case), a robots' list that cannot be read (kRobotsUnreadable) or has
// no free record (kRosterFull). An empty name takes the first of the
// robots' names no robot in a game has. The robot's record (the first
// freed one, else a new one) is tied to its entry; the master file and the
// record are added to c, and `added` is the record.
Refusal AddRobot(Commit& c, GameSlot slots[kGameSlots], int game, RobotLevel level, const std::string& name,
                 RobotRecord& added);

// Takes the robot named `name` (with its mark or without, any case) out of
// game n: a leave while the game collects players (StageLeave), an
// abdication in a game in progress (StageAbdication: its worlds to the
// Null admiral, drawn from the program's generator; the game data added to
// c), and either way its record freed. Refused when no robot of the game
// has the name (kNoSuchRobot), the game is over (kNotInProgress), or its
// files cannot be read (kRobotsUnreadable, kGameUnreadable). `removed` is
// the robot's record as it was.
Refusal RemoveRobot(Commit& c, GameSlot slots[kGameSlots], int game, const std::string& name, RobotRecord& removed);

// The robots tied to game n (their records as c leaves them), in the order
// of the list; false when the list cannot be read.
bool RobotsOfGame(const Commit& c, int game, std::vector<RobotRecord>& robots);

// What one robot did in a night.
struct RobotTurn {
  int Empire = 0;
  std::string Name;
  RobotLevel Level = RobotLevel::kFair;
  int Launched = 0;          // fleets launched
  int Refused = 0;           // orders the rules refused
  bool Surrendered = false;  // its request to surrender was recorded
};

// Each robot in play in game n, one of the board's own, in progress, whose
// game data is g as c leaves it (the night's, before its turn is run), in
// empire order: it looks at what the door shows its empire
// (ViewOfEmpire), decides at its level (AdmiralOrders, drawing from the
// program's generator), and gives its orders through StageLaunch and
// StageSurrender, then visits (StageVisit: a robot is never absent). A
// robot in play is an empire in play whose number is a robot's tied to
// game n. Returns 0, or the I/O result of reading the robots' list (kept
// when no empire is a robot's: then nothing is read, drawn or staged).
uint16_t StageRobotOrders(Commit& c, int game, GameData& g, std::vector<RobotTurn>& turns);

// The night's fill of game n's slot, one of the board's own, by its
// setting in AXROBOTS.DAT: while the game collects players with at least
// one caller, each night counts (Waited); once Waited reaches the
// setting's Days, robots of its level join (AddRobot) until 4 players are
// in. A night that finds the slot in any other state counts from 0 again.
// Nothing is read but the settings, and nothing staged, for a game whose
// setting is off. Returns 0, or the I/O result (kIoInvalidData for
// settings that do not decode); `joined` gets the robots added.
uint16_t StageRobotFill(Commit& c, GameSlot slots[kGameSlots], int game, std::vector<RobotRecord>& joined);

// Sets game n's fill: Days 0 turns it off; the nights waited are kept.
// Returns 0 or the I/O result of reading the settings.
uint16_t StageFillSetting(Commit& c, int game, uint8_t days, RobotLevel level);

#endif  // AX_RECORDS_ROBOTS_H_
