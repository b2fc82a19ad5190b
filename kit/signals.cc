#include "kit/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "kit/kit_state.h"
#include "kit/runtime.h"

namespace {
// The handlers write Kit.process.Signals (its two flags and the self-pipe);
// ServiceSignals reads and acts on them.
SignalState& S() { return Kit.process.Signals; }

void Wake() {
  if (S().Pipe[1] >= 0) {
    int saved = errno;
    char b = 1;
    ssize_t ignored = write(S().Pipe[1], &b, 1);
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
  if (S().Acting) return;
  if (S().HangUp || S().Terminate) {
    signal(signo, SIG_DFL);
    raise(signo);
    return;
  }
  if (signo == SIGHUP) S().HangUp = 1;
  if (signo == SIGTERM) S().Terminate = 1;
  Wake();
}
}  // namespace

void InstallSignalHandlers() {
  if (S().Pipe[0] < 0 && pipe(S().Pipe) == 0) {
    for (int fd : S().Pipe) {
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

bool HangUpSignalled() { return S().HangUp != 0; }
bool TerminateSignalled() { return S().Terminate != 0; }
int SignalWakeFd() { return S().Pipe[0]; }

void ServiceSignals() {
  if (S().Acting) return;
  if (S().HangUp) {
    S().Acting = 1;
    // Without a caller it was the sysop's terminal that went: nothing to tell.
    if (Kit.session.LocalMode) Halt(0);
    Kit.line.CarrierLost = true;
    if (Kit.hooks.Timeout) Kit.hooks.Timeout(false);
    Halt(0);  // no session to tell the caller
  }
  if (S().Terminate) {
    S().Acting = 1;
    if (Kit.hooks.Terminate) Kit.hooks.Terminate();
    Halt(0);  // the session's termination ends the program itself; this only makes sure
  }
}

void ServiceSignalsInOutput() {
  if (S().OutputHolds == 0) ServiceSignals();
}

void HoldSignalsInOutput(bool hold) {
  if (hold) {
    ++S().OutputHolds;
  } else if (S().OutputHolds > 0) {
    --S().OutputHolds;
  }
}

void NoteSignalForTest(int signo) {
  if (signo == SIGHUP) S().HangUp = 1;
  if (signo == SIGTERM) S().Terminate = 1;
  Wake();
}

// Field by field: the state is never reset whole (its self-pipe is made
// once, OutputHolds is balanced by its holders), and the flags are the
// handlers', each written alone.
void ResetSignalsForTest() {
  S().HangUp = 0;
  S().Terminate = 0;
  S().Acting = 0;
  if (S().Pipe[0] >= 0) {
    char buf[64];
    while (read(S().Pipe[0], buf, sizeof buf) > 0) {
    }
  }
}
