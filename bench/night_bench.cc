// The night (axdaily, run as the BBS's nightly event runs it) on data
// directories of 8 games in progress, each with 10, 100, 1,000 or 10,000
// fleets in flight (none arriving this night) or as many reinforcements
// (fleets landing on their own empire's worlds this night), beside a floor
// program that reads the same files whole, writes what the night changed
// whole (the same sizes; appended logs appended), and syncs as often as the
// night does. The night is a black box: its changes and its syncs are taken
// from one traced run on a copy, and then both are timed on fresh copies,
// alternating.
//
//   night_bench [runs]     (default 5 of each program a cell)
//   night_bench --make flight|reinforcements count
//                          builds one cell's directory in the current
//                          directory, to profile the night on it
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/busy_galaxy.h"
#include "daily/daily_event.h"
#include "daily/galaxy_creation.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/galaxy_geometry.h"
#include "records/game_records.h"
#include "testing/snapshot.h"
#include "testing/temp_dir.h"

namespace {

using namespace bench;

enum class Load { InFlight, Reinforcements };

// 8 games at turn 150, 9 empires each holding three worlds, `count` fleets
// a game of the kind asked for; written into the current directory.
void BuildDirectory(Load load, int count) {
  SetDataDirectory("");
  Night.ConsoleEcho = false;
  RandomizeWith(2024);
  std::vector<PlayerRecord> players;
  GameSlot slots[8];
  for (int game = 1; game <= 8; ++game) {
    MakeBusyGame(game, false, slots, players);
    std::vector<uint8_t> fleets(static_cast<size_t>(count) * kFleetRecordSize);
    for (int i = 0; i < count; ++i) {
      const int e = i % 9 + 1;
      FleetRecord f;
      f.Empire = static_cast<uint8_t>(e);
      f.Ships = 10 + i % 7;
      f.From = static_cast<uint8_t>(9 + e);
      if (load == Load::Reinforcements) {
        f.To = static_cast<uint8_t>(18 + e);  // its own world, long under way
        f.LaunchTurn = 100;
      } else {
        int to = 1;
        for (int p = 1; p <= 45; ++p)
          if (PlanetDistance(Night.Game, f.From, p) > PlanetDistance(Night.Game, f.From, to)) to = p;
        f.To = static_cast<uint8_t>(to);  // the farthest world, launched today
        f.LaunchTurn = 150;
      }
      EncodeFleet(f, &fleets[static_cast<size_t>(i) * kFleetRecordSize]);
      Night.Game.FleetCount = static_cast<uint16_t>(Night.Game.FleetCount + 1);
      Night.Game.Empires[e].FleetsInSpace = static_cast<uint16_t>(Night.Game.Empires[e].FleetsInSpace + 1);
      Night.Game.Empires[e].ShipsInSpace += f.Ships;
    }
    WriteAllBytes(GameFileName(game, ".FLT"), std::string(fleets.begin(), fleets.end()));
    SaveGameData(game, Night.Game, kModeWriteDenyAll, 1);
  }
  std::vector<uint8_t> list(players.size() * kPlayerRecordSize);
  for (size_t i = 0; i < players.size(); ++i) EncodePlayer(players[i], &list[i * kPlayerRecordSize]);
  WriteAllBytes("AXPLAYER.LST", std::string(list.begin(), list.end()));
  SaveMasterFile(slots, kModeWriteDenyAll, 1);
}

// What the night did to the directory, as the floor's plan: "R name size"
// (rewritten or made whole), "A name bytes" (appended), "E name" (erased),
// after a first line "S syncs".
std::string PlanOf(const std::string& before, const std::string& after, int syncs) {
  std::map<std::string, std::string> b = axtest::Snapshot(before), a = axtest::Snapshot(after);
  std::ostringstream plan;
  // The sync count first: the floor spends it on the files it writes as it
  // writes them, and what is left on the directory.
  plan << "S " << syncs << "\n";
  for (const auto& [name, bytes] : a) {
    auto old = b.find(name);
    if (old != b.end() && old->second == bytes) continue;
    if (old != b.end() && bytes.size() > old->second.size() &&
        bytes.compare(0, old->second.size(), old->second) == 0) {
      plan << "A " << name << " " << bytes.size() - old->second.size() << "\n";
    } else {
      plan << "R " << name << " " << bytes.size() << "\n";
    }
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) plan << "E " << name << "\n";
  return plan.str();
}

void WriteWhole(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail("floor write");
    done += static_cast<size_t>(n);
  }
}

