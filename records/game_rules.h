// The rules of every change a caller makes to a game, whoever makes it:
// the door for its own caller, or the league's hub for a caller of a
// member board (and a member again, applying its queued orders to a new
// replica). Each change is one routine over a Commit. It checks what the
// change depends on, in the order the caller is told of it; when a check
// fails it returns the Refusal having changed nothing of the game (only a
// RecordFinder may have found the caller's record anew, adding it to a
// list in the commit), else it changes the records it was given and adds
// every file the change writes to the commit, which the caller then makes
// (the door drops the commit of a refused change).
//
// The callers read the records afresh under the data guard and hand them
// in; each finds the caller's record and empire its own way (the door from
// its visit, the hub from the league's roster) and turns a refusal into
// its own words: the door into its screens, the league into the notice the
// caller is shown on the member board (records/league_orders.h).
#ifndef AX_RECORDS_GAME_RULES_H_
#define AX_RECORDS_GAME_RULES_H_

#include <cstdint>
#include <functional>
#include <string>

#include "records/commit.h"
#include "records/game_records.h"

// Why a change is not made.
enum class Refusal : uint8_t {
  kNone,           // the change is made
  // The lobby's changes.
  kInAGame,        // a record of the caller's ties it to a game still open or in progress
  kNoFreeSlot,     // no slot a new game may take is free
  kRosterFull,     // the list that keeps the game's players has no room for the caller's record
  kNoRoom,         // the game takes no more players: full, or no longer collecting them
  kBegun,          // the game left has begun meanwhile (or is over)
  // The changes to a game in progress.
  kMovedOn,        // the galaxy has moved on to another turn since the order was given
  kTooEarly,       // a surrender before turn kSurrenderFromTurn
  kPowerless,      // the empire has asked to surrender: its ships obey no launch
  kNoSuchPlanet,   // a planet number outside 1 to 45
  kNotYourPlanet,  // the fleet's origin is not the empire's
  kNoShips,        // the origin holds no ships
  kTooManyShips,   // fewer ships on the origin than ordered, or fewer than one ordered
  // What only the league's hub finds, before a rule is asked
  // (records/league_orders.cc): the order names no league game, the
  // master file cannot be read, the roster does not know the caller, the
  // game is not in progress or its file cannot be read, the caller no
  // longer commands an empire in it.
  kNotLeagueGame,
  kGamesUnreadable,
  kNotInRoster,
  kNotInProgress,
  kGameUnreadable,
  kNoEmpire,
  // What only the robots' changes find (records/robots.h).
  kLeagueGame,        // a league game takes no robot
  kBadName,           // the robot's name given is empty, or already wears the mark
  kNameInUse,         // a robot of that name is in a game already
  kNoSuchRobot,       // no robot of that name is in the game
  kRobotsUnreadable,  // the robots' list cannot be read
};

// The first turn on which an admiral may ask to surrender: from turn 16 on
// (turn 16 included) the door takes the X command and the hub a member's
// surrender order; before it, X does nothing and the order is refused.
constexpr uint16_t kSurrenderFromTurn = 16;

// The game a record ties its caller to: its Game while that slot is open
// or in progress, else 0 (the game is over or gone).
int LiveGame(const PlayerRecord& p, const GameSlot slots[kGameSlots]);

// Frees a record from its game: Game and PlayerNumber 0.
void FreeFromGame(PlayerRecord& p);

// The empire of game g that record number r plays and may still give
// orders for (active, not finished); 0 when none.
int EmpireOfRecord(const GameData& g, uint16_t r);

// The first empire of game g that record number r played and that the
// night has finished while it is still active (its end-of-game notice is
// due); 0 when none.
int FinishedEmpireOfRecord(const GameData& g, uint16_t r);

// A fleet launch's checks on its origin and its ship count, for the door's
// dialogue to refuse an answer at once (StageLaunch makes them again).
Refusal OriginRefusal(const PlanetRecord& origin, int empire);
Refusal CountRefusal(const PlanetRecord& origin, int32_t ships);

// What the door's launch screen and a league notice both tell the caller
// of a launch refused by its planets or ships ("You do not control that
// planet."); "" for any other refusal.
const char* PlanetRefusalText(Refusal r);

// Where a change to game n's players finds the caller's record: given the
// record the change began with, it may replace me by the caller's record in
// the list that keeps game n's players (the door: the league's roster for
// a league game, the record added when missing, in the change's commit)
// and names that list. False when the list has no room for the record.
using RecordFinder = std::function<bool(Commit& c, int game, PlayerRecord& me, std::string& list)>;

