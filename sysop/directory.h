// What axsysop reads of the data directory (its current directory): the
// records as they are, who holds the guard, the daily log's last runs, the
// league's links. Reading takes no guard and changes nothing.
#ifndef AX_SYSOP_DIRECTORY_H_
#define AX_SYSOP_DIRECTORY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "records/game_records.h"
#include "sysop/json.h"
#include "sysop/night_runs.h"

// The games master file's slots (all free when there is no master file);
// false when it exists but cannot be read or is short.
bool ReadSlots(GameSlot slots[kGameSlots]);

// Every record of the player list (none when there is none); false when it
// cannot be read.
bool ReadPlayers(std::vector<PlayerRecord>& players);

// Game n's game data; false when it is missing, short or unreadable.
bool ReadGame(int n, GameData& g);

// True when the current directory is a data directory: its master file or
// its player list is there, a regular file.
bool IsDataDirectory();

// A slot's state in one word: "free", "open", "ready", "in progress", "over".
std::string SlotState(const GameSlot& slot);

// Who holds the data directory's guard: held, and the holder's process id
// and program name when the system's table of locks names it (0, "" when
// not). Tries the lock without waiting, and lets go at once.
struct GuardHolder {
  bool Held = false;
  long Pid = 0;
  std::string Program;
};
GuardHolder WhoHoldsTheGuard();

// The daily log's last runs (its last 256 KB read).
DailyLogReading ReadNightLog();

// A name or a line from the files made safe for the screen: control
// characters as '?'.
std::string Shown(const std::string& s);

// The date and time now in the daily log's form ("1/2/2026 3:4:5."), and
// the date alone (m/d/yyyy) for the Hall of Fame.
std::string StampNow();
std::string DateNow();

#endif  // AX_SYSOP_DIRECTORY_H_
