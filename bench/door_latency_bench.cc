// Keypress to the end of the redrawn status screen: the caller, in game 1 of
// the demo data directory, presses W again and again and times each from
// the key's send to the arrival of the screen's last byte (the move prompt).
// Beside it, in the same run and on the same kind of stream, a trivial echo
// program that answers each key with as many bytes as the status screen, in
// one write: the floor of any program on that stream. And the same echo
// program working (spinning on the clock) for kWorkMicroseconds before each
// answer: on a machine whose idle processors sleep deeply (a virtual
// machine), a caller that waits longer than a few microseconds is woken
// from that sleep, which the plain echo, answering at once, never meets.
//
// Each row gives the door's and the echo's min / median / max over the
// presses and the ratio of each.
//
//   door_latency_bench [keypresses]      (default 2000 on each stream)
//   door_latency_bench --instructions [presses] [door program]
//       the door's instructions a press under callgrind (default 50 presses)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "testing/temp_dir.h"

namespace {

using namespace bench;

constexpr char kPrompt[] = "] enter your move > ";
constexpr int kWorkMicroseconds = 10;

// The echo program: on descriptor 3 when it is a socket, else on the
// standard input and output; each byte read is answered with `size` bytes,
// after `work` microseconds of spinning on the clock.
int Echo(size_t size, int work) {
  int in = 0, out = 1;
  if (fcntl(3, F_GETFD) >= 0) in = out = 3;
  std::string reply(size, '.');
  char key[64];
  for (;;) {
    ssize_t n = read(in, key, sizeof key);
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i) {
      const auto until = Clock::now() + std::chrono::microseconds(work);
      while (Clock::now() < until) {
      }
      size_t done = 0;
      while (done < reply.size()) {
        ssize_t w = write(out, reply.data() + done, reply.size() - done);
        if (w <= 0) return 1;
        done += static_cast<size_t>(w);
      }
    }
  }
}

struct Result {
  std::vector<double> door, echo, workedEcho;  // microseconds a keypress
  size_t screenBytes = 0;
};

Result MeasureOn(const std::string& self, const std::string& demo, Stream stream, int presses) {
  Result r;
  axtest::TempDir dirDir("latency");
  if (dirDir.path().empty()) Fail("mkdtemp");
  const std::string dir = dirDir.path();
  CopyDirectory(demo, dir);
  Caller door = StartDoor(dir, stream, "Ada Lovelace");
  if (!WalkToMainMenu(door)) Fail("no main menu");
  size_t at = door.got.size();
  door.Send("1");
  if (!door.ReadUntil(kPrompt, at)) Fail("no game");
  // One press to learn the screen's size, then the timed ones.
  door.Clear();
  door.Send("w");
  if (!door.ReadUntil(kPrompt)) Fail("no status screen");
  r.screenBytes = door.got.size();
  Caller echo = StartOnLine(dir, stream, {self, "--echo", std::to_string(r.screenBytes), "0"});
  Caller worked = StartOnLine(dir, stream, {self, "--echo", std::to_string(r.screenBytes),
                                            std::to_string(kWorkMicroseconds)});
  // The three alternate press by press, so that all see the same machine.
  for (int i = 0; i < presses; ++i) {
    door.Clear();
    auto start = Clock::now();
    door.Send("w");
    if (!door.ReadUntil(kPrompt)) Fail("no status screen");
    r.door.push_back(Microseconds(Clock::now() - start));

    echo.Clear();
    start = Clock::now();
    echo.Send("w");
    if (!echo.ReadBytes(r.screenBytes)) Fail("no echo");
    r.echo.push_back(Microseconds(Clock::now() - start));

    worked.Clear();
    start = Clock::now();
    worked.Send("w");
    if (!worked.ReadBytes(r.screenBytes)) Fail("no echo");
    r.workedEcho.push_back(Microseconds(Clock::now() - start));
  }
  door.Send("qy");
  at = door.got.size();
  if (!door.ReadUntil("Your Selection : ", at)) Fail("no main menu after the game");
  door.Send("q");
  door.Finish();
  for (Caller* e : {&echo, &worked}) {
    if (e->out != e->in) close(e->out);
    e->out = -1;
    if (stream == Stream::Socket) shutdown(e->in, SHUT_WR);
    e->Finish();
  }
  return r;
}

