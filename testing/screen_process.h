// Process-level tests of the programs (header only: the tests' own, with
// GoogleTest's assertion results, kept out of the support library that the
// benchmarks and fuzz targets link too).
//
// A ScreenProcess runs a program the way the BBS would, in one of three
// modes:
//   - kRemote, a caller: the program's standard input and output are pipes
//     and the child runs in a new session (setsid) without a controlling
//     terminal, so there is no /dev/tty and the sysop's side stays in
//     memory; stderr goes to the file "stderr.txt" of the data directory;
//   - kLocal, the sysop alone: the program runs on a pseudo-terminal of
//     80 x 25 that is its controlling terminal, standard input, output and
//     error;
//   - kRemoteWithConsole: a caller on pipes as in kRemote, and a
//     pseudo-terminal as the controlling terminal (/dev/tty), the sysop's
//     console, with its own screen and keyboard.
// Everything the program writes is fed to an 8-bit terminal of 80 x 25
// (testing/screen_reader.h), so a test reads back what a terminal shows:
// the text of a line, the character and the PC attribute of a cell. The raw
// bytes stay available for AVATAR and byte-level checks.
//
// TestDirectory makes a temporary data directory with the programs linked
// into it (the door's data directory is its own program directory, taken
// from argv[0] without resolving links) and the instruction pages of data/
// copied in; FileBytes and WriteAllBytes (testing/temp_dir.h) read and write
// the game files.
//
// Typical use:
//   TestDirectory d;
//   ScreenProcess p;
//   p.Start(d.path, {d.Program("axbbs"), "/N:Ann", "/C:1"}, ScreenProcess::kRemote);
//   ASSERT_TRUE(p.WaitForText("pick a display mode")) << p.screen.Dump();
//   p.Send("1");
//   EXPECT_EQ(p.screen.AttributeOf("Astrarch"), 0x0E);
//
// Every wait ends with a short settling pause, because the door empties its
// input right before it waits for a key; keys sent before that are lost.
// Needs libvterm (AX_HAVE_VTERM) for the screen contents; without it only
// the raw bytes are kept.
#ifndef AX_TESTING_SCREEN_PROCESS_H_
#define AX_TESTING_SCREEN_PROCESS_H_

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/run_program.h"
#include "testing/screen_reader.h"
#include "testing/temp_dir.h"

namespace screen_test {

// Seconds a wait for the program may take (sanitizer builds are slow).
constexpr int kDefaultWaitMs = 20000;

// A temporary data directory, removed again by the destructor.
struct TestDirectory {
  axtest::TempDir dir{"door"};
  std::string path = dir.path();

