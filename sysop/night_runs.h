// What AXDAILY.LOG tells of the night's last runs and of axsysop's changes,
// read back from its text (the daily log's lines: daily/night_log.h and
// daily/daily_event.cc write them). A night's run is the block from its
// start line ("Astrarch Daily Event started.  <stamp>") to its end line
// ("Astrarch Daily Event completed.  <stamp>"); a maintenance entry the
// block from "Astrarch maintenance: <command>.  <stamp>" to "Astrarch
// maintenance completed.  <stamp>". The log holds no exit codes: a run's
// is read from what it logged (the guard held too long: 33; a game left as
// it was: that game's run-time error; the league file or the master file
// refused: 13 or 5; no end line: the run stopped before its end, by a
// run-time error or a kill, and its code is not known).
#ifndef AX_SYSOP_NIGHT_RUNS_H_
#define AX_SYSOP_NIGHT_RUNS_H_

#include <string>
#include <string_view>
#include <vector>

// The exit code of a run that stopped before its end line: unknown.
constexpr int kExitUnknown = -1;

struct NightRun {
  std::string Started;                 // its start line's stamp
  std::string Completed;               // its end line's stamp; "" when it has none
  int ExitCode = 0;                    // as read from the log (above)
  std::vector<std::string> Problems;   // its lines beginning "- ", in order
  std::vector<std::string> GameLines[9];  // [n]: the lines of game n (its digit and a space first); [0] unused
};

struct MaintenanceEntry {
  std::string Command;                 // what was done ("remove Ada Lovelace")
  std::string Started;
  bool Completed = false;
  std::vector<std::string> Lines;      // what it logged between
};

struct DailyLogReading {
  std::vector<NightRun> Runs;                 // the last runs, oldest first
  std::vector<MaintenanceEntry> Maintenance;  // the last maintenance entries, oldest first
};

// Reads the log's text (its tail is enough: a block cut at the front is
// skipped), keeping at most keep runs and keep entries. Never fails: a line
// it does not know is part of the block it is in, or ignored outside one.
DailyLogReading ReadDailyLog(std::string_view text, size_t keep = 5);

// The words for a run's outcome: "completed", "stopped before its end (a
// run-time error or a kill)", "the guard was held by another program
// (exit 33)", "completed, exit N (a game left as it was)".
std::string RunOutcomeText(const NightRun& run);

#endif  // AX_SYSOP_NIGHT_RUNS_H_
