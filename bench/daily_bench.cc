// Timing of the daily event. Builds a busy data directory (8 games in
// progress at turn 150, 9 empires each, 100 fleets in flight per game, two
// of them battles of a million ships a side, and once more with those two
// battles a thousand a side), then times whole runs of
// axdaily on fresh copies of it against a floor program that only reads and
// rewrites the same files, alternating the two in one run so that both see
// the same machine. Then times the bulletins a night writes, and battle
// shots.
//
//   daily_bench [runs]        (default 7 runs of each program)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/busy_galaxy.h"
#include "daily/bulletins.h"
#include "daily/daily_event.h"
#include "daily/fleets.h"
#include "daily/galaxy_creation.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/galaxy_geometry.h"
#include "records/game_records.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Writes the busy directory's files into the current directory.
void BuildBusyDirectory(int32_t battleSize) {
  SetDataDirectory("");
  Night.ConsoleEcho = false;
  RandomizeWith(2024);
  std::vector<PlayerRecord> players;
  GameSlot slots[8];
  for (int game = 1; game <= 8; ++game) {
    bench::MakeBusyGame(game, true, slots, players);
    // Homes 2 and 3 carry battleSize ships.
    Night.Game.Planets[2].Ships = Night.Game.Planets[3].Ships = battleSize;
    // 100 fleets: two attacks of battleSize ships on as many, and 18 other arrivals this turn,
    // 80 still far from their targets.
    auto launch = [&](int empire, int from, int to, int32_t ships, uint16_t turn) {
      FleetRecord f;
      f.From = static_cast<uint8_t>(from);
      f.To = static_cast<uint8_t>(to);
      f.Empire = static_cast<uint8_t>(empire);
      f.Ships = ships;
      f.LaunchTurn = turn;
      Night.Game.Planets[from].Ships += ships;  // AppendFleet takes them off again
      uint16_t saved = Night.Game.Turn;
      Night.Game.Turn = turn;
      AppendFleet(game, f, Night.Game);
      Night.Game.Turn = saved;
    };
    launch(1, 1, 2, battleSize, 140);
    launch(4, 4, 3, battleSize, 140);
    for (int i = 0; i < 18; ++i) launch(i % 9 + 1, i % 9 + 1, 37 + i % 9, 400 + 10 * i, 140);
    for (int i = 0; i < 80; ++i) {
      int from = i % 9 + 1;
      int to = 45;
      for (int p = 1; p <= 45; ++p)
        if (PlanetDistance(Night.Game, from, p) > PlanetDistance(Night.Game, from, to)) to = p;
      launch(from, from, to, 50 + i, 150);  // launched this turn: not there yet
    }
    SaveGameData(game, Night.Game, kModeWriteDenyAll, 1);
  }
  SharedFile list;
  AssignFile(list, "AXPLAYER.LST");
  OpenShared(list, kPlayerRecordSize, kModeWriteDenyAll, 1);
  for (const PlayerRecord& p : players) WritePlayer(list, p.RecordNumber, p);
  CloseFile(list);
  SaveMasterFile(slots, kModeWriteDenyAll, 1);
}

// The floor: what any daily run must at least do with the files of the busy
// directory. Reads the master file and the player list, reads each game's
// data and fleet files and rewrites them, appends to each turn log and to
// the daily log, and rewrites the master file.
void FloorRun() {
  SetDataDirectory("");
  GameSlot slots[8];
  LoadMasterFile(slots);
  std::vector<FleetRecord> fleets;
  for (int game = 1; game <= 8; ++game) {
    GameData g;
    LoadGameData(game, g);
    ReadFleetFile(game, fleets);
    SharedFile f;
    AssignFile(f, GameFileName(game, ".FLT"));
    OpenShared(f, kFleetRecordSize, kModeWriteDenyAll, 1);
    uint8_t bytes[kFleetRecordSize];
    for (const FleetRecord& fleet : fleets) {
      EncodeFleet(fleet, bytes);
      WriteRecord(f, bytes);
    }
    CloseFile(f);
    TextFile log;
    AssignText(log, GameFileName(game, ".LOG"));
    OpenTextShared(log, kModeWriteDenyWrite, FileExists(GameFileName(game, ".LOG")) ? 2 : 1);
    WriteTextLine(log, "---" + std::to_string(g.Turn + 1));
    WriteTextLine(log, "nl1");
    CloseText(log);
    SaveGameData(game, g);
  }
  TextFile daily;
  AssignText(daily, "AXDaily.Log");
  OpenTextShared(daily, kModeWriteDenyWrite, FileExists("AXDaily.Log") ? 2 : 1);
  WriteTextLine(daily, "floor");
  CloseText(daily);
  SaveMasterFile(slots);
}

