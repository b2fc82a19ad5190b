// The night's state in one place: what the daily event's modules share and
// keep from call to call. Each field's default is written here once; reset
// is one assignment, Night = NightState{}.
#ifndef AX_DAILY_NIGHT_STATE_H_
#define AX_DAILY_NIGHT_STATE_H_

#include <string>

#include "kit/shared_files.h"
#include "records/commit.h"
#include "records/game_records.h"

// The daily log AXDAILY.LOG (daily/night_log.h).
struct DailyLogState {
  TextFile File;      // open from OpenDailyLog to CloseDailyLog
  bool Open = false;  // lines go to the file (and the screen) only while set
};

// The turn log's section of the game being processed, gathered in memory
// until it is staged (daily/turn_section.h).
struct TurnSectionState {
  std::string LogName;  // the game's turn log, AXGAMEn.LOG
  std::string Lines;    // the section's markup lines, each with its CR LF
  bool Open = false;    // from OpenTurnLog until staged or discarded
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
  GameSlot Slots[8];              // the master file's slots, slot 1 first; loaded by RunDailyEvent
  GameData Game;                  // the game being handled: filled by StartGame, ProcessTurn, CompleteGame
  // That game's change: its night is worked out in memory and its files
  // change at its end as one unit (CommitGameChange). No other program reads
  // the files meanwhile: the run holds the data directory's guard.
  Commit GameChange;
  int TurnGame = 0;  // the game being processed, 1 to 8; set by ProcessTurn
  DailyLogState DailyLog;
  TurnSectionState TurnSection;
  PendingFleetsState PendingFleets;
};

extern NightState Night;

#endif  // AX_DAILY_NIGHT_STATE_H_
