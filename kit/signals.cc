#include "kit/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "kit/kit_vars.h"
#include "kit/runtime.h"
#include "kit/session.h"

namespace {
// Set by the signal handlers; read and acted on by ServiceSignals.
volatile sig_atomic_t g_hangUp = 0;
volatile sig_atomic_t g_terminate = 0;
// The self-pipe, made by InstallSignalHandlers.
int g_pipe[2] = {-1, -1};
// Set by ServiceSignals while it runs the exit for a signal.
volatile sig_atomic_t g_acting = 0;
// Holds of the servicing in output, by HoldSignalsInOutput.
int g_outputHolds = 0;

void Wake() {
  if (g_pipe[1] >= 0) {
    int saved = errno;
    char b = 1;
    ssize_t ignored = write(g_pipe[1], &b, 1);
    (void)ignored;
    errno = saved;
  }
}

// The last resort: a second signal while the first is still waiting to be
// acted on (the program is busy with work that never reaches a waiting
// loop or any output) ends the program at once, as the signal's default
// does; the system still lets go of its locks. Once the exit for the first
// is under way, a second one lets it finish.
void OnSignal(int signo) {
  if (g_acting) return;
  if (g_hangUp || g_terminate) {
    signal(signo, SIG_DFL);
    raise(signo);
    return;
  }
  if (signo == SIGHUP) g_hangUp = 1;
  if (signo == SIGTERM) g_terminate = 1;
  Wake();
}
}  // namespace

void InstallSignalHandlers() {
  if (g_pipe[0] < 0 && pipe(g_pipe) == 0) {
    for (int fd : g_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool HangUpSignalled() { return g_hangUp != 0; }
bool TerminateSignalled() { return g_terminate != 0; }
int SignalWakeFd() { return g_pipe[0]; }

void ServiceSignals() {
  if (g_acting) return;
  if (g_hangUp) {
    g_acting = 1;
    // Without a caller it was the sysop's terminal that went: nothing to tell.
    if (LocalMode) Halt(0);
    CarrierLost = true;
    TimeoutExit(false);
  }
  if (g_terminate) {
    g_acting = 1;
    SysopKey(kKeyF10);
    Halt(0);  // SysopKey ends the program itself; this only makes sure
  }
}

void ServiceSignalsInOutput() {
  if (g_outputHolds == 0) ServiceSignals();
}

void HoldSignalsInOutput(bool hold) {
  if (hold) {
    ++g_outputHolds;
  } else if (g_outputHolds > 0) {
    --g_outputHolds;
  }
}

void NoteSignalForTest(int signo) {
  if (signo == SIGHUP) g_hangUp = 1;
  if (signo == SIGTERM) g_terminate = 1;
  Wake();
}

void ResetSignalsForTest() {
  g_hangUp = 0;
  g_terminate = 0;
  g_acting = 0;
  if (g_pipe[0] >= 0) {
    char buf[64];
    while (read(g_pipe[0], buf, sizeof buf) > 0) {
    }
  }
}