// Creates game n with the caller as its player 1: refused while a record
// of the caller's ties it to a game (me, then the record find gives) or
// when n is 0 or not free. Slot n becomes a fresh open slot, me is tied to
// entry 1; the master file and me are added to c.
Refusal StageCreate(Commit& c, GameSlot slots[kGameSlots], int n, PlayerRecord& me, const RecordFinder& find);

// Adds the caller to game n at its first empty entry of 1 to 9 (Full once
// nine are in): refused while a record of the caller's ties it to a game,
// or when the game is not collecting players or is full. me is tied to the
// entry (its PlayerNumber); the master file and me are added to c.
Refusal StageJoin(Commit& c, GameSlot slots[kGameSlots], int game, PlayerRecord& me, const RecordFinder& find);

// Takes the caller out of game n, still collecting players (kBegun when
// it is not): the last entry moves into the caller's, Full, Ready (from 4
// players) and Open follow the count left, and the record of the player
// moved, in gameList (or the robots' list for a robot's number:
// ListHolding) as c leaves it, is renumbered to its new entry while it
// names game n. A caller not listed changes no slot. me, in myList, is
// freed while it names game n.
Refusal StageLeave(Commit& c, GameSlot slots[kGameSlots], int game, PlayerRecord& me, const std::string& myList,
                   const std::string& gameList);

// A fleet as ordered: its planets, its ships, and the turn of the galaxy
// the order was given on.
struct FleetOrder {
  int From = 0, To = 0;
  int32_t Ships = 0;
  uint16_t Turn = 0;
};

// Launches a fleet of empire's in game n, whose game data is g as c leaves
// it: refused when g has moved on from the order's turn, for a planet
// outside 1 to 45, while the empire's surrender is pending, or by the
// origin and count checks. The fleet is appended (records/game_records.h,
// StageFleetLaunch) and g added to c.
Refusal StageLaunch(Commit& c, int game, GameData& g, int empire, const FleetOrder& order);

// Records empire's request to surrender, given on turn `turn`: refused
// when g has moved on from it, or before kSurrenderFromTurn. g is added to c.
Refusal StageSurrender(Commit& c, int game, GameData& g, int empire, uint16_t turn);

// A visit by empire's admiral that saw turn `seen`: its last-played turn
// becomes seen when that is later and the game has reached it (a visit
// arriving late never takes it back). g is added to c when its bytes
// differ from game n's game data file as c leaves it.
void StageVisit(Commit& c, int game, GameData& g, int empire, uint16_t seen);

// How an empire leaves play, its worlds given to the Null admiral.
enum class Handover : uint8_t {
  kAbdication,  // an admiral long away (the night's), or a robot the sysop takes out of a game in progress:
                // every garrison above 50 ships is cut to 40 and a draw below the rest (one draw each)
  kSurrender,   // a surrender carried out: the garrisons stay as they are (no draw)
};

// Empire e of g leaves play: no longer active, finished, its surrender no
// longer pending, one empire fewer left (never below 0); its worlds go to
// the Null admiral, with their count, and its fleets' counters are cleared
// (its fleets in flight land for the Null empire). Drawn from the
// program's generator (kit/runtime.h) as `how` says. The admiral's record
// is left to the caller, to free in its own list.
void HandToNull(GameData& g, int e, Handover how);

// The end-of-game notice given to empire's admiral, the player of record
// me (in list): after a victory the winner's empire, while still active
// and finished, leaves play (the count of empires left taken off, never
// below 0) and g is added to c; nothing when the notice was given
// meanwhile. Either way me is freed while it names game n.
void StageEndOfGameNotice(Commit& c, int game, GameData& g, int empire, bool victory, PlayerRecord& me,
                          const std::string& list);

// ---- The changes the night makes to a game in progress, which the sysop's
// maintenance program axsysop makes too (one rule each, for both).

// An admiral's abdication (the night's, of an admiral long away; axsysop's,
// of a caller gone from the BBS): admiral (its player's record, in list or
// the robots' list, as ListHolding says) freed and added to c, then empire e
// of game n handed to the Null admiral as HandToNull's kAbdication does, and
// g added to c.
void StageAbdication(Commit& c, int game, GameData& g, int e, PlayerRecord& admiral, const std::string& list);

// The empire that has conquered g's galaxy when at most one is left in
// play: the one not finished while one is counted as left, else 0 (the
// Null empire: none, or none unfinished although one is counted).
int ConquestWinner(const GameData& g);

// Ends g, whose slot is slot, won by winner (0 the Null empire): its end
// turn is its turn; the winner finished and marked the winner; the slot no
// longer in progress but completed. The caller stages the files.
void ConquerGalaxy(GameData& g, GameSlot& slot, int winner);

#endif  // AX_RECORDS_GAME_RULES_H_
