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
//   door_latency_bench [keypresses]      (default 2000 on each stream)
#include <stdio.h>
#include <stdlib.h>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--echo")
    return Echo(static_cast<size_t>(atol(argv[2])), atoi(argv[3]));
  int presses = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
  std::string self = fs::absolute(fs::path(argv[0])).string();
  axtest::TempDir demoDir("demo");
  if (demoDir.path().empty()) Fail("mkdtemp");
  const std::string demo = demoDir.path();
  MakeDemoDirectory(demo);
  printf("| Stream | door, median | door, 99th percentile | echo, median | echo, 99th percentile | ratio of medians | ratio at the 99th | echo after %d us of work, median | echo after %d us of work, 99th percentile |\n",
         kWorkMicroseconds, kWorkMicroseconds);
  printf("|---|---|---|---|---|---|---|---|---|\n");
  for (Stream s : {Stream::Pipe, Stream::Socket}) {
    Result r = MeasureOn(self, demo, s, presses);
    double dm = Median(r.door), d99 = Percentile(r.door, 0.99);
    double em = Median(r.echo), e99 = Percentile(r.echo, 0.99);
    printf("| %s (%zu bytes a screen) | %.0f us | %.0f us | %.0f us | %.0f us | %.1f | %.1f | %.0f us | %.0f us |\n",
           StreamName(s), r.screenBytes, dm, d99, em, e99, dm / em, d99 / e99, Median(r.workedEcho),
           Percentile(r.workedEcho, 0.99));
  }
  return 0;
}
