// A league's exchange against the hub's night, as the sysops' schedulers
// meet them: the real programs on real data directories. The hub holds two
// busy league games (9 admirals each, from turn 150, their turn logs grown
// by 30 nights of battles) and links to two members; timed on fresh copies,
// alternating: the hub's night (axdaily), the hub's send of the league's
// state to both members (axleague send), and a member's receive of it
// (axleague receive: the replica replaced in one commit); and the state
// packet's size, compressed as sent and as it would be uncompressed.
//
//   league_bench [runs]   (default 9 of each)
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? atoi(argv[1]) : 9;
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
  std::vector<double> night, send, receive;
  for (int i = 0; i < runs; ++i) {
    night.push_back(Timed(built, "hub", {Binary("axdaily"), "E"}, scratch));
    send.push_back(Timed(built, "hub", {Binary("axleague"), "send"}, scratch));
    receive.push_back(Timed(sent, "north", {Binary("axleague"), "receive"}, scratch));
    if (fs::exists(scratch + "/box/hub-north/hub-00000001.axl") || !fs::exists(scratch + "/north/AXGAME8.LOG"))
      Fail("the state was not taken in");
  }
  const double n = Median(night), s = Median(send), r = Median(receive);
  printf("League exchange against the hub's night: 2 league games of 9 admirals at turn 181, %d runs each, medians\n",
         runs);
  printf("| Run | Median | Against the night |\n|---|---|---|\n");
  printf("| hub night (axdaily) | %.1f ms | 1.00 |\n", n);
  printf("| hub send, 2 members (axleague send) | %.1f ms | %.2f |\n", s, s / n);
  printf("| member receive (axleague receive) | %.1f ms | %.2f |\n", r, r / n);
  printf("State packet for one member: %zu bytes compressed (zstd level %d), %zu uncompressed (payload %zu bytes)\n",
         packetBytes, kPacketCompressionLevel, uncompressedBytes, p.Payload.size());
  return 0;
}
