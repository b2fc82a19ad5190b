/*
 * Starts child programs with chosen descriptors and collects their output and exit status.
 * StartProgram does the fork and the child's setup for all the others, which put pipes or a wait
 * around it. After a launch the parent closes the child's ends of the pipes, or its reads would
 * never meet end of file. ChildProgram gathers both output streams through Pump, which WaitFor and
 * Finish call repeatedly.
 */
#include "testing/run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace axtest {

namespace {

// Descriptors below this are closed by closeOthers.
constexpr int kDescriptorLimit = 256;

using Clock = std::chrono::steady_clock;

}  // namespace

pid_t StartProgram(const Launch& launch) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> args = launch.argv;
  std::vector<char*> argv;
  // These pointers lead into args, so args must not change from here until the exec.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string program = launch.program.empty() && !args.empty() ? args[0] : launch.program;
  std::vector<std::string> env = launch.env;
  std::vector<std::pair<int, int>> moves = {{launch.in, 0}, {launch.out, 1}, {launch.err, 2}};
  moves.insert(moves.end(), launch.fds.begin(), launch.fds.end());
  bool keep[kDescriptorLimit] = {};
  int parking = 3;  // the sources are parked above every number they move to
  for (const auto& m : moves) {
    if (m.second >= 0 && m.second < kDescriptorLimit) keep[m.second] = true;
    // With targets 0, 1, 2 and 5, parking becomes 6.
    parking = std::max(parking, m.second + 1);
  }

  // Buffered output goes out now, so that it lands ahead of what the child writes to the same
  // place.
  fflush(nullptr);
  pid_t pid = fork();
  // The parent leaves here, with -1 when fork failed. The rest runs in the child, which must end
  // by exec or _exit: 126 for a failed setup step, 127 for a failed exec.
  if (pid != 0) return pid;

  if (launch.newSession) setsid();
  // Only a session leader can take a controlling terminal, hence after setsid.
  if (launch.ctty >= 0) ioctl(launch.ctty, TIOCSCTTY, 0);
  if (!launch.dir.empty() && chdir(launch.dir.c_str()) != 0) _exit(126);
  // Groups go before the user, because setuid gives up the right to change them.
  if (launch.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(launch.gid)) != 0 ||
                          setuid(static_cast<uid_t>(launch.uid)) != 0))
    _exit(126);
  int null = open("/dev/null", O_RDWR);
  // Each source parked first, so that no move overwrites another's source.
  std::vector<int> parked;
  // With in 1 and out 0, direct moves would overwrite descriptor 0 before it was copied to 1. The
  // copies also lose close-on-exec, even where source and target are the same number.
  for (const auto& m : moves) parked.push_back(fcntl(m.first >= 0 ? m.first : null, F_DUPFD, parking));
  for (size_t i = 0; i < moves.size(); ++i) dup2(parked[i], moves[i].second);
  for (int fd : parked) close(fd);
  // If a low descriptor was free, /dev/null may have opened on a target number, which now holds a
  // moved descriptor and must stay open.
  if (null >= 0 && (null >= kDescriptorLimit || !keep[null])) close(null);
  // "LANG=C" sets a variable and plain "LANG" removes it. putenv keeps the pointer, so env has to
  // live until the exec.
  for (std::string& e : env) {
    if (e.find('=') == std::string::npos)
      unsetenv(e.c_str());
    else
      putenv(e.data());
  }
  if (launch.closeOthers)
    for (int fd = 3; fd < kDescriptorLimit; ++fd)
      if (!keep[fd]) close(fd);
  if (program.find('/') == std::string::npos)
    execvp(program.c_str(), argv.data());
  else
    execv(program.c_str(), argv.data());
  _exit(127);
}

PipedProgram StartOnPipes(Launch launch, bool errorsToo) {
  PipedProgram p;
  int in[2], out[2];
  // Close-on-exec keeps the parent's ends out of the program; holding the write end of its own
  // input, it would never see that input end.
  if (pipe2(in, O_CLOEXEC) != 0) return p;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return p;
  }
  launch.in = in[0];
  launch.out = out[1];
  if (errorsToo) launch.err = out[1];
  p.pid = StartProgram(launch);
  close(in[0]);
  close(out[1]);
  p.toProgram = in[1];
  p.fromProgram = out[0];
  return p;
}

