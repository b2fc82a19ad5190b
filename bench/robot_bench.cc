// How well the robot admirals play (a measurement, not a test): seeded
// games of 4 robots, two of each of two levels, seats taken in turn, each
// played to its end by the real night (axdaily, AXSEED set for every
// night), 8 games a data directory. For each pairing it prints the games
// the first level won, the second won, none won (the Null empire's
// conquest) and the games still running at the turn limit, and the
// longest and the mean game in turns. The robots are added as the sysop's
// maintenance program adds them (records/robots.h, AddRobot).
//
//   robot_bench [games] [turn limit]   (default 100 games a pairing, 400 turns)
//   robot_bench --pairing hard easy [games] [turn limit] [seats: 2 or 1]
//                  (one pairing; seats 1: one of the first level against
//                  three of the second)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "kit/shared_files.h"
#include "records/byte_coding.h"
#include "records/data_guard.h"
#include "records/game_records.h"
#include "records/records_state.h"
#include "records/robots.h"

namespace {

using namespace bench;

struct Pairing {
  RobotLevel First, Second;
  int FirstSeats;  // of the 4: 2, or 1 against 3
};

struct Result {
  int FirstWon = 0, SecondWon = 0, NoneWon = 0, Unfinished = 0;
  int Longest = 0;
  long TurnsSum = 0;
  int Ended = 0;
};

// A directory of 8 open games of 4 robots each; the seats of the first
// level are 1 and 3 in one game, 2 and 4 in the next (with one seat: its
// seat goes round).
void MakeDirectory(const std::string& dir, const Pairing& pairing, int firstGame) {
  SetDataDirectory(dir + "/");
  GameSlot slots[kGameSlots];
  for (GameSlot& s : slots) s.Open = true;
  SaveMasterFile(slots, kModeWriteDenyAll, 1);
  if (!TakeDataGuard()) Fail("guard");
  for (int game = 1; game <= kGameSlots; ++game) {
    const int n = firstGame + game;
    for (int seat = 1; seat <= 4; ++seat) {
      const bool first = pairing.FirstSeats == 2 ? (seat + n) % 2 == 0 : seat == 1 + n % 4;
      const RobotLevel level = first ? pairing.First : pairing.Second;
      Commit c;
      c.label = "bench robot";
      RobotRecord added;
      const std::string name = std::string(RobotLevelName(level)) + " " + std::to_string(game) + "-" +
                               std::to_string(seat);
      if (AddRobot(c, slots, game, level, name, added) != Refusal::kNone) Fail("AddRobot");
      RunCommit(c);
    }
  }
  ReleaseDataGuard();
}

// Plays the directory's nights until every game has ended or passed the
// limit; the results of its games go into result.
void PlayDirectory(const std::string& dir, const Pairing& pairing, int games, int limit, uint64_t seed, Result& result,
                   std::mutex& lock) {
  bool seen[kGameSlots] = {};
  std::vector<RobotRecord> robots;
  DecodeRobotList(ReadAllBytes(axtest::FindFile(dir, "AXROBOTS.LST")), robots);
  for (int night = 1;; ++night) {
    if (Run(dir, {Binary("axdaily"), "E"}, {"AXSEED=" + std::to_string(seed + night)}) != 0) Fail("axdaily");
    const std::string master = ReadAllBytes(axtest::FindFile(dir, "AXGAMES.DAT"));
    if (master.size() != kMasterFileSize) Fail("master file of " + dir);
    GameSlot slots[kGameSlots];
    DecodeSlots(BytesAt(master, 0), slots);
    int open = 0;
    for (int game = 1; game <= games; ++game) {
      if (seen[game - 1]) continue;
      const std::string data = ReadAllBytes(axtest::FindFile(dir, "AXGAME" + GameDigit(game) + ".DAT"));
      GameData g;
      if (data.size() == kGameDataSize) DecodeGameData(BytesAt(data, 0), g);
      const bool ended = slots[game - 1].Completed;
      if (!ended && !(slots[game - 1].InProgress && g.Turn > limit)) {
        ++open;
        continue;
      }
      seen[game - 1] = true;
      std::lock_guard<std::mutex> hold(lock);
      if (!ended) {
        ++result.Unfinished;
        continue;
      }
      int winner = 0;
      for (int e = 1; e <= EmpireCount(g); ++e)
        if (g.Empires[e].Winner) winner = e;
      ++result.Ended;
      result.TurnsSum += g.EndTurn;
      result.Longest = std::max<int>(result.Longest, g.EndTurn);
      if (winner == 0) {
        ++result.NoneWon;
        continue;
      }
      const size_t place = g.Empires[winner].PlayerRecordNumber - size_t{kFirstRobotNumber};
      if (place >= robots.size()) Fail("winner's record");
      (robots[place].Level == pairing.First ? result.FirstWon : result.SecondWon)++;
    }
    if (open == 0) return;
  }
}

Result PlayPairing(const Pairing& pairing, int games, int limit) {
  const std::string root = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  std::vector<std::string> dirs;
  for (int made = 0; made < games; made += kGameSlots) {
    std::string templ = root + "/ax_robots_XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) Fail("mkdtemp");
    dirs.push_back(templ);
    MakeDirectory(templ, pairing, made);
  }
  Result result;
  std::mutex lock;
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::min<unsigned>(8, static_cast<unsigned>(dirs.size()));
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < dirs.size();) {
        const int inDir = std::min<int>(kGameSlots, games - static_cast<int>(i) * kGameSlots);
        const uint64_t seed = 1000003ull * (static_cast<uint64_t>(pairing.First) * 7 + static_cast<uint64_t>(pairing.Second)) +
                              100000ull * i;
        PlayDirectory(dirs[i], pairing, inDir, limit, seed, result, lock);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  if (!getenv("AX_KEEP")) for (const std::string& d : dirs) fs::remove_all(d);
  return result;
}

void Print(const Pairing& p, const Result& r, int games) {
  const char* a = RobotLevelName(p.First);
  const char* b = RobotLevelName(p.Second);
  printf("| %s x%d against %s x%d | %d games | %s won %d (%.0f %%) | %s won %d | none won %d | unfinished %d | "
         "longest %d turns | mean %.1f turns |\n",
         a, p.FirstSeats, b, 4 - p.FirstSeats, games, a, r.FirstWon, 100.0 * r.FirstWon / games, b, r.SecondWon,
         r.NoneWon, r.Unfinished, r.Longest, r.Ended ? static_cast<double>(r.TurnsSum) / r.Ended : 0.0);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Pairing> pairings = {{RobotLevel::kHard, RobotLevel::kEasy, 2},
                                   {RobotLevel::kHard, RobotLevel::kFair, 2},
                                   {RobotLevel::kFair, RobotLevel::kEasy, 2}};
  int at = 1;
  if (argc > 3 && strcmp(argv[1], "--pairing") == 0) {
    Pairing p{};
    if (!ParseRobotLevel(argv[2], p.First) || !ParseRobotLevel(argv[3], p.Second)) Fail("levels: easy, fair, hard");
    p.FirstSeats = argc > 6 && atoi(argv[6]) == 1 ? 1 : 2;
    pairings = {p};
    at = 4;
  }
  const int games = argc > at ? std::max(1, atoi(argv[at])) : 100;
  const int limit = argc > at + 1 ? std::max(10, atoi(argv[at + 1])) : 400;
  for (const Pairing& p : pairings) Print(p, PlayPairing(p, games, limit), games);
  return 0;
}
