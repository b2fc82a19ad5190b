// Pieces shared by the benchmarks that drive the real programs (started
// through testing/run_program.h): running a program, the demo data directory (a game in progress, made as
// scripts/demo.sh makes it), the door started for one caller on a pipe or a
// TCP socket and driven as the caller would, and the statistics.
#ifndef AX_BENCH_BENCH_SUPPORT_H_
#define AX_BENCH_BENCH_SUPPORT_H_

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

inline std::string Binary(const std::string& name) { return std::string(AX_BINARY_DIR) + "/" + name; }

[[noreturn]] inline void Fail(const std::string& what) {
  fprintf(stderr, "bench: %s\n", what.c_str());
  exit(1);
}

using axtest::ReadAllBytes;
using axtest::WriteAllBytes;

// Runs argv in dir with its output discarded; extra environment as
// "NAME=value". Returns the exit code (-1 after a signal).
inline int Run(const std::string& dir, const std::vector<std::string>& argv,
               const std::vector<std::string>& env = {}) {
  axtest::Launch launch;
  launch.dir = dir;
  launch.argv = argv;
  launch.env = env;
  launch.newSession = false;
  return axtest::RunProgram(launch);
}

// The demo directory of scripts/demo.sh in dir: five callers, game 1 in
// progress after 12 nights with fleets launched between them, the programs
// linked in and the instruction pages copied.
inline void MakeDemoDirectory(const std::string& dir) {
  if (Run(dir, {Binary("tools/axdemo"), "setup"}) != 0) Fail("axdemo setup");
  fs::create_symlink(Binary("axbbs"), dir + "/axbbs");
  for (const char* page : {"AXMAIN.INS", "AXGAME.INS"})
    fs::copy_file(std::string(AX_SOURCE_DIR) + "/data/" + page, dir + "/" + page);
  for (int night = 1; night <= 12; ++night) {
    if (night > 2 && Run(dir, {Binary("tools/axdemo"), "launch"}) != 0) Fail("axdemo launch");
    if (Run(dir, {Binary("axdaily"), "E"}, {"AXSEED=" + std::to_string(1 + night)}) != 0)
      Fail("axdaily");
  }
}

inline void CopyDirectory(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// ---- The door and its caller ------------------------------------------------

enum class Stream { Pipe, Socket };

inline const char* StreamName(Stream s) { return s == Stream::Pipe ? "pipe" : "TCP socket"; }

// A program serving one caller, and the caller's end of its line.
struct Caller {
  pid_t pid = -1;
  int in = -1;         // the caller's end: what the program sends
  int out = -1;        // the caller's keys (the same descriptor on a socket)
  int programFd = -1;  // the line's descriptor in the program (strace names it)
  std::string got;     // everything received since the last Clear

  void Clear() { got.clear(); }

  void Send(const std::string& keys) {
    if (!axtest::WriteAll(out, keys)) Fail("send to the program");
  }

  // Reads once, waiting at most ms; false at the end of the stream.
  bool ReadSome(int ms) {
    pollfd p{in, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[65536];
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) return false;
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    got.append(buf, static_cast<size_t>(n));
    return true;
  }

  // Reads until text has arrived at or after `from` in got (true), or until
  // a time-out or the end of the stream (false).
  bool ReadUntil(const std::string& text, size_t from = 0, int timeoutMs = 30000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.find(text, from) == std::string::npos) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0 || !ReadSome(left)) return false;
    }
    return true;
  }

  // Reads until count bytes have arrived since the last Clear.
  bool ReadBytes(size_t count, int timeoutMs = 30000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (left <= 0 || !ReadSome(left)) return false;
    }
    return true;
  }

  // Waits for the program to end (killing it after 10 s) and closes the
  // caller's end; returns the exit code.
  int Finish() {
    int status = 0;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      if (!ReadSome(10)) usleep(1000);
    }
    pid = -1;
    if (out >= 0 && out != in) close(out);
    if (in >= 0) close(in);
    in = out = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// A connected pair of TCP sockets on the loopback interface.
inline void TcpPair(int& callerEnd, int& programEnd) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    Fail("listen on the loopback interface");
  callerEnd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(callerEnd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("connect");
  programEnd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (programEnd < 0) Fail("accept");
  int one = 1;
  setsockopt(callerEnd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // keys go at once
  close(listener);
}

// Starts argv in dir with the caller's line on the stream: a pair of pipes
// as its standard input and output, or a TCP socket on descriptor 3 (the
// standard streams are then /dev/null). Standard error goes to /dev/null.
inline Caller StartOnLine(const std::string& dir, Stream stream, const std::vector<std::string>& argv) {
  Caller c;
  int childIn = -1, childOut = -1;
  if (stream == Stream::Pipe) {
    int toProgram[2], fromProgram[2];
    if (pipe2(toProgram, O_CLOEXEC) != 0 || pipe2(fromProgram, O_CLOEXEC) != 0) Fail("pipe");
    childIn = toProgram[0];
    childOut = fromProgram[1];
    c.in = fromProgram[0];
    c.out = toProgram[1];
    c.programFd = 1;
  } else {
    int programEnd = -1;
    TcpPair(c.in, programEnd);
    c.out = c.in;
    childIn = childOut = programEnd;
    c.programFd = 3;
  }
  axtest::Launch launch;
  launch.dir = dir;
  launch.argv = argv;
  if (stream == Stream::Pipe) {
    launch.in = childIn;
    launch.out = childOut;
  } else {
    launch.fds = {{childIn, 3}};
  }
  c.pid = axtest::StartProgram(launch);
  close(childIn);
  if (childOut != childIn) close(childOut);
  return c;
}

// The door for the caller `name` in the data directory dir: on a pipe as a
// stdio door (/C:1 and the name), on a socket through a DOOR32.SYS that
// names descriptor 3. prefix goes before the program (a tracer).
inline Caller StartDoor(const std::string& dir, Stream stream, const std::string& name,
                        const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> argv = prefix;
  argv.push_back(dir + "/axbbs");
  if (stream == Stream::Pipe) {
    std::string n = name;
    std::replace(n.begin(), n.end(), ' ', '_');
    argv.push_back("/N:" + n);
    argv.push_back("/C:1");
  } else {
    std::string node = dir + "/node1";
    fs::create_directories(node);
    WriteAllBytes(node + "/DOOR32.SYS", "2\r\n3\r\n38400\r\nBench BBS\r\n1\r\n" + name + "\r\n" + name +
                                        "\r\n100\r\n60\r\n1\r\n1\r\n");
    argv.push_back("/T:" + node);
  }
  return StartOnLine(dir, stream, argv);
}

// The walk of a caller from the start of the door to its main menu: ANSI in
// colour, then past the title. False when a screen did not come.
inline bool WalkToMainMenu(Caller& c) {
  if (!c.ReadUntil("pick a display mode")) return false;
  c.Send("1");
  if (!c.ReadUntil("Press almost any key to begin. ")) return false;
  size_t at = c.got.size();
  c.Send("x");
  return c.ReadUntil("Your Selection : ", at);
}

// ---- Statistics ----------------------------------------------------------

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

inline double Median(const std::vector<double>& v) { return Percentile(v, 0.5); }

}  // namespace bench

#endif  // AX_BENCH_BENCH_SUPPORT_H_