  TestDirectory() {
#ifdef AX_BINARY_DIR
    for (const char* prog : {"axbbs", "axdaily", "axleague"}) {
      std::string from = std::string(AX_BINARY_DIR) + "/" + prog;
      if (std::filesystem::exists(from)) std::filesystem::create_symlink(from, path + "/" + prog);
    }
#endif
#ifdef AX_SOURCE_DIR
    for (const char* page : {"AXMAIN.INS", "AXGAME.INS"}) {
      std::string from = std::string(AX_SOURCE_DIR) + "/data/" + page;
      if (std::filesystem::exists(from)) std::filesystem::copy_file(from, path + "/" + page);
    }
#endif
  }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  // The program's path inside the directory (its argv[0]).
  std::string Program(const std::string& name) const { return path + "/" + name; }
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::vector<uint8_t> Bytes(const std::string& name) const { return axtest::FileBytes(File(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

  // Runs a program to its end with the directory as its working directory,
  // standard input empty and output discarded; returns its exit code (-1
  // when it could not be run or did not end in time).
  int RunQuietly(const std::vector<std::string>& argv, int timeoutMs = 120000) const {
    axtest::Launch launch;
    launch.dir = path;
    launch.argv = argv;
    return axtest::RunProgram(launch, timeoutMs);
  }

  // Runs the night (axdaily E) with AXSEED set to seed; its exit code.
  int RunNight(int seed) const {
    axtest::Launch launch;
    launch.dir = path;
    launch.argv = {Program("axdaily"), "E"};
    launch.env = {"AXSEED=" + std::to_string(seed)};
    return axtest::RunProgram(launch, 120000);
  }
};

using axtest::Terminal;

// A program under test with its terminal(s).
class ScreenProcess {
 public:
  enum Mode {
    kRemote,             // caller on pipes, no controlling terminal
    kLocal,              // sysop on a pseudo-terminal, no caller
    kRemoteWithConsole,  // caller on pipes, sysop's console a pseudo-terminal
  };

  // What the caller sees (kRemote, kRemoteWithConsole) or the sysop's
  // screen (kLocal).
  Terminal screen{Terminal::kRows, Terminal::Charset::kEightBit};
  // The sysop's screen in kRemoteWithConsole.
  Terminal console{Terminal::kRows, Terminal::Charset::kEightBit};

  ScreenProcess() = default;
  ~ScreenProcess() { Stop(); }
  ScreenProcess(const ScreenProcess&) = delete;
  ScreenProcess& operator=(const ScreenProcess&) = delete;

  static bool ScreenAvailable() { return Terminal::Available(); }

  // Starts argv[0] with the arguments in directory cwd (as user uid and
  // group gid when given). Returns false when the process could not be
  // started.
  bool Start(const std::string& cwd, const std::vector<std::string>& argv, Mode mode, int uid = -1, int gid = -1) {
    mode_ = mode;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    int master = -1, slave = -1;
    if (mode != kRemote) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
      struct winsize ws{};
      ws.ws_row = Terminal::kRows;
      ws.ws_col = Terminal::kColumns;
      ioctl(master, TIOCSWINSZ, &ws);
      slave = open(ptsname(master), O_RDWR | O_NOCTTY);
      if (slave < 0) return false;
    }
    if (mode != kLocal && (pipe(inPipe) != 0 || pipe(outPipe) != 0)) return false;
    axtest::Launch launch;
    launch.dir = cwd;
    launch.argv = argv;
    launch.ctty = slave;
    launch.closeOthers = true;
    launch.uid = uid;
    launch.gid = gid;
    int err = -1;
    if (mode == kLocal) {
      launch.in = launch.out = launch.err = slave;
    } else {
      launch.in = inPipe[0];
      launch.out = outPipe[1];
      err = open((cwd + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      launch.err = err;
    }
    // The sysop's terminal stays open as descriptor 3 (the program opens
    // /dev/tty itself), so that it does not count as hung up meanwhile.
    if (mode == kRemoteWithConsole) launch.fds = {{slave, 3}};
    pid_ = axtest::StartProgram(launch);
    if (err >= 0) close(err);
    if (pid_ < 0) return false;
    if (slave >= 0) close(slave);
    if (mode == kLocal) {
      in_ = out_ = master;
    } else {
      close(inPipe[0]);
      close(outPipe[1]);
      in_ = inPipe[1];
      out_ = outPipe[0];
      console_ = master;
    }
    for (int fd : {out_, console_}) {
      if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
  }

  // Sends keys to the program: the caller's line, or in kLocal the sysop's
  // keyboard.
  void Send(const std::string& keys) { axtest::WriteAll(in_, keys); }

  // Types keys on the sysop's keyboard in kRemoteWithConsole.
  void SendConsole(const std::string& keys) { axtest::WriteAll(console_, keys); }

  // Waits until text shows on the screen, then a short settling pause (the
  // program empties its input right before it waits for a key, so keys sent
  // earlier than that would be lost). False on time-out or program end.
  bool WaitForText(const std::string& text, int timeoutMs = kDefaultWaitMs) {
    return WaitOn([&] { return screen.Contains(text); }, timeoutMs);
  }
  bool WaitForConsoleText(const std::string& text, int timeoutMs = kDefaultWaitMs) {
    return WaitOn([&] { return console.Contains(text); }, timeoutMs);
  }
  // Waits until the raw output holds bytes (for AVATAR and other checks).
  bool WaitForBytes(const std::string& bytes, int timeoutMs = kDefaultWaitMs) {
    return WaitOn([&] { return screen.Raw().find(bytes) != std::string::npos; }, timeoutMs);
  }

  // Sends keys once text shows; false (and nothing sent) when it does not.
  bool SendAfter(const std::string& text, const std::string& keys) {
    if (!WaitForText(text)) return false;
    Send(keys);
    return true;
  }

  // Waits for the program to end; returns its exit code, or -1 after a
  // time-out (the program is then killed) or an end by a signal.
  int WaitExit(int timeoutMs = kDefaultWaitMs) {
    if (pid_ <= 0) return exitCode_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      Pump(20);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        Pump(0);
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        Stop();
        return -1;
      }
    }
  }

  // Reads whatever output is waiting, for up to ms milliseconds.
  void Pump(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      struct pollfd p[2] = {{out_, POLLIN, 0}, {console_, POLLIN, 0}};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      int r = poll(p, console_ >= 0 ? 2 : 1, left > 0 ? static_cast<int>(left) : 0);
      if (r <= 0) return;
      char buf[4096];
      if (p[0].revents != 0) {
        ssize_t n = read(out_, buf, sizeof buf);
        if (n > 0) {
          screen.Feed(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EAGAIN) {
          outClosed_ = true;
          return;
        }
      }
      if (console_ >= 0 && p[1].revents != 0) {
        ssize_t n = read(console_, buf, sizeof buf);
        if (n > 0) {
          console.Feed(buf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EIO)) {
          close(console_);
          console_ = -1;
        }
      }
    }
  }

  // Kills the program when it still runs and closes the connection.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    for (int* fd : {&in_, &out_, &console_}) {
      if (*fd >= 0 && (fd == &in_ || *fd != in_)) close(*fd);
    }
    in_ = out_ = console_ = -1;
  }

  // The program's process id while it runs, -1 after.
  pid_t Pid() const { return pid_; }

  // Closes the program's input (a caller hanging up on a pipe line).
  void CloseInput() {
    if (mode_ != kLocal && in_ >= 0) {
      close(in_);
      in_ = -1;
    }
  }

 private:
  template <typename F>
  bool WaitOn(F done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool found = false;
    for (;;) {
      if (done()) {
        found = true;
        break;
      }
      if (outClosed_ || std::chrono::steady_clock::now() > deadline) {
        Pump(50);
        found = done();
        break;
      }
      Pump(30);
    }
    if (found) {
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      while (std::chrono::steady_clock::now() < until) Pump(30);
    }
    return found;
  }

  Mode mode_ = kRemote;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, console_ = -1;
  int exitCode_ = -1;
  bool outClosed_ = false;
};

// A caller's whole run of the door, for the tests that play games through
// the real programs.
constexpr char kMovePrompt[] = "] enter your move > ";
constexpr char kMenuPrompt[] = "Your Selection : ";

inline int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// One caller's run of the door, driven by what it writes (no terminal
// emulation needed: every text waited for is written in one piece).
class Caller {
 public:
  // who names the caller in a failure ("" the name).
  Caller(const TestDirectory& d, const std::string& name, const std::string& who = "") : who_(who.empty() ? name : who) {
    started_ = p_.Start(d.path, {d.Program("axbbs"), "/N:" + name, "/C:1"}, ScreenProcess::kRemote);
  }