// Runs a program in dir and returns its wall time; fails on a bad exit.
double TimeProgram(const std::string& dir, const std::vector<std::string>& args) {
  axtest::Launch launch;
  launch.dir = dir;
  launch.argv = args;
  launch.env = {"AXSEED=1993"};
  launch.in = 0;  // the benchmark's own input and error
  launch.err = 2;
  launch.newSession = false;
  auto start = Clock::now();
  int code = axtest::RunProgram(launch);
  double t = Seconds(Clock::now() - start);
  if (code != 0) {
    fprintf(stderr, "%s failed with exit code %d\n", args[0].c_str(), code);
    exit(1);
  }
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// "min / median / max" of times in seconds, in milliseconds.
std::string SpreadText(const std::vector<double>& v) {
  char text[96];
  snprintf(text, sizeof text, "%7.2f / %7.2f / %7.2f ms", *std::min_element(v.begin(), v.end()) * 1e3,
           Median(v) * 1e3, *std::max_element(v.begin(), v.end()) * 1e3);
  return text;
}

void Fresh(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to);
}

void BenchDailyRun(const std::string& self, int runs, int32_t battleSize) {
  axtest::TempDir rootDir("daily_bench");
  if (rootDir.path().empty()) exit(1);
  fs::path root = rootDir.path();
  fs::create_directories(root / "master");
  fs::path old = fs::current_path();
  fs::current_path(root / "master");
  BuildBusyDirectory(battleSize);
  fs::current_path(old);

  std::vector<double> daily, floor;
  for (int i = 0; i < runs; ++i) {
    Fresh(root / "master", root / "run");
    daily.push_back(TimeProgram((root / "run").string(), {AX_BINARY_DIR "/axdaily", "E"}));
    Fresh(root / "master", root / "run");
    floor.push_back(TimeProgram((root / "run").string(), {self, "--floor"}));
  }
  double d = Median(daily), f = Median(floor);
  printf("busy directory: 8 games at turn 150, 9 empires, 100 fleets each, 2 battles of %d a side per game\n",
         battleSize);
  printf("  %d runs each, alternating, min / median / max\n", runs);
  printf("  axdaily run   %s\n", SpreadText(daily).c_str());
  printf("  floor run     %s\n", SpreadText(floor).c_str());
  printf("  ratio axdaily / floor (medians): %.2f\n", d / f);
}

// The bulletins' floor: what writing them must at least do. Reads the
// master file, each game's data and the newest section of its turn log
// (its bytes, from the log's end), and writes each file WriteBulletins
// wrote, whole, under a temporary name renamed over it, unsynced as the
// bulletins are.
struct BulletinFloor {
  std::vector<std::pair<std::string, size_t>> written;  // the files and their sizes
  std::vector<std::pair<std::string, size_t>> read;     // the files and the bytes read from their ends

  void Run() const {
    std::string bytes;
    for (const auto& [name, size] : read) {
      const int fd = open(name.c_str(), O_RDONLY);
      if (fd < 0) continue;
      const off_t end = lseek(fd, 0, SEEK_END);
      bytes.resize(size);
      if (pread(fd, bytes.data(), size, end - static_cast<off_t>(size)) < 0) exit(1);
      close(fd);
    }
    for (const auto& [name, size] : written) {
      bytes.assign(size, 'x');
      const std::string temp = name + ".TMP";
      const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || write(fd, bytes.data(), size) != static_cast<ssize_t>(size)) exit(1);
      close(fd);
      rename(temp.c_str(), name.c_str());
    }
  }
};

