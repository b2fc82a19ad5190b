// Write calls and bytes the door spends on each of its real screens: the
// door runs on the demo data directory (a game in progress) for a caller on
// a pipe and on a TCP socket, traced by strace (its write and send calls
// only, so that the rest runs at full speed), and the caller walks through
// the screens. A screen is everything the door sends from the key that asks
// for it to the wait for the next key.
//
//   door_screens_bench            (needs strace)
#include <stdio.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "testing/temp_dir.h"

namespace {

using namespace bench;

struct Step {
  const char* keys;   // sent to ask for the screen
  const char* until;  // the screen's last text
  const char* name;   // the screen measured, or nullptr for a step on the way
};

// Ada Lovelace's walk: ANSI colour, title, main menu, into game 1, and
// through its screens.
const Step kWalk[] = {
    {"1", "Press almost any key to begin. ", "title"},
    {"x", "Your Selection : ", "main menu"},
    {"1", "] enter your move > ", nullptr},
    {"w", "] enter your move > ", "status screen (W)"},
    {"m", "any key to continue. ", "screen map (M)"},
    {"x", "] enter your move > ", nullptr},
    {"p", "Press almost any key to continue. ", "player listing (P)"},
    {"x", "] enter your move > ", nullptr},
    {"l", "[L,S,C,1..9,Q] ", nullptr},
    {"c", "--- Pause ([Q]uit) ---", "a turn-log page (L, C)"},
    {"q", "] enter your move > ", nullptr},
    {"i", "Press almost any key to continue.", "an instruction page (I)"},
    {"\x1b", "] enter your move > ", nullptr},
    {"q", "[Y/N] ", nullptr},
    {"y", "Your Selection : ", nullptr},
    {"q", "Returning to the BBS.", nullptr},
};

double RealNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Write {
  double at;
  int fd;
  long bytes;
};

// The write and send calls of an strace log (-ttt): time, descriptor and
// the bytes they took.
std::vector<Write> ParseTrace(const std::string& path) {
  std::vector<Write> out;
  std::string text = ReadAllBytes(path);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    double at = 0;
    int pid = 0, fd = -1;
    char call[32] = {};
    if (sscanf(line.c_str(), "%d %lf %31[a-z0-9](%d,", &pid, &at, call, &fd) != 4) continue;
    size_t eq = line.rfind(" = ");
    if (eq == std::string::npos) continue;
    long bytes = atol(line.c_str() + eq + 3);
    if (bytes < 0) continue;
    out.push_back({at, fd, bytes});
  }
  return out;
}

struct Figures {
  int writes = 0;
  long bytes = 0;
};

std::map<std::string, Figures> MeasureOn(const std::string& demo, Stream stream) {
  axtest::TempDir dirDir("screens");
  if (dirDir.path().empty()) Fail("mkdtemp");
  const std::string dir = dirDir.path();
  CopyDirectory(demo, dir);
  std::string trace = dir + "/trace.txt";
  Caller c = StartDoor(dir, stream, "Ada Lovelace",
                       {"strace", "-f", "--seccomp-bpf", "-qq", "-ttt", "-e",
                        "trace=write,writev,sendto,sendmsg", "-e", "signal=none", "-o", trace, "--"});
  if (!c.ReadUntil("pick a display mode")) Fail("no display-mode menu");
  struct Window {
    double from, to;
    const char* name;
  };
  std::vector<Window> windows;
  for (const Step& s : kWalk) {
    size_t at = c.got.size();
    double from = RealNow();
    c.Send(s.keys);
    if (!c.ReadUntil(s.until, at)) Fail(std::string("no screen after ") + s.keys + ": " + c.got.substr(at));
    // Anything still coming for the screen arrives within this pause.
    for (int i = 0; i < 10; ++i) c.ReadSome(10);
    if (s.name) windows.push_back({from, RealNow(), s.name});
  }
  if (c.Finish() != 0) Fail("the door did not end normally");
  std::vector<Write> writes = ParseTrace(trace);
  std::map<std::string, Figures> result;
  for (const Window& w : windows) {
    Figures& f = result[w.name];
    for (const Write& x : writes) {
      if (x.fd != c.programFd || x.at < w.from || x.at > w.to) continue;
      ++f.writes;
      f.bytes += x.bytes;
    }
  }
  return result;
}

std::string Thousands(long n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

}  // namespace

int main() {
  if (Run(".", {"strace", "-V"}) != 0) Fail("strace is needed to count the door's write calls");
  axtest::TempDir demoDir("demo");
  if (demoDir.path().empty()) Fail("mkdtemp");
  const std::string demo = demoDir.path();
  MakeDemoDirectory(demo);
  std::map<std::string, Figures> pipe = MeasureOn(demo, Stream::Pipe);
  std::map<std::string, Figures> sock = MeasureOn(demo, Stream::Socket);
  printf("| Real screen | write calls, pipe | bytes, pipe | send calls, TCP socket | bytes, TCP socket |\n");
  printf("|---|---|---|---|---|\n");
  for (const Step& s : kWalk) {
    if (!s.name) continue;
    const Figures& p = pipe[s.name];
    const Figures& t = sock[s.name];
    printf("| %s | %d | %s | %d | %s |\n", s.name, p.writes, Thousands(p.bytes).c_str(), t.writes,
           Thousands(t.bytes).c_str());
  }
  return 0;
}
