// The data directory's guard. The lock is a flock() lock on the lock file:
// it belongs to this program's one open of the file, conflicts with every
// other open, this program's own included, and vanishes when that open is
// closed or the process dies, so a program killed while it holds the guard
// never leaves it taken. An exclusive flock needs only a descriptor open for
// reading, so the guard is the same whoever created the file and whatever
// its mode: a nightly event run as root and doors run as the BBS's user
// exclude each other alike.
#include "records/data_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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
  if (Records.Guard.Fd >= 0) close(Records.Guard.Fd);
  Records.Guard.Fd = -1;
  Records.Guard.Depth = 0;
}

void Pause() {
  struct timespec ts{0, kPollNanoseconds};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Opens the lock file, creating it readable and writable for every user of
// the directory when it is missing. Never blocks (a FIFO under the name
// opens at once). The descriptor, or -1 with errno set.
int OpenLockFile(const std::string& path) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    fchmod(fd, 0666);  // whatever the creator's umask
    return fd;
  }
  if (errno != EEXIST) {
    // A directory we may not write to: an existing file may still be there
    // under another spelling, or appear meanwhile.
    int err = errno;
    fd = open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) errno = err;
    return fd;
  }
  return open(path.c_str(), flags);
}

// The guard cannot be had: said plainly, then the run ends with the
// run-time error of the failure, before anything is changed unguarded.
[[noreturn]] void GuardUnavailable(const std::string& path, int err) {
  fprintf(stderr, "Cannot lock %s (%s): no other program could be kept out, so nothing is changed.\n",
          path.c_str(), strerror(err));
  RunTimeError(DosErrorFromErrno(err));
}

}  // namespace

std::string DataGuardName() { return DataDirectory() + "AXGUARD.LCK"; }

bool TakeDataGuard(GuardWaitNotice notice) {
  if (Records.Guard.Depth > 0) {
    ++Records.Guard.Depth;
    return true;
  }
  if (!Records.Guard.ExitProcInstalled) {
    AddExitProc(ReleaseOnExit);
    Records.Guard.ExitProcInstalled = true;
  }
  std::string path = ResolveFileName(DataGuardName());
  int fd = OpenLockFile(path);
  if (fd < 0) GuardUnavailable(path, errno);

  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      close(fd);
      GuardUnavailable(path, err);
    }
    if (!told && notice && std::chrono::steady_clock::now() - start >= kNoticeAfter) {
      told = true;
      notice();
    }
    Pause();
  }
  Records.Guard.Fd = fd;
  Records.Guard.Depth = 1;
  // A change to the files is under way: a signal is acted on at the next
  // wait for a key or once the change is done, never between its writes.
  HoldSignalsInOutput(true);
  return true;
}

void ReleaseDataGuard() {
  if (Records.Guard.Depth == 0) return;
  if (--Records.Guard.Depth > 0) return;
  if (Records.Guard.Fd >= 0) close(Records.Guard.Fd);  // the lock goes with the open
  Records.Guard.Fd = -1;
  HoldSignalsInOutput(false);
  ServiceSignals();  // one that came during the change is acted on now
}

bool DataGuardHeld() { return Records.Guard.Fd >= 0; }
