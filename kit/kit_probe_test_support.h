// Runs the probe program (kit/test_programs/kit_probe) as a child process
// for the kit's process tests: its output, its exit status, signals.
#ifndef AX_KIT_KIT_PROBE_TEST_SUPPORT_H_
#define AX_KIT_KIT_PROBE_TEST_SUPPORT_H_

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace probe_support {
struct ProbeRun {
  int status = -1;  // exit code, or 1000 + signal
  std::string out, err;
};

// Runs the probe in dir with the arguments and extra environment; the
// standard input is an empty pipe that stays open for the run.
class Probe {
 public:
  Probe(const std::string& dir, const std::vector<std::string>& args,
        const std::vector<std::string>& env) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      setsid();  // no controlling terminal: the sysop's screen is the one on stdout
      if (chdir(dir.c_str()) != 0) _exit(99);
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv;
      std::string prog = AX_BINARY_DIR "/kit_probe";
      argv.push_back(const_cast<char*>(prog.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(98);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Probe() {
    if (stdin_ >= 0) close(stdin_);
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  void CloseStdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }

  // Reads output until `what` has appeared on stdout or stderr (or the
  // timeout); true when it did.
  bool WaitFor(const std::string& what, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (run_.out.find(what) != std::string::npos || run_.err.find(what) != std::string::npos)
        return true;
      if (!Pump(50)) break;
    }
    return run_.out.find(what) != std::string::npos || run_.err.find(what) != std::string::npos;
  }

  // Reads everything until the program ends, and its exit status.
  ProbeRun Finish(int ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && Pump(100)) {
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) {
      done_ = true;
      run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    return run_;
  }

 private:
  // One round of reading; false when both outputs have ended.
  bool Pump(int ms) {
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

  pid_t pid_ = -1;
  int stdin_ = -1, out_ = -1, err_ = -1;
  bool done_ = false;
  ProbeRun run_;
};

}  // namespace probe_support

#endif  // AX_KIT_KIT_PROBE_TEST_SUPPORT_H_
