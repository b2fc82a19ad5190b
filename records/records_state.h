// The records layer's state in one place: the data directory every file
// name starts with and the data directory's guard.
// Reset is one assignment: Records = RecordsState{}.
#ifndef AX_RECORDS_RECORDS_STATE_H_
#define AX_RECORDS_RECORDS_STATE_H_

#include <string>

#include "kit/shared_files.h"
#include "records/league_config.h"

// The data directory's guard (records/data_guard.h).
struct GuardState {
  SharedFile File;                 // the lock file, open (File.fd >= 0) while the guard is held
  int Depth = 0;                   // takes not yet released
  bool ExitProcInstalled = false;  // the exit procedure that lets go of it is in the chain
};

struct RecordsState {
  std::string DataDirectory;  // prefix of every file name: "" (the daily event), the program directory (the door)
  GuardState Guard;
  LeagueConfig League;        // the data directory's league file, as the program read it (none: Present false)
};

extern RecordsState Records;

// The directory prefix of every game file name: "" for the daily event (its
// current directory), the program directory ending in "/" for the door.
void SetDataDirectory(const std::string& prefix);
const std::string& DataDirectory();

#endif  // AX_RECORDS_RECORDS_STATE_H_
