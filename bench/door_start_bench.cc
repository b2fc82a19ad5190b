// The door from its start to the main menu, with 15, 10,000 and
// kMaxCallerRecords (65,407, the most callers; robots take the numbers
// above) callers in the player list, for a caller already in it (the last
// record, so the whole list is read) and for a new one (appended). The data
// directory is the demo directory (a game in progress) with its player
// list grown to the size; the caller is on a pipe and answers each screen at
// once (ANSI colour, then past the title). With kMaxCallerRecords callers
// the list is full, so the new caller's row starts from one fewer and the
// newcomer takes the last caller's number there is. Beside the new caller,
// its floor: the known caller's start and what a new record must make
// durable at the least (two synced appends: the journal and the list); and
// each start's sync calls, counted by strace on one start more.
//
//   door_start_bench [runs]     (default 21 starts a cell)
#include <stdio.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "records/game_records.h"
#include "testing/temp_dir.h"

namespace {

using namespace bench;

// Grows the player list of dir to `count` records with callers in no game.
void GrowPlayerList(const std::string& dir, uint32_t count) {
  std::string list = ReadAllBytes(dir + "/AXPLAYER.LST");
  uint8_t rec[kPlayerRecordSize];
  for (uint32_t n = static_cast<uint32_t>(list.size() / kPlayerRecordSize) + 1; n <= count; ++n) {
    PlayerRecord p;
    p.Name = "Caller " + std::to_string(n);
    p.RecordNumber = static_cast<uint16_t>(n);
    EncodePlayer(p, rec);
    list.append(reinterpret_cast<const char*>(rec), kPlayerRecordSize);
  }
  WriteAllBytes(dir + "/AXPLAYER.LST", list);
}

// Milliseconds from the start of the door to its main menu for name in dir.
double StartToMenu(const std::string& dir, const std::string& name, const std::vector<std::string>& prefix = {}) {
  auto start = Clock::now();
  Caller c = StartDoor(dir, Stream::Pipe, name, prefix);
  if (!WalkToMainMenu(c)) Fail("no main menu for " + name + ": " + c.got);
  const double ms = Microseconds(Clock::now() - start) / 1000;
  c.Send("q");
  if (c.Finish() != 0) Fail("the door did not end normally");
  return ms;
}

// What a new record must make durable at the least: one record appended to
// a file and synced, then a second file's the same (the journal and the
// list), in milliseconds.
double TwoSyncedAppends(const std::string& dir) {
  auto start = Clock::now();
  for (const char* name : {"floor.one", "floor.two"}) {
    const std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    char rec[kPlayerRecordSize] = {};
    if (fd < 0 || write(fd, rec, sizeof rec) != static_cast<ssize_t>(sizeof rec) || fsync(fd) != 0)
      Fail("the floor's synced append");
    close(fd);
  }
  const double ms = Microseconds(Clock::now() - start) / 1000;
  fs::remove(dir + "/floor.one");
  fs::remove(dir + "/floor.two");
  return ms;
}

// The copy on disk before the door starts on it: the sync of the new
// record is then the record's, not the copy's dirty pages.
void SyncCopy(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) Fail("sync the copy");
  close(fd);
}

// The sync calls of one start of the door for name in dir (strace -c -f).
long SyncsOfOneStart(const std::string& dir, const std::string& name) {
  const std::string summary = dir + "/syncs.txt";
  StartToMenu(dir, name, {"strace", "-f", "-c", "-e", "trace=fsync,fdatasync,sync_file_range,msync,syncfs,sync",
                          "-o", summary, "--"});
  long calls = 0;
  std::string text = ReadAllBytes(summary);
  fs::remove(summary);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    double percent = 0, seconds = 0;
    long usecs = 0, n = 0;
    char call[32] = {};
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    if (sscanf(line.c_str(), "%lf %lf %ld %ld %31s", &percent, &seconds, &usecs, &n, call) == 5 &&
        strstr(line.c_str(), "total") == nullptr)
      calls += n;
  }
  return calls;
}

struct Row {
  uint32_t callers = 0;
  std::vector<double> known, fresh, floor;  // ms
  long knownSyncs = 0, freshSyncs = 0;
};

// One size of the list: `runs` starts of the known caller (the last
// record), of a newcomer (on a fresh copy each time) and of the floor,
// alternating. The newcomer's floor is the known caller's start of the same
// round and two synced appends.
Row MeasureList(const std::string& demo, uint32_t callers, int runs) {
  Row r;
  r.callers = callers;
  const std::string known = demo + ".known", fresh = demo + ".fresh", run = demo + ".run";
  CopyDirectory(demo, known);
  GrowPlayerList(known, callers);
  // A full list takes no newcomer: the newcomer's list is one short, and
  // the newcomer takes the last caller's number there is.
  CopyDirectory(demo, fresh);
  GrowPlayerList(fresh, callers == kMaxCallerRecords ? callers - 1 : callers);
  const std::string knownName = "Caller " + std::to_string(callers);
  for (int i = 0; i < runs; ++i) {
    const double k = StartToMenu(known, knownName);
    CopyDirectory(fresh, run);  // the newcomer is new each time
    SyncCopy(run);
    r.fresh.push_back(StartToMenu(run, "Newcomer"));
    r.known.push_back(k);
    r.floor.push_back(k + TwoSyncedAppends(run));
  }
  if (Run(".", {"strace", "-V"}) == 0) {
    r.knownSyncs = SyncsOfOneStart(known, knownName);
    CopyDirectory(fresh, run);
    r.freshSyncs = SyncsOfOneStart(run, "Newcomer");
  } else {
    r.knownSyncs = r.freshSyncs = -1;
  }
  for (const std::string& d : {known, fresh, run}) fs::remove_all(d);
  return r;
}

std::string Spread(const std::vector<double>& v) {
  char text[64];
  snprintf(text, sizeof text, "%.1f / %.1f / %.1f ms", Percentile(v, 0), Median(v), Percentile(v, 1));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
  axtest::TempDir demoDir("demo");
  if (demoDir.path().empty()) Fail("mkdtemp");
  const std::string demo = demoDir.path();
  MakeDemoDirectory(demo);
  std::vector<Row> rows;
  for (uint32_t callers : {15u, 10000u, kMaxCallerRecords}) rows.push_back(MeasureList(demo, callers, runs));
  printf("%d starts a cell, alternating; min / median / max; syncs counted by strace -f -c on one more start\n\n",
         runs);
  printf("| Callers in the player list | known caller (the last record) | new caller | floor (known caller + two synced appends) | new caller / floor | syncs, known / new |\n");
  printf("|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    printf("| %u | %s | %s | %s | %.2f / %.2f / %.2f | %ld / %ld |\n", r.callers, Spread(r.known).c_str(),
           Spread(r.fresh).c_str(), Spread(r.floor).c_str(), Percentile(r.fresh, 0) / Percentile(r.floor, 0),
           Median(r.fresh) / Median(r.floor), Percentile(r.fresh, 1) / Percentile(r.floor, 1), r.knownSyncs,
           r.freshSyncs);
  }
  // Flat means each kind of start costs the same whatever the list's size.
  auto spread = [&](std::vector<double> Row::*cell) {
    double lo = Median(rows[0].*cell), hi = lo;
    for (const Row& r : rows) {
      lo = std::min(lo, Median(r.*cell));
      hi = std::max(hi, Median(r.*cell));
    }
    return hi / lo;
  };
  printf("\nslowest / fastest median start over the list's sizes: known caller %.2f, new caller %.2f\n",
         spread(&Row::known), spread(&Row::fresh));
  return 0;
}