int WaitExit(pid_t pid, int timeoutMs) {
  int status = 0;
  // A negative timeout waits without limit, and a signal that interrupts the wait only restarts
  // it.
  if (timeoutMs < 0) {
    while (waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return -1;
  } else {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid, SIGKILL);
        // Collects the killed child, so no zombie is left.
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Death by a signal gives -1, the same as a timeout.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const Launch& launch, int timeoutMs) {
  pid_t pid = StartProgram(launch);
  return pid < 0 ? -1 : WaitExit(pid, timeoutMs);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Tested inside the loop, so writing nothing succeeds even on descriptor -1.
    if (fd < 0) return false;
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // A full non-blocking descriptor is waited on for up to 100 ms a round, then tried again.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

namespace {

// Reads fd while poll finds it readable within waitMs.
std::string ReadWhileReady(int fd, int waitMs) {
  std::string out;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // waitMs limits each silence, not the whole read. POLLHUP counts as readable because a closed
    // pipe may still hold data; read then returns 0 and ends the loop.
    if (poll(&p, 1, waitMs) <= 0 || !(p.revents & (POLLIN | POLLHUP))) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

std::string ReadAvailable(int fd) { return ReadWhileReady(fd, 0); }

std::string ReadToEnd(int fd, int idleMs) { return ReadWhileReady(fd, idleMs); }

ProgramRun RunCollectingOutput(Launch launch) {
  ProgramRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  launch.out = out[1];
  pid_t pid = StartProgram(launch);
  close(out[1]);
  char buf[4096];
  // Reading to the end before waiting keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Exit code 3 gives 3; death by SIGKILL, signal 9, gives 1009.
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return run;
}

ChildProgram::ChildProgram(Launch launch) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  launch.in = in[0];
  launch.out = out[1];
  launch.err = err[1];
  pid_ = StartProgram(launch);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  stdin_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

ChildProgram::~ChildProgram() {
  for (int fd : {stdin_, out_, err_})
    if (fd >= 0) close(fd);
  // Once Finish has reaped the child its pid may belong to another process, so it is not
  // signalled.
  if (pid_ > 0 && !done_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ChildProgram::CloseStdin() {
  if (stdin_ >= 0) close(stdin_);
  stdin_ = -1;
}

bool ChildProgram::Seen(const std::string& what) const {
  return run_.out.find(what) != std::string::npos || run_.err.find(what) != std::string::npos;
}

// Searches everything gathered since the start, so text that came earlier matches at once and text
// split between two reads is still found.
bool ChildProgram::WaitFor(const std::string& what, int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (Seen(what)) return true;
    if (!Pump(50)) break;
  }
  return Seen(what);
}

ProgramRun ChildProgram::Finish(int ms) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  // ms limits the gathering, not the waitpid after it. A child that reads to the end of its input
  // needs CloseStdin first.
  while (Clock::now() < end && Pump(100)) {
  }
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
    done_ = true;
    run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  return run_;
}

// Takes at most one chunk from each stream. Polling both together keeps the child from stalling on
// one while the other is read. False means both have closed; a quiet interval returns true.
bool ChildProgram::Pump(int ms) {
  pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  int n = poll(p, 2, ms);
  if (n <= 0) return true;
  bool open = false;
  for (int i = 0; i < 2; ++i) {
    if (p[i].fd < 0) continue;
    if (p[i].revents & (POLLIN | POLLHUP)) {
      char buf[4096];
      ssize_t r = read(p[i].fd, buf, sizeof buf);
      if (r > 0) {
        (i == 0 ? run_.out : run_.err).append(buf, static_cast<size_t>(r));
        open = true;
      } else {
        close(p[i].fd);
        (i == 0 ? out_ : err_) = -1;
      }
    } else {
      open = true;
    }
  }
  return open || out_ >= 0 || err_ >= 0;
}

}  // namespace axtest
