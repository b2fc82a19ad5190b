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
#ifndef AX_RECORDS_DATA_GUARD_H_
#define AX_RECORDS_DATA_GUARD_H_

#include <string>

// Told once per take when the guard has been held by another program for
// about one and a half seconds; the take goes on waiting.
using GuardWaitNotice = void (*)();

// The lock file's name: the data directory followed by "AXGUARD.LCK".
std::string DataGuardName();

// Takes the guard, waiting for as long as another program holds it. When
// the wait has lasted a moment, calls notice (when given) once. The lock is
// exclusive whoever made the lock file and whatever its mode; the file is
// created, writable for every user, when missing. When no exclusive lock can
// be had (the file cannot be opened or created, or the file system refuses
// the lock) the program says so on the console and ends with the run-time
// error of the failure: it never goes on unguarded. Returns true.
bool TakeDataGuard(GuardWaitNotice notice = nullptr);

// Lets go of one take; the guard is released with the outermost one.
void ReleaseDataGuard();

// True while this program holds the guard (for tests: the programs know
// when they hold it).
bool DataGuardHeld();

// Holds the guard for the lifetime of a block.
struct DataGuardScope {
  explicit DataGuardScope(GuardWaitNotice notice = nullptr) { TakeDataGuard(notice); }
  ~DataGuardScope() { ReleaseDataGuard(); }
  DataGuardScope(const DataGuardScope&) = delete;
  DataGuardScope& operator=(const DataGuardScope&) = delete;
};

#endif  // AX_RECORDS_DATA_GUARD_H_
