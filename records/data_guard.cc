// The data directory's guard. The lock is an open file description lock
// (F_OFD_SETLK) over the whole lock file: it belongs to this program's one
// open of the file, conflicts with every other open, this program's own
// included, and vanishes when that open is closed or the process dies, so a
// program killed while it holds the guard never leaves it taken.
#include "records/data_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/game_records.h"

namespace {

// The open lock file while the guard is held (-1 otherwise), and the number
// of takes not yet released; set by TakeDataGuard and ReleaseDataGuard, and
// cleared by the exit procedure.
int g_guardFd = -1;
int g_depth = 0;
bool g_exitProcInstalled = false;

// How long a take waits before telling its caller, and the pause between two
// tries while another program holds the guard.
constexpr auto kNoticeAfter = std::chrono::milliseconds(1500);
constexpr long kPollNanoseconds = 5L * 1000 * 1000;

void ReleaseOnExit() {
  if (g_guardFd >= 0) close(g_guardFd);
  g_guardFd = -1;
  g_depth = 0;
}

// 0 when taken, EAGAIN while another open holds it, else the failure.
int TryLock(int fd, short type) {
  struct flock lk{};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;  // the whole file, however long it ever grows
  lk.l_pid = 0;
  if (fcntl(fd, F_OFD_SETLK, &lk) == 0) return 0;
  int err = errno;
  return err == EACCES ? EAGAIN : err;
}

void Pause() {
  struct timespec ts{0, kPollNanoseconds};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::string DataGuardName() { return DataDirectory() + "AXGUARD.LCK"; }

bool TakeDataGuard(GuardWaitNotice notice) {
  if (g_depth > 0) {
    ++g_depth;
    return g_guardFd >= 0;
  }
  if (!g_exitProcInstalled) {
    AddExitProc(ReleaseOnExit);
    g_exitProcInstalled = true;
  }
  g_depth = 1;
  std::string path = ResolveFileName(DataGuardName());
  short type = F_WRLCK;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A program that may only read the directory still waits for writers.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    type = F_RDLCK;
  }
  if (fd < 0) return false;

  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    int err = TryLock(fd, type);
    if (err == 0) break;
    if (err != EAGAIN) {
      // Locks are not to be had on this file system: nothing to wait for.
      close(fd);
      return false;
    }
    if (!told && notice && std::chrono::steady_clock::now() - start >= kNoticeAfter) {
      told = true;
      notice();
    }
    Pause();
  }
  g_guardFd = fd;
  return true;
}

void ReleaseDataGuard() {
  if (g_depth == 0) return;
  if (--g_depth > 0) return;
  if (g_guardFd >= 0) close(g_guardFd);  // the lock goes with the open
  g_guardFd = -1;
}

bool DataGuardHeld() { return g_guardFd >= 0; }
