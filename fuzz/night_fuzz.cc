// Fuzzes a whole night over a fuzzed data directory. The input is a list of
// files, each a name byte (from the table below: the games master file, the
// player list, game data, fleet files, a leftover fleet temporary, turn
// logs, the daily log, the robots' list and fill settings), a 16-bit length
// and the bytes. Each night runs in a
// child process through the daily event's own entry, as axdaily runs, and
// must end with exit code 0 or a run-time error's number: never by a
// signal, an uncaught exception or a sanitizer's report. (The child's
// coverage does not reach the fuzzer: the mutations go unguided.)
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "daily/daily_event.h"
#include "fuzz/fuzz_support.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"

namespace {
constexpr const char* kNames[] = {
    "AXGAMES.DAT", "AXPLAYER.LST", "AXGAME1.DAT", "AXGAME2.DAT", "AXGAME3.DAT",
    "AXGAME1.FLT", "AXGAME2.FLT",  "AXGAME3.FLT", "FLEETS1.ABC", "FLEETS2.QRS",
    "AXGAME1.LOG", "AXGAME2.LOG",  "AXDAILY.LOG", "AXGAME1.MAP", "AXROBOTS.LST", "AXROBOTS.DAT",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
// The run-time errors a night may end with (13: a robots' file that says
// something wrong).
const std::set<int> kRunTimeErrors = {0, 2, 3, 4, 5, 13, 100, 101, 103, 104, 105};
std::string g_dir;
int g_run = 0;

void WriteFiles(const std::string& dir, const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i + 3 <= size) {
    const char* name = kNames[data[i] % kNameCount];
    size_t n = data[i + 1] | (data[i + 2] << 8);
    i += 3;
    if (n > size - i) n = size - i;
    std::ofstream f(dir + "/" + name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + i), static_cast<std::streamsize>(n));
    i += n;
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = EnterFuzzDirectory("nightfuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = g_dir + "/night" + std::to_string(++g_run);
  if (mkdir(dir.c_str(), 0755) != 0) abort();
  WriteFiles(dir, data, size);
  const std::string err = dir + "/stderr.txt";
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_RDWR);
    int log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(log, 2);
    setenv("AXSEED", "7", 1);
    char prog[] = "axdaily";
    char quiet[] = "E";
    char* argv[] = {prog, quiet, nullptr};
    InitMultitasker(prog);
    InitOutput();
    RunDailyEvent(2, argv);
    Halt(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) != pid)
    if (errno != EINTR) abort();
  const bool sound = WIFEXITED(status) && kRunTimeErrors.count(WEXITSTATUS(status)) != 0;
  if (!sound) {
    std::ifstream said(err);
    std::string line;
    while (std::getline(said, line)) fprintf(stderr, "night: %s\n", line.c_str());
    fprintf(stderr, "night: ended with %s %d\n", WIFEXITED(status) ? "exit code" : "signal",
            WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    abort();
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
