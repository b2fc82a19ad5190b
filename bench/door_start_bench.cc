// The door from its start to the main menu, with 15, 10,000 and 65,535
// callers in the player list, for a caller already in it (the last record,
// so the whole list is read) and for a new one (appended). The data
// directory is the demo directory (a game in progress) with its player
// list grown to the size; the caller is on a pipe and answers each screen at
// once (ANSI colour, then past the title). With 65,535 callers the list is
// full, so the new caller's row starts from 65,534 and the newcomer takes
// the last record number there is.
//
//   door_start_bench [runs]     (default 21 starts a cell)
#include <stdio.h>
#include <stdlib.h>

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

// Median milliseconds from the start of the door to its main menu.
double TimeToMenu(const std::string& base, const std::string& name, bool fresh, int runs) {
  std::string dir = base + ".run";
  std::vector<double> times;
  if (!fresh) CopyDirectory(base, dir);
  for (int i = 0; i < runs; ++i) {
    if (fresh) CopyDirectory(base, dir);  // the newcomer is new each time
    auto start = Clock::now();
    Caller c = StartDoor(dir, Stream::Pipe, name);
    if (!WalkToMainMenu(c)) Fail("no main menu for " + name + ": " + c.got);
    times.push_back(Microseconds(Clock::now() - start) / 1000);
    c.Send("q");
    if (c.Finish() != 0) Fail("the door did not end normally");
  }
  fs::remove_all(dir);
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
  axtest::TempDir demoDir("demo");
  if (demoDir.path().empty()) Fail("mkdtemp");
  const std::string demo = demoDir.path();
  MakeDemoDirectory(demo);
  struct Row {
    uint32_t callers;
    double known, fresh;
  };
  std::vector<Row> rows;
  for (uint32_t callers : {15u, 10000u, kMaxCallerRecords}) {
    std::string base = demo + ".list";
    CopyDirectory(demo, base);
    GrowPlayerList(base, callers);
    Row r{callers, TimeToMenu(base, "Caller " + std::to_string(callers), false, runs), 0};
    if (callers == kMaxCallerRecords) {
      CopyDirectory(demo, base);
      GrowPlayerList(base, callers - 1);
    }
    r.fresh = TimeToMenu(base, "Newcomer", true, runs);
    fs::remove_all(base);
    rows.push_back(r);
  }
  printf("| Callers in the player list | known caller (the last record) | new caller |\n");
  printf("|---|---|---|\n");
  for (const Row& r : rows)
    printf("| %u | %.1f ms | %.1f ms |\n", r.callers, r.known, r.fresh);
  // Flat means each kind of start costs the same whatever the list's size;
  // a new caller's start also commits the new record (synced to disk).
  auto spread = [&](double Row::*cell) {
    double lo = rows[0].*cell, hi = rows[0].*cell;
    for (const Row& r : rows) {
      lo = std::min(lo, r.*cell);
      hi = std::max(hi, r.*cell);
    }
    return hi / lo;
  };
  printf("\nslowest / fastest start over the list's sizes: known caller %.2f, new caller %.2f\n",
         spread(&Row::known), spread(&Row::fresh));
  return 0;
}