// The instructions the door spends on a press (callgrind, user space):
// the door run once for `presses` presses and once for one, both under
// callgrind, the difference over the presses between. door is the door's
// program (default the build's axbbs), to set one build beside another.
long long CountedInstructions(const std::string& demo, const std::string& door, int presses) {
  axtest::TempDir dirDir("instructions");
  if (dirDir.path().empty()) Fail("mkdtemp");
  const std::string dir = dirDir.path();
  CopyDirectory(demo, dir);
  fs::remove(dir + "/axbbs");
  fs::create_symlink(door, dir + "/axbbs");
  const std::string out = dir + "/callgrind.out";
  Caller c = StartDoor(dir, Stream::Pipe, "Ada Lovelace",
                       {"valgrind", "--tool=callgrind", "--quiet", "--callgrind-out-file=" + out, "--"});
  if (!WalkToMainMenu(c)) Fail("no main menu under callgrind");
  size_t at = c.got.size();
  c.Send("1");
  if (!c.ReadUntil(kPrompt, at)) Fail("no game under callgrind");
  for (int i = 0; i < presses; ++i) {
    c.Clear();
    c.Send("w");
    if (!c.ReadUntil(kPrompt, 0, 120000)) Fail("no status screen under callgrind");
  }
  c.Send("qy");
  at = c.got.size();
  if (!c.ReadUntil("Your Selection : ", at, 120000)) Fail("no main menu after the game");
  c.Send("q");
  if (c.Finish() != 0) Fail("the door did not end normally under callgrind");
  // The total is on the file's "summary:" (or "totals:") line.
  const std::string text = ReadAllBytes(out);
  for (const char* key : {"\nsummary: ", "\ntotals: "}) {
    size_t p = text.find(key);
    if (p != std::string::npos) return atoll(text.c_str() + p + strlen(key));
  }
  Fail("no total in the callgrind output");
}

// One stream's row: the door's and the floor's min / median / max, their
// ratios, and the worked echo's.
void PrintRow(const std::string& what, const Result& r) {
  const double d[3] = {Percentile(r.door, 0), Median(r.door), Percentile(r.door, 1)};
  const double f[3] = {Percentile(r.echo, 0), Median(r.echo), Percentile(r.echo, 1)};
  printf("| %s | %.0f / %.0f / %.0f us | %.0f / %.0f / %.0f us | %.2f / %.2f / %.2f | %.0f / %.0f / %.0f us |\n",
         what.c_str(), d[0], d[1], d[2], f[0], f[1], f[2], d[0] / f[0], d[1] / f[1], d[2] / f[2],
         Percentile(r.workedEcho, 0), Median(r.workedEcho), Percentile(r.workedEcho, 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--echo")
    return Echo(static_cast<size_t>(atol(argv[2])), atoi(argv[3]));
  if (argc > 1 && std::string(argv[1]) == "--instructions") {
    const int presses = argc > 2 ? std::max(2, atoi(argv[2])) : 50;
    const std::string door = argc > 3 ? fs::absolute(argv[3]).string() : Binary("axbbs");
    axtest::TempDir demoDir("demo");
    if (demoDir.path().empty()) Fail("mkdtemp");
    MakeDemoDirectory(demoDir.path());
    const long long many = CountedInstructions(demoDir.path(), door, presses);
    const long long one = CountedInstructions(demoDir.path(), door, 1);
    printf("%s: %lld instructions a press of W (callgrind; %d presses against 1)\n", door.c_str(),
           (many - one) / (presses - 1), presses);
    return 0;
  }
  int presses = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
  std::string self = fs::absolute(fs::path(argv[0])).string();
  axtest::TempDir demoDir("demo");
  if (demoDir.path().empty()) Fail("mkdtemp");
  const std::string demo = demoDir.path();
  MakeDemoDirectory(demo);
  printf("%d presses on each stream, alternating with the echo's; min / median / max\n\n", presses);
  printf("| Stream | door | echo (the floor) | ratio to the floor | echo after %d us of work |\n",
         kWorkMicroseconds);
  printf("|---|---|---|---|---|\n");
  for (Stream s : {Stream::Pipe, Stream::Socket}) {
    Result r = MeasureOn(self, demo, s, presses);
    const std::string what = std::string(StreamName(s)) + " (" + std::to_string(r.screenBytes) + " bytes a screen)";
    PrintRow(what, r);
  }
  return 0;
}
