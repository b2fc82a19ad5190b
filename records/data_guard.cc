// The data directory's guard. The lock is a flock() lock on the lock file:
// it belongs to this program's one open of the file, conflicts with every
// other open, this program's own included, and vanishes when that open is
// closed or the process dies, so a program killed while it holds the guard
// never leaves it taken. An exclusive flock needs only a descriptor open for
// reading, so the guard is the same whoever created the file: a nightly
// event and doors of different users of the file's group exclude each other
// alike, and the file is kept from everyone else.
#include "records/data_guard.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>

#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "kit/signals.h"
#include "records/records_state.h"

namespace {

// How long a take waits before telling its caller, and the pause between two
// tries while another program holds the guard.
constexpr auto kNoticeAfter = std::chrono::milliseconds(1500);
constexpr long kPollNanoseconds = 5L * 1000 * 1000;

void ReleaseOnExit() {
  CloseFile(Records.Guard.File);
  Records.Guard.Depth = 0;
}

void Pause() {
  struct timespec ts{0, kPollNanoseconds};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// What a failed open or lock of the lock file means, for the sysop.
const char* Why(const std::string& path, uint16_t code) {
  switch (code) {
    case kIoFileNotFound:
    case kIoPathNotFound:
      return "No such file or directory";
    case kIoAccessDenied:
      return IsRegularFile(path) ? "Permission denied" : "not a regular file; a link is never followed";
    default:
      return "the file system refused the lock";
  }
}

// The guard cannot be had: said plainly, then the run ends with the
// run-time error of the failure, before anything is changed unguarded.
[[noreturn]] void GuardUnavailable(const std::string& path, uint16_t code) {
  fprintf(stderr, "Cannot lock %s (%s): no other program could be kept out, so nothing is changed.\n",
          path.c_str(), Why(path, code));
  RunTimeError(code);
}

}  // namespace

std::string DataGuardName() { return DataDirectory() + "AXGUARD.LCK"; }

int GuardWaitSeconds(int waitSeconds) {
  if (const char* v = getenv("AXGUARDWAIT")) {
    char* end = nullptr;
    long s = strtol(v, &end, 10);
    if (end != v && *end == '\0' && s >= 0 && s <= 24L * 60 * 60) return static_cast<int>(s);
  }
  return waitSeconds;
}

std::string GuardWaitText(int waitSeconds) {
  const int s = GuardWaitSeconds(waitSeconds);
  if (s % 60 == 0 && s > 0) return std::to_string(s / 60) + (s == 60 ? " minute" : " minutes");
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

bool TakeDataGuard(GuardWaitNotice notice, int waitSeconds) {
  if (Records.Guard.Depth > 0) {
    ++Records.Guard.Depth;
    return true;
  }
  if (!Records.Guard.ExitProcInstalled) {
    AddExitProc(ReleaseOnExit);
    Records.Guard.ExitProcInstalled = true;
  }
  SharedFile& f = Records.Guard.File;
  AssignFile(f, DataGuardName());
  const std::string path = ResolveFileName(f.name);
  if (uint16_t r = OpenLockFile(f)) GuardUnavailable(path, r);

  const auto start = std::chrono::steady_clock::now();
  const auto bound = std::chrono::seconds(GuardWaitSeconds(waitSeconds));
  bool told = false;
  for (;;) {
    const uint16_t r = TryLockFile(f);
    if (r == 0) break;
    if (r != kIoAccessDenied) {
      CloseFile(f);
      GuardUnavailable(path, r);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= bound) {
      CloseFile(f);
      return false;
    }
    if (!told && notice && waited >= kNoticeAfter) {
      told = true;
      notice();
    }
    Pause();
  }
  Records.Guard.Depth = 1;
  // A change to the files is under way: a signal is acted on at the next
  // wait for a key or once the change is done, never between its writes.
  HoldSignalsInOutput(true);
  return true;
}

void ReleaseDataGuard() {
  if (Records.Guard.Depth == 0) return;
  if (--Records.Guard.Depth > 0) return;
  CloseFile(Records.Guard.File);  // the lock goes with the open
  HoldSignalsInOutput(false);
  ServiceSignals();  // one that came during the change is acted on now
}

bool DataGuardHeld() { return Records.Guard.File.fd >= 0; }

DataGuardScope::DataGuardScope(GuardWaitNotice notice) {
  if (!TakeDataGuard(notice)) RunTimeError(kIoLockViolation);
}
