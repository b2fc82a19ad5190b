// A league's exchange as the sysops' schedulers meet it: the real programs
// on real data directories. The hub holds two busy league games (9
// admirals each, from turn 150, their turn logs grown by 30 nights of
// battles) and links to two members. Timed on fresh copies, alternating,
// each beside its floor: the hub's night (axdaily), the hub's send of the
// league's state to both members (axleague send), and a member's receive of
// it (axleague receive: the replica replaced in one commit). The floor
// (league_floor) is a program that reads the files the run read, writes
// the same bytes the run left (the same packets, the same files), and
// syncs as often as the run did; what a run read, changed and synced is
// taken from one traced run (strace) on a copy. Then the state packet's
// size, compressed as sent and as a version 1 packet carried it, and
// zstd's levels on the state: each level's size and time to compress it.
//
//   league_bench [runs]   (default 9 of each)
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <zstd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/busy_galaxy.h"
#include "daily/night_state.h"
#include "kit/runtime.h"
#include "league/packet.h"
#include "records/game_records.h"
#include "records/league_orders.h"
#include "testing/temp_dir.h"

namespace {

using namespace bench;

void LeagueFile(const std::string& dir, const std::string& board, const std::string& links) {
  WriteAllBytes(dir + "/AXLEAGUE.CFG", "League Bench\nBoard " + board + "\nHub HUB\nSlots 7 8\n" + links);
}

// The hub, the members and the boxes under root; the programs linked in.
void BuildBoards(const std::string& root) {
  for (const char* d : {"hub", "north", "south", "box", "keys"}) fs::create_directory(root + "/" + d);
  for (const char* d : {"hub-north", "hub-south", "north-hub", "south-hub"}) fs::create_directory(root + "/box/" + d);
  WriteAllBytes(root + "/keys/link.key", "the bench's shared secret of 32 bytes\n");
  chmod((root + "/keys/link.key").c_str(), 0600);
  // Paths from the boards' own directories, so that a copy of root works alike.
  const std::string key = " ../keys/link.key\n";
  LeagueFile(root + "/hub", "HUB",
             "Link NORTH ../box/hub-north ../box/north-hub" + key + "Link SOUTH ../box/hub-south ../box/south-hub" + key);
  for (const char* m : {"north", "south"}) {
    std::string tag = m;
    for (char& c : tag) c = static_cast<char>(toupper(c));
    LeagueFile(root + "/" + m, tag, "Link HUB ../box/" + std::string(m) + "-hub ../box/hub-" + m + key);
  }
  SetDataDirectory(root + "/hub/");
  Night.ConsoleEcho = false;
  RandomizeWith(2024);
  std::vector<PlayerRecord> players;
  GameSlot slots[8];
  for (int game = 7; game <= 8; ++game) {
    MakeBusyGame(game, true, slots, players);
    SaveGameData(game, Night.Game, kModeWriteDenyAll, 1);
  }
  std::string roster;
  for (PlayerRecord& p : players) {
    p.Name += "@HUB";
    uint8_t r[kPlayerRecordSize];
    EncodePlayer(p, r);
    roster.append(reinterpret_cast<const char*>(r), sizeof r);
  }
  WriteAllBytes(RosterName(), roster);
  SaveMasterFile(slots, kModeWriteDenyAll, 1);
  SetDataDirectory("");
  // Every admiral looks in each day and sends a fleet (the demo tool's
  // orders), so that the nights fight battles and the turn logs grow.
  for (int night = 1; night <= 30; ++night) {
    for (const char* game : {"7", "8"})
      if (Run(root + "/hub", {Binary("tools/axdemo"), "launch", game}) != 0) Fail("axdemo launch");
    if (Run(root + "/hub", {Binary("axdaily"), "E"}, {"AXSEED=" + std::to_string(night)}) != 0) Fail("axdaily");
  }
}

// One timed run of argv in a fresh copy of the board `board` of `from`.
double Timed(const std::string& from, const std::string& board, const std::vector<std::string>& argv,
             const std::string& scratch) {
  fs::remove_all(scratch);
  CopyDirectory(from, scratch);
  const auto start = Clock::now();
  if (Run(scratch + "/" + board, argv) != 0) Fail(argv[0] + " " + (argv.size() > 1 ? argv[1] : ""));
  return Microseconds(Clock::now() - start) / 1000.0;
}

// Every regular file under root (links not followed), by its path from root.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    files[fs::relative(e.path(), root).string()] = ReadAllBytes(e.path().string());
  }
  return files;
}

// A path from root as seen from root/board.
std::string FromBoard(const std::string& board, const std::string& path) {
  return path.compare(0, board.size() + 1, board + "/") == 0 ? path.substr(board.size() + 1) : "../" + path;
}

