// The data directory's guard: one lock file, AXGUARD.LCK, in the data
// directory, held with an exclusive file lock (flock). The daily event
// holds it for its whole run; the door holds it around each of its
// read-modify-write cycles, so that no cycle ever sees another's half-done
// work or writes back records another changed meanwhile.
//
// Takes nest: the guard is really taken by the outermost take and let go by
// the matching release, so a routine that needs it may take it whether or
// not its caller already holds it. It is let go on every way out: by the
// exit chain, and by the system when the process ends in any other way.
//
// The lock file is readable and writable by its owner and group only: an
// exclusive flock needs only a descriptor open for reading, so any user who
// could read the file could hold the guard and stall every program. No
// take waits for ever: one that cannot have the guard within its bound
// gives up, and its program says so.
#ifndef AX_RECORDS_DATA_GUARD_H_
#define AX_RECORDS_DATA_GUARD_H_

#include <string>

// Told once per take when the guard has been held by another program for
// about one and a half seconds; the take goes on waiting.
using GuardWaitNotice = void (*)();

// How long a take waits for the guard another program holds: a program
// without a caller (the night, the league program) 10 minutes, far beyond
// any night's run; a door, whose caller waits on the line, 2 minutes, the
// caller's idle time-out. The environment variable AXGUARDWAIT, a number of
// seconds, sets both (tests).
constexpr int kProgramGuardWaitSeconds = 10 * 60;
constexpr int kDoorGuardWaitSeconds = 2 * 60;

// The lock file's name: the data directory followed by "AXGUARD.LCK".
std::string DataGuardName();

// The bound a take with waitSeconds really waits (AXGUARDWAIT applied),
// and the same in words for a log ("10 minutes", "3 seconds").
int GuardWaitSeconds(int waitSeconds);
std::string GuardWaitText(int waitSeconds);

// Takes the guard, waiting while another program holds it, for at most
// waitSeconds (GuardWaitSeconds). When the wait has lasted a moment, calls
// notice (when given) once. False when the bound passed: nothing is held
// and nothing was touched. The lock file is created (owner and group only)
// when missing. When no exclusive lock can be had at all (the file cannot
// be opened or created, is a link or not a regular file, or the file system
// refuses the lock) the program says so on the console and ends with the
// run-time error of the failure: it never goes on unguarded.
bool TakeDataGuard(GuardWaitNotice notice = nullptr, int waitSeconds = kProgramGuardWaitSeconds);

// Lets go of one take; the guard is released with the outermost one.
void ReleaseDataGuard();

// True while this program holds the guard (for tests: the programs know
// when they hold it).
bool DataGuardHeld();

// Holds the guard for the lifetime of a block (a take that gives up ends
// the program with kIoLockViolation).
struct DataGuardScope {
  explicit DataGuardScope(GuardWaitNotice notice = nullptr);
  ~DataGuardScope() { ReleaseDataGuard(); }
  DataGuardScope(const DataGuardScope&) = delete;
  DataGuardScope& operator=(const DataGuardScope&) = delete;
};

#endif  // AX_RECORDS_DATA_GUARD_H_