// The floor, in the current directory: every file read whole, the plan's
// writes made whole (a rewrite through a new file renamed over the old,
// as a whole-file commit does), each written file synced, and the syncs the
// night made beyond those spent on the directory.
int Floor(const std::string& planPath) {
  std::map<std::string, std::string> files = axtest::Snapshot(".");
  std::istringstream plan(ReadAllBytes(planPath));
  std::string op, name;
  int syncs = 0;
  std::vector<std::pair<std::string, std::string>> renames;
  while (plan >> op) {
    if (op == "S") {
      plan >> syncs;
      continue;
    }
    plan >> name;
    if (op == "E") {
      unlink(name.c_str());
      continue;
    }
    size_t size = 0;
    plan >> size;
    std::string bytes = files[name];
    int fd;
    if (op == "A") {
      fd = open(name.c_str(), O_WRONLY | O_APPEND);
      bytes.resize(size, 'x');
    } else {
      fd = open((name + ".new").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      bytes.resize(size, 0);
      renames.push_back({name + ".new", name});
    }
    if (fd < 0) Fail("floor open " + name);
    WriteWhole(fd, bytes);
    if (syncs-- > 0) fsync(fd);
    close(fd);
  }
  for (const auto& [from, to] : renames) rename(from.c_str(), to.c_str());
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  while (syncs-- > 0) fsync(dir);
  close(dir);
  return 0;
}

// Runs a program in dir and returns its wall time in milliseconds.
double TimeRun(const std::string& dir, const std::vector<std::string>& argv) {
  auto start = Clock::now();
  if (Run(dir, argv, {"AXSEED=1993"}) != 0) Fail(argv[0] + " failed in " + dir);
  return Microseconds(Clock::now() - start) / 1000;
}

int CountSyncs(const std::string& trace) {
  std::istringstream in(ReadAllBytes(trace));
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.find("sync") != std::string::npos && line.find(" = 0") != std::string::npos) ++n;
  return n;
}

// Min, median and max of a program's runs in a cell, in milliseconds.
struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread SpreadOf(const std::vector<double>& v) {
  return {*std::min_element(v.begin(), v.end()), Median(v), *std::max_element(v.begin(), v.end())};
}

struct Cell {
  Spread night, floor;
  int syncs;
};

Cell Measure(const std::string& self, Load load, int count, int runs) {
  axtest::TempDir rootDir("night");
  if (rootDir.path().empty()) Fail("mkdtemp");
  const std::string root = rootDir.path();
  std::string master = root + "/master", run = root + "/run";
  fs::create_directories(master);
  fs::path old = fs::current_path();
  fs::current_path(master);
  BuildDirectory(load, count);
  fs::current_path(old);

  // One traced run on a copy: what the night changes and how often it syncs.
  CopyDirectory(master, run);
  std::string trace = root + "/trace.txt";
  if (Run(run, {"strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=fsync,fdatasync,syncfs,sync,sync_file_range",
                "-o", trace, "--", Binary("axdaily"), "E"},
          {"AXSEED=1993"}) != 0)
    Fail("the traced night failed");
  Cell cell{{}, {}, CountSyncs(trace)};
  std::string plan = root + "/plan.txt";
  WriteAllBytes(plan, PlanOf(master, run, cell.syncs));

  std::vector<double> night, floor;
  for (int i = 0; i < runs; ++i) {
    CopyDirectory(master, run);
    night.push_back(TimeRun(run, {Binary("axdaily"), "E"}));
    CopyDirectory(master, run);
    floor.push_back(TimeRun(run, {self, "--floor", plan}));
  }
  cell.night = SpreadOf(night);
  cell.floor = SpreadOf(floor);
  return cell;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--floor") return Floor(argv[2]);
  if (argc > 3 && std::string(argv[1]) == "--make") {
    BuildDirectory(std::string(argv[2]) == "flight" ? Load::InFlight : Load::Reinforcements, atoi(argv[3]));
    return 0;
  }
  int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  if (Run(".", {"strace", "-V"}) != 0) Fail("strace is needed to count the night's syncs");
  std::string self = fs::absolute(fs::path(argv[0])).string();
  printf("%d runs of each program a cell, alternating; min / median / max in ms, the ratio of the medians\n\n", runs);
  printf("| A game holds | night | floor | ratio | syncs |\n");
  printf("|---|---|---|---|---|\n");
  for (Load load : {Load::InFlight, Load::Reinforcements}) {
    for (int count : {10, 100, 1000, 10000}) {
      Cell c = Measure(self, load, count, runs);
      printf("| %d %s | %.1f / %.1f / %.1f | %.1f / %.1f / %.1f | %.2f | %d |\n", count,
             load == Load::InFlight ? "fleets in flight" : "reinforcements", c.night.min, c.night.median,
             c.night.max, c.floor.min, c.floor.median, c.floor.max, c.night.median / c.floor.median, c.syncs);
      fflush(stdout);
    }
  }
  return 0;
}
