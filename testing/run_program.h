// Starting the programs under test as child processes, the way a BBS or a
// shell would: a working directory, the arguments, extra environment, and
// which descriptor of the test becomes which of the program's.
#ifndef AX_TESTING_RUN_PROGRAM_H_
#define AX_TESTING_RUN_PROGRAM_H_

#include <stdio.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace axtest {

// How a program is started.
struct Launch {
  std::string dir;                        // working directory; "" keeps the test's
  std::vector<std::string> argv;          // the arguments, argv[0] first
  std::string program;                    // the file run; "" is argv[0] (PATH searched without a '/')
  std::vector<std::string> env;           // extra "NAME=value" settings; "NAME" unsets
  int in = -1, out = -1, err = -1;        // become descriptors 0, 1, 2; -1 is /dev/null
  std::vector<std::pair<int, int>> fds;   // {descriptor here, its number in the program}
  bool newSession = true;                 // setsid: no controlling terminal but ctty
  int ctty = -1;                          // a terminal made the controlling one (needs newSession)
  bool closeOthers = false;               // every other descriptor closed (else inherited)
  int uid = -1, gid = -1;                 // run as this user and group (the test as root)
};

// Starts the program; its process id, -1 when it could not be forked. The
// child ends with 126 when it cannot enter dir or become the user, 127 when
// it cannot be run.
pid_t StartProgram(const Launch& launch);

// A program started on pipes (StartOnPipes): the test's ends of them.
struct PipedProgram {
  pid_t pid = -1;        // -1 when the pipes could not be made or it could not be forked
  int toProgram = -1;    // what is written here is the program's standard input
  int fromProgram = -1;  // its standard output (and error, when asked for)
};

// Starts the program with new pipes as its standard input and output (and
// its standard error too, with errorsToo), the program's ends closed here;
// the test's ends are closed on exec, so no other program holds them.
// When the pipes cannot be made nothing is started and all is -1.
PipedProgram StartOnPipes(Launch launch, bool errorsToo = false);

// Runs body in a child process (a fork of the test) and returns its exit
// code (-1 when it ended by a signal, 99 when body returned); parent() runs
// in the parent meanwhile (to close the parent's copies of descriptors the
// child must own alone).
template <class F, class P>
int RunChild(F body, P parent) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(99);
  }
  parent();
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <class F>
int RunChild(F body) {
  return RunChild(body, [] {});
}

// Waits for the program's end, at most timeoutMs (< 0: as long as it
// takes), and kills it when that passes. Its exit code; -1 when it ended
// by a signal or was killed.
int WaitExit(pid_t pid, int timeoutMs = -1);

// StartProgram and WaitExit; -1 too when it could not be started.
int RunProgram(const Launch& launch, int timeoutMs = -1);

// Writes all of bytes to fd, waiting while a non-blocking fd is full;
// false when fd is -1 or a write fails.
bool WriteAll(int fd, const std::string& bytes);

// Everything readable on fd now, without waiting (up to the end of a
// stream or of a file).
std::string ReadAvailable(int fd);

// Reads fd until its end, or until idleMs pass without data.
std::string ReadToEnd(int fd, int idleMs = 10000);

// What a program wrote, and how it ended.
struct ProgramRun {
  int status = -1;  // exit code, or 1000 + signal
  std::string out, err;
};

// Runs the program to its end with its standard output collected (the
// launch's out replaced by a pipe); status as in ProgramRun, err empty.
ProgramRun RunCollectingOutput(Launch launch);

// A program whose standard input is an empty pipe that stays open until
// CloseStdin, and whose standard output and error are collected. The
// launch's in, out and err are replaced by those pipes. Killed when the
// object goes while it still runs.
class ChildProgram {
 public:
  explicit ChildProgram(Launch launch);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }
  void CloseStdin();
  // Reads output until what has appeared on stdout or stderr (true), or
  // ms pass (false).
  bool WaitFor(const std::string& what, int ms = 10000);
  // Reads everything until the program ends (at most ms), and how it ended.
  ProgramRun Finish(int ms = 20000);

 private:
  bool Pump(int ms);  // one round of reading; false when both outputs ended
  bool Seen(const std::string& what) const;

  pid_t pid_ = -1;
  int stdin_ = -1, out_ = -1, err_ = -1;
  bool done_ = false;
  ProgramRun run_;
};

}  // namespace axtest

#endif  // AX_TESTING_RUN_PROGRAM_H_