// The floor's plan (bench/league_floor.cc) for argv run in board of from:
// one traced run on a copy in scratch. syncs is set to the run's.
std::string PlanOf(const std::string& from, const std::string& board, const std::vector<std::string>& argv,
                   const std::string& scratch, const std::string& trace, int& syncs) {
  fs::remove_all(scratch);
  CopyDirectory(from, scratch);
  std::vector<std::string> traced = {"strace", "-f", "-qq", "-e",
                                     "trace=openat,fsync,fdatasync,syncfs,sync,sync_file_range", "-o", trace, "--"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  if (Run(scratch + "/" + board, traced) != 0) Fail("the traced " + argv[0] + " failed");
  std::ostringstream plan, data;
  std::istringstream lines(ReadAllBytes(trace));
  std::string line;
  std::set<std::string> read;
  syncs = 0;
  std::vector<std::string> reads;
  while (std::getline(lines, line)) {
    if (line.find("sync") != std::string::npos && line.find(" = 0") != std::string::npos) ++syncs;
    const size_t open = line.find("openat(");
    if (open == std::string::npos || line.find("O_DIRECTORY") != std::string::npos ||
        line.find(" = -1") != std::string::npos)
      continue;
    const size_t q = line.find('"', open);
    const size_t e = q == std::string::npos ? q : line.find('"', q + 1);
    if (e == std::string::npos) continue;
    const std::string name = line.substr(q + 1, e - q - 1);
    // The tree's files that were there before the run; not the system's.
    if (name.empty() || name[0] == '/' || !fs::is_regular_file(from + "/" + board + "/" + name)) continue;
    if (read.insert(fs::weakly_canonical(from + "/" + board + "/" + name).string()).second) reads.push_back(name);
  }
  plan << "S " << syncs << "\n";
  for (const std::string& name : reads) plan << "R " << name << "\n";
  const std::map<std::string, std::string> before = Tree(from), after = Tree(scratch);
  for (const auto& [path, bytes] : after) {
    auto old = before.find(path);
    if (old != before.end() && old->second == bytes) continue;
    if (old != before.end() && !old->second.empty() && bytes.size() > old->second.size() &&
        bytes.compare(0, old->second.size(), old->second) == 0) {
      plan << "A " << FromBoard(board, path) << " " << bytes.size() - old->second.size() << "\n";
      data << bytes.substr(old->second.size());
    } else {
      plan << "W " << FromBoard(board, path) << " " << bytes.size() << "\n";
      data << bytes;
    }
  }
  for (const auto& [path, bytes] : before)
    if (!after.count(path)) plan << "E " << FromBoard(board, path) << "\n";
  return plan.str() + "DATA\n" + data.str();
}

struct Row {
  Row(const char* w, const std::string& f, const std::string& b, std::vector<std::string> a)
      : what(w), from(f), board(b), argv(std::move(a)) {}
  const char* what;
  std::string from, board;
  std::vector<std::string> argv;
  std::string plan;
  int syncs = 0;
  std::vector<double> times, floor;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
  if (Run(".", {"strace", "-V"}) != 0) Fail("strace is needed to trace the runs");
  axtest::TempDir tmp("league_bench");
  if (getenv("AXKEEP")) tmp.Keep();
  const std::string built = tmp.path() + "/built", sent = tmp.path() + "/sent", scratch = tmp.path() + "/run";
  fs::create_directory(built);
  BuildBoards(built);
  // The league's state put out once for the members: the receives start
  // from it (NORTH's inbound box is the hub's outbound box for it).
  CopyDirectory(built, sent);
  if (Run(sent + "/hub", {Binary("axleague"), "send"}) != 0) Fail("axleague send");
  const std::string packet = sent + "/box/hub-north/hub-00000001.axl";
  if (!fs::exists(packet)) Fail("no state packet");
  const size_t packetBytes = fs::file_size(packet);
  // What it carries, and what a packet of it would be uncompressed (the
  // version 1 packet a board not yet upgraded sends).
  Packet p;
  if (DecodePacket(axtest::ReadAllBytes(packet), "the bench's shared secret of 32 bytes", "HUB", "NORTH", p) !=
      PacketFault::None)
    Fail("the state packet does not decode");
  const size_t uncompressedBytes = EncodePacket(p, "the bench's shared secret of 32 bytes", 1).size();

  std::vector<Row> rows = {
      {"hub night (axdaily)", built, "hub", {Binary("axdaily"), "E"}},
      {"hub send, 2 members (axleague send)", built, "hub", {Binary("axleague"), "send"}},
      {"member receive (axleague receive)", sent, "north", {Binary("axleague"), "receive"}},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    Row& r = rows[i];
    r.plan = tmp.path() + "/plan" + std::to_string(i);
    WriteAllBytes(r.plan, PlanOf(r.from, r.board, r.argv, scratch, tmp.path() + "/trace", r.syncs));
  }
  for (int i = 0; i < runs; ++i) {
    for (Row& r : rows) {
      r.times.push_back(Timed(r.from, r.board, r.argv, scratch));
      r.floor.push_back(Timed(r.from, r.board, {Binary("bench/league_floor"), r.plan}, scratch));
    }
    if (fs::exists(scratch + "/box/hub-north/hub-00000001.axl") || !fs::exists(scratch + "/north/AXGAME8.LOG"))
      Fail("the state was not taken in");
  }
  printf("League exchange beside its floors: 2 league games of 9 admirals at turn 181, %d runs each, in ms\n", runs);
  printf("| Run | min | median | max | floor min | floor median | floor max | median / floor | syncs |\n");
  printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    const double m = Median(r.times), f = Median(r.floor);
    printf("| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f | %d |\n", r.what, Percentile(r.times, 0),
           m, Percentile(r.times, 1), Percentile(r.floor, 0), f, Percentile(r.floor, 1), m / f, r.syncs);
  }
  printf("State packet for one member: %zu bytes compressed (zstd level %d), %zu uncompressed (payload %zu bytes)\n",
         packetBytes, kPacketCompressionLevel, uncompressedBytes, p.Payload.size());
  // The levels on this state: the compression alone, the best of 5.
  printf("| zstd level | packet payload | compression (ms) |\n|---|---|---|\n");
  for (int level : {1, 2, 3, 4, 6, 9, 12, 15, 19}) {
    double best = 1e9;
    size_t size = 0;
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      size = CompressPayload(p.Payload, level).size();
      best = std::min(best, Microseconds(Clock::now() - start) / 1000.0);
    }
    printf("| %d | %zu | %.2f |\n", level, size, best);
  }
  return 0;
}
