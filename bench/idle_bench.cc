// CPU used by a door that waits in GetKey with nobody typing: once with the
// caller on a pipe (remote), once with the sysop alone on a pseudo-terminal
// (local). Each door runs in a child process for the idle time (30 seconds,
// or the seconds given as the first argument), is then ended by a key, and
// its CPU time is read from the child's resource usage.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/serial.h"
#include "kit/session.h"
#include "kit/signals.h"

namespace {

[[noreturn]] void RunDoor(bool local) {
  InitMultitasker("idle_bench");
  InitOutput();
  Kit.session.LocalMode = local;
  Kit.session.LocalEcho = !local;
  Kit.session.UserName = "Bench";
  Kit.session.UserNameKnown = true;
  InstallSignalHandlers();
  if (OpenComm(StartUpLineParams()) != 0) _exit(2);
  WriteText("ready", true);
  GetKey();
  Halt(0);
}

void Drain(int fd) {
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && read(fd, buf, sizeof buf) > 0) {
  }
}

// Waits for seconds while keeping fd drained.
void Idle(int fd, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 200);
    Drain(fd);
  }
}

struct Result {
  double cpuSeconds = -1;
  double wallSeconds = 0;
  int exitCode = -1;
};

Result Measure(bool local, double seconds) {
  Result r;
  int master = -1, slave = -1;
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (local) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return r;
  } else if (pipe(in) != 0 || pipe(out) != 0) {
    return r;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal unless the local door's own
    int null = open("/dev/null", O_RDWR);
    if (local) {
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
    } else {
      dup2(in[0], 0);
      dup2(out[1], 1);
    }
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    RunDoor(local);
  }
  int keys = local ? master : in[1];
  int screen = local ? master : out[0];
  if (local) {
    close(slave);
  } else {
    close(in[0]);
    close(out[1]);
  }
  Idle(screen, seconds);
  ssize_t ignored = write(keys, "q", 1);
  (void)ignored;
  int status = 0;
  rusage use{};
  for (int i = 0; i < 500; ++i) {
    if (wait4(pid, &status, WNOHANG, &use) == pid) break;
    Drain(screen);
    usleep(10000);
    if (i == 499) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &use);
    }
  }
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.cpuSeconds = use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec +
                 use.ru_stime.tv_usec / 1e6;
  if (local) {
    close(master);
  } else {
    close(in[1]);
    close(out[0]);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 30.0;
  if (seconds <= 0) seconds = 30.0;
  printf("Door idle in GetKey for %.0f s; CPU of the door process (user + system)\n", seconds);
  bool ok = true;
  for (bool local : {false, true}) {
    Result r = Measure(local, seconds);
    double percent = r.cpuSeconds < 0 ? -1 : 100.0 * r.cpuSeconds / r.wallSeconds;
    printf("  %-36s cpu %8.4f s  wall %6.1f s  %7.4f %% of one core  exit %d\n",
           local ? "local, sysop on a pseudo-terminal:" : "remote, caller on a pipe:", r.cpuSeconds,
           r.wallSeconds, percent, r.exitCode);
    if (r.exitCode != 0 || percent < 0 || percent >= 0.2) ok = false;
  }
  printf("goal: under 0.2 %% of one core: %s\n", ok ? "met" : "NOT met");
  return ok ? 0 : 1;
}
