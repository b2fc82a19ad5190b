// The data directory's guard: one lock file, AXGUARD.LCK, in the data
// directory, held with a record lock over the whole file. The daily event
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
// the wait has lasted a moment, calls notice (when given) once. False only
// when the lock file can be neither opened nor created (a directory nobody
// may write to, where there is no writer to guard against): the cycle then
// runs unguarded.
bool TakeDataGuard(GuardWaitNotice notice = nullptr);

// Lets go of one take; the guard is released with the outermost one.
void ReleaseDataGuard();

// True while this program holds the guard.
bool DataGuardHeld();

// Holds the guard for the lifetime of a block.
struct DataGuardScope {
  explicit DataGuardScope(GuardWaitNotice notice = nullptr) { TakeDataGuard(notice); }
  ~DataGuardScope() { ReleaseDataGuard(); }
  DataGuardScope(const DataGuardScope&) = delete;
  DataGuardScope& operator=(const DataGuardScope&) = delete;
};

#endif  // AX_RECORDS_DATA_GUARD_H_