  // Waits until text has been written `times` times in all; the door empties
  // its input before it waits, and writes the text only when it waits, so a
  // short pause afterwards is enough before the next key.
  bool Await(const std::string& text, int times = 1) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(p_.screen.Raw(), text) < times) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      p_.Pump(20);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    p_.Pump(0);
    return true;
  }
  bool Then(const std::string& text, const std::string& keys, int times = 1) {
    if (!Await(text, times)) return false;
    p_.Send(keys);
    return true;
  }
  // Reads a turn log report to its end, going on at every pause.
  bool ReadReport() {
    const std::string end = "End Report.  Press almost any key to continue ";
    const std::string pause = "--- Pause ([Q]uit) ---";
    int pauses = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(p_.screen.Raw(), end) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (Count(p_.screen.Raw(), pause) > pauses) {
        ++pauses;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        p_.Send("x");
      }
      p_.Pump(20);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return true;
  }
  int Prompts() const { return Count(p_.screen.Raw(), kMovePrompt); }
  const std::string& Raw() const { return p_.screen.Raw(); }
  void Send(const std::string& keys) { p_.Send(keys); }
  int Exit() { return p_.WaitExit(); }
  // A failure naming the caller and what went wrong, with what it was shown.
  ::testing::AssertionResult Fail(const std::string& what) const {
    return ::testing::AssertionFailure() << who_ << ": " << what << "\n" << Raw();
  }
  bool started_ = false;

 private:
  std::string who_;
  ScreenProcess p_;
};

// Reaches the main menu.
inline ::testing::AssertionResult ToMenu(Caller& c) {
  if (!c.started_) return c.Fail("not started");
  if (!c.Then("pick a display mode", "1")) return c.Fail("no display mode question");
  if (!c.Then("Press almost any key to begin. ", "x")) return c.Fail("no title");
  if (!c.Await(kMenuPrompt)) return c.Fail("no menu");
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult QuitDoor(Caller& c, int menus) {
  if (!c.Then(kMenuPrompt, "q", menus)) return c.Fail("no menu to quit from");
  if (c.Exit() != 0) return c.Fail("exit code");
  return ::testing::AssertionSuccess();
}

}  // namespace screen_test

#endif  // AX_TESTING_SCREEN_PROCESS_H_
