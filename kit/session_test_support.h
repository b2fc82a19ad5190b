// Test helpers for the line and the session: the kit's state as a caller's
// session begins and ends, pipes (written and read with
// testing/run_program.h), a clock the test drives, a wait hook that moves
// that clock and delivers input on schedule, and a way to run code that
// ends the program in a child process.
#ifndef AX_KIT_SESSION_TEST_SUPPORT_H_
#define AX_KIT_SESSION_TEST_SUPPORT_H_

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/console.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/serial.h"
#include "kit/session.h"
#include "testing/fake_clock.h"
#include "testing/run_program.h"

namespace session_test {

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int p[2];
    if (pipe(p) == 0) {
      r = p[0];
      w = p[1];
    }
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (r >= 0) close(r);
    r = -1;
  }
  void CloseWrite() {
    if (w >= 0) close(w);
    w = -1;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

using axtest::FakeTicks;
using axtest::ReadAvailable;
using axtest::ReadToEnd;
using axtest::WriteAll;

// ---- The test's clock and the wait hook -------------------------------------

struct Delivery {
  uint32_t tick;
  int fd;  // -1: close closeFd instead of writing
  std::string bytes;
  int* closeFd;
};

inline uint32_t& g_ticks = axtest::g_fakeTicks;  // the test clock (testing/fake_clock.h)
inline std::vector<Delivery> g_schedule;
inline int g_hookCalls = 0;
inline std::vector<uint32_t> g_hookTicks;  // the clock at each call of the hook

inline void DeliverDue() {
  for (auto it = g_schedule.begin(); it != g_schedule.end();) {
    if (it->tick > g_ticks) {
      ++it;
      continue;
    }
    if (it->fd >= 0) {
      WriteAll(it->fd, it->bytes);
    } else if (it->closeFd && *it->closeFd >= 0) {
      close(*it->closeFd);
      *it->closeFd = -1;
    }
    it = g_schedule.erase(it);
  }
}

// Instead of sleeping: the clock moves to the end of the wait or to the next
// scheduled delivery, whichever is first, and that delivery is made.
inline void AdvanceHook(int32_t ticks) {
  ++g_hookCalls;
  g_hookTicks.push_back(g_ticks);
  uint32_t target = ticks < 0 ? g_ticks + 100000 : g_ticks + static_cast<uint32_t>(ticks);
  for (const auto& d : g_schedule)
    if (d.tick < target) target = d.tick < g_ticks ? g_ticks : d.tick;
  g_ticks = target;
  DeliverDue();
}

inline void ResetClock() {
  g_schedule.clear();
  g_hookCalls = 0;
  g_hookTicks.clear();
  axtest::UseFakeClock(0);
  SetWaitHook(AdvanceHook);
  SetIdleTicks(0);
}

inline void RealClock() {
  SetWaitHook(nullptr);
  axtest::UseRealClock();
  g_schedule.clear();
}

// ---- Code that ends the program --------------------------------------------

using axtest::RunChild;

// As RunChild, but body starts only once parent() has returned, so that what
// parent() does (closing the parent's copy of a stream the child watches)
// has happened before the child looks; parent() must not wait for the child.
template <class F, class P>
int RunChildAfter(F body, P parent) {
  Pipe go;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    go.CloseWrite();
    char b;
    while (read(go.r, &b, 1) < 0 && errno == EINTR) {
    }
    body();
    _exit(99);
  }
  go.CloseRead();
  parent();
  go.CloseWrite();  // the end of the pipe starts the child
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The kit as a caller's session begins: what the start-up sets back to its
// defaults (no echo, the carrier checked, no time limit) but for a caller
// on the line, no carrier lost, the output's defaults (the sysop's side the
// direct screen), the output's exit procedure installed.
inline void StartCallersSession() {
  ResetStartUp();
  Kit.session.LocalMode = false;
  Kit.line.CarrierLost = false;
  Kit.output = OutputState{};
  InitOutput();
}

// And as it ends, the line's back-end detached: no line, local mode, what
// the start-up sets back to its defaults, the sysop's side nowhere.
inline void EndCallersSession() {
  Kit.line.CommType = CommType::None;
  ResetStartUp();
  ConsoleUseSink(-1, false);
}

// The test process itself must never end through the exit chain (it would
// end with code 0 and the test would count as passed): installs, once, an
// exit procedure that fails loudly in the test process and does nothing in
// the children of RunChild.
inline pid_t g_testPid = 0;
inline void FailOnHalt() {
  if (getpid() != g_testPid) return;
  const char text[] = "the test process itself reached the exit chain\n";
  ssize_t ignored = write(2, text, sizeof text - 1);
  (void)ignored;
  _exit(1);
}
inline void GuardAgainstHalt() {
  if (g_testPid != 0) return;
  g_testPid = getpid();
  AddExitProc(FailOnHalt);
}

}  // namespace session_test

#endif  // AX_KIT_SESSION_TEST_SUPPORT_H_
