// The daily event's main program: the command line, the console display,
// the daily log AXDAILY.LOG and the walk over the 8 game slots, which hands
// each slot to the routine that handles its state. The night's state is in
// daily/night_state.h, its daily log in daily/night_log.h and the files of
// the game it handles in daily/night_files.h.
#ifndef AX_DAILY_DAILY_EVENT_H_
#define AX_DAILY_DAILY_EVENT_H_

#include "daily/night_files.h"
#include "daily/night_log.h"
#include "daily/night_state.h"

// Sets Night.ConsoleEcho from the parameters (false when the first
// parameter's first character is e or E), Night.BulletinDirectory from
// the second ("" without one), and Night.PageDirectory from the
// environment variable AXWEBDIR (not set or empty: the bulletins'
// directory).
void ParseDailyParameters(int argc, char** argv);

// One run of the daily event in the current directory, from the start line
// of the log to its end line; a run started as root has taken on the
// directory's owner before (kit/privileges.h), and its log's second line
// says so. Returns 0, or the run-time error of the first
// game whose files failed (the run's exit code; the other games have had
// their night).
int RunDailyEvent(int argc, char** argv);

#endif  // AX_DAILY_DAILY_EVENT_H_