// The floor of the bulletins the directory has now (the current one).
BulletinFloor BulletinFloorOf() {
  BulletinFloor floor;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    const std::string ext = e.path().extension().string();
    if (ext == ".ANS" || ext == ".ASC" || ext == ".html" || ext == ".css")
      floor.written.push_back({name, static_cast<size_t>(fs::file_size(e.path()))});
  }
  floor.read.push_back({"AXGAMES.DAT", static_cast<size_t>(fs::file_size("AXGAMES.DAT"))});
  for (int game = 1; game <= 8; ++game) {
    const std::string data = GameFileName(game, ".DAT");
    floor.read.push_back({data, static_cast<size_t>(fs::file_size(data))});
    const std::string log = axtest::ReadAllBytes(GameFileName(game, ".LOG"));
    size_t section = 0;
    for (const std::string& line : NewestSection(log)) section += line.size() + 2;
    floor.read.push_back({GameFileName(game, ".LOG"), std::min(section, log.size())});
  }
  return floor;
}

// What the bulletins add to a night: after a run on the busy directory (its
// turn logs grown to 150 turns like the last one, its bulletins removed),
// WriteBulletins alone, in-process, against the whole axdaily run that
// includes it and against the bulletins' floor, alternating.
void BenchBulletins(int runs) {
  axtest::TempDir rootDir("bulletin_bench");
  if (rootDir.path().empty()) exit(1);
  fs::path root = rootDir.path();
  fs::create_directories(root / "master");
  fs::path old = fs::current_path();
  fs::current_path(root / "master");
  BuildBusyDirectory(1000);
  fs::current_path(old);
  std::vector<double> night, bulletins, floors;
  for (int i = 0; i < runs; ++i) {
    Fresh(root / "master", root / "run");
    night.push_back(TimeProgram((root / "run").string(), {AX_BINARY_DIR "/axdaily", "E"}));
    fs::current_path(root / "run");
    for (int game = 1; game <= 8; ++game) {
      std::string log = axtest::ReadAllBytes(GameFileName(game, ".LOG"));
      std::string grown;
      for (int t = 0; t < 150; ++t) grown += log;
      axtest::WriteAllBytes(GameFileName(game, ".LOG"), grown);
    }
    // The night's bulletins are written afresh, not found unchanged.
    for (const auto& e : fs::directory_iterator("."))
      if (e.path().extension() == ".ANS" || e.path().extension() == ".ASC") fs::remove(e.path());
    auto start = Clock::now();
    WriteBulletins("", "12/20/2026");
    bulletins.push_back(Seconds(Clock::now() - start));
    // The floor on the same directory, its bulletins removed again (the
    // pages stay, as they stayed for WriteBulletins).
    const BulletinFloor floor = BulletinFloorOf();
    for (const auto& [name, size] : floor.written)
      if (name.ends_with(".ANS") || name.ends_with(".ASC")) fs::remove(name);
    start = Clock::now();
    floor.Run();
    floors.push_back(Seconds(Clock::now() - start));
    fs::current_path(old);
  }
  double n = Median(night), b = Median(bulletins), f = Median(floors);
  printf("bulletins of the busy directory (8 games, turn logs of 150 turns), %d runs, min / median / max:\n", runs);
  printf("  axdaily run      %s\n", SpreadText(night).c_str());
  printf("  WriteBulletins   %s\n", SpreadText(bulletins).c_str());
  printf("  floor            %s\n", SpreadText(floors).c_str());
  printf("  ratio bulletins / floor (medians): %.2f; bulletins / night: %.3f\n", b / f, b / n);
}

void BenchBattles() {
  printf("battles, equal forces a side (time per shot should stay flat):\n");
  RandomizeWith(7);
  double perShotMillion = 0;
  for (int32_t size : {1000, 10000, 100000, 1000000}) {
    uint64_t shots = 0;
    int battles = std::max(1, 2000000 / size);
    auto start = Clock::now();
    for (int b = 0; b < battles; ++b) {
      int32_t a = size, d = size;
      shots += ResolveBattle(a, d);
    }
    double t = Seconds(Clock::now() - start);
    double perShot = t / static_cast<double>(shots) * 1e9;
    if (size == 1000000) perShotMillion = perShot;
    printf("  %8d a side: %10.0f shots a battle, %9.3f ms a battle, %6.2f ns a shot\n", size,
           static_cast<double>(shots) / battles, t / battles * 1e3, perShot);
  }
  printf("  one battle shot: %.2f ns\n", perShotMillion);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--floor") {
    FloorRun();
    return 0;
  }
  int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  std::string self = fs::absolute(fs::path(argv[0])).string();
  BenchDailyRun(self, runs, 1000000);
  BenchDailyRun(self, runs, 1000);
  BenchBulletins(runs);
  BenchBattles();
  return 0;
}
