// The night's state in one place: what the daily event's modules share and
// keep from call to call. Each field's default is written here once; reset
// is one assignment, Night = NightState{}.
#ifndef AX_DAILY_NIGHT_STATE_H_
#define AX_DAILY_NIGHT_STATE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "kit/shared_files.h"
#include "records/commit.h"
#include "records/game_records.h"

// The daily log AXDAILY.LOG (daily/night_log.h).
struct DailyLogState {
  TextFile File;      // open from OpenDailyLog to CloseDailyLog
  bool Open = false;  // lines go to the file (and the screen) only while set
};

// The kinds of happening a section of the turn log tells (daily/turn_events.h).
enum class TurnEventKind : uint8_t {
  kStrike,         // the shipbuilders strike: no production this turn
  kAbdication,     // an admiral long away gives every world to the Null empire
  kRebellion,      // rebels give a world to the Null empire
  kSurrender,      // an admiral's surrender is carried out
  kReinforcement,  // a fleet lands on a world of its own empire
  kBattle,         // a fleet attacks a world
  kElimination,    // an empire is left with no world and no fleet
  kConquest,       // one empire (or none) is left: the game is over
};

// How a battle ends.
enum class BattleOutcome : uint8_t {
  kUnopposed,  // no ships defend: the world is taken without a fight
  kWon,        // the defenders are destroyed: the world is taken
  kLost,       // the attackers are destroyed
};

// What follows a rebellion.
enum class RebelAftermath : uint8_t { kNone, kShipyards, kAlienFleet };

// One happening of a turn, as its section tells it (names as the game data
// holds them); the fields a kind does not use keep their defaults. Empire
// is the one it befalls: the fleet's (attacking or reinforcing), the one
// that loses a world to rebels, abdicates, surrenders, is eliminated or
// wins (0: the Null empire, also as the conqueror).
struct TurnEvent {
  TurnEventKind Kind = TurnEventKind::kStrike;       // what happened
  int Empire = 0;                                    // whom it befalls (above)
  std::string Name;                                  // that empire's admiral
  int Defender = 0;                                  // a battle's defending empire (0 Null)
  std::string DefenderName;                          // its admiral
  int World = 0;                                     // a battle's, reinforcement's or rebellion's world
  int32_t Ships = 0;                                 // the ships that land or attack
  int32_t Defenders = 0;                             // the ships that defend the world
  int32_t Left = 0;                                  // the winner's ships after a fought battle
  BattleOutcome Outcome = BattleOutcome::kWon;       // how a battle ends
  RebelAftermath Aftermath = RebelAftermath::kNone;  // what follows a rebellion
  std::string Drawn;  // drawn at random: a quotation, an alien fleet's hiding place, a defeat's verb
};

// A section of the turn log as data: its turn and what it tells the
// bulletins.
struct SectionEvents {
  long Turn = 0;                  // the section's turn; 0: no section
  std::vector<TurnEvent> Events;  // in the order the section tells them; its reinforcements (no battle, no news) left out
};

// The turn log's section of the game being processed, gathered in memory
// until it is staged (daily/turn_section.h).
struct TurnSectionState {
  std::string LogName;  // the game's turn log, AXGAMEn.LOG
  std::string Lines;    // the section's markup lines, each with its CR LF
  bool Open = false;    // from OpenTurnLog until staged or discarded
  SectionEvents Told;   // what the lines tell, as data: kept once staged, until taken for the bulletins
};

// The new fleet file of the last rotation, in memory until it is staged or
// committed (daily/fleets.h).
struct PendingFleetsState {
  bool Pending = false;  // a rotation's new fleet file waits to be put in place
  std::string Records;   // its fleet records; none: the file is deleted
  std::string Target;    // the fleet file it replaces
};

struct NightState {
  bool ConsoleEcho = true;        // false when the first parameter begins with E: nothing on the screen
  std::string BulletinDirectory;  // the second parameter: where the bulletins go ("" the data directory)
  std::string PageDirectory;      // where the web pages go: the directory AXWEBDIR names, else BulletinDirectory
  GameSlot Slots[kGameSlots];              // the master file's slots, slot 1 first; loaded by RunDailyEvent
  GameData Game;                  // the game being handled: filled by StartGame, ProcessTurn, CompleteGame
  // That game's change: its night is worked out in memory and its files
  // change at its end as one unit (CommitGameChange). No other program reads
  // the files meanwhile: the run holds the data directory's guard.
  Commit GameChange;
  int TurnGame = 0;  // the game being processed, 1 to 8; set by ProcessTurn
  DailyLogState DailyLog;
  TurnSectionState TurnSection;
  PendingFleetsState PendingFleets;
  SectionEvents Tonight[kGameSlots];  // each game's section committed tonight (Turn 0: none), for the bulletins
};

extern NightState Night;

#endif  // AX_DAILY_NIGHT_STATE_H_
