// The league's exchange through the real programs: a hub and a member
// board, each a data directory with its league file, axleague run as the
// sysop's scheduler would, the member's caller playing through the real
// door, and the mailer played by the test, which carries each packet from
// an outbound directory to the peer's inbound one, or loses, holds back,
// duplicates, truncates or forges it. Whatever the carrier does, nothing is
// applied twice or wrongly, and the next exchange heals the replica.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "league/league_sync.h"
#include "league/packet.h"
#include "league/transport.h"
#include "records/game_records.h"
#include "records/league_file.h"
#include "records/league_orders.h"
#include "records/league_test_support.h"
#include "records/records_state.h"
#include "testing/screen_process.h"
#include "testing/snapshot.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using screen_test::Caller;
using screen_test::kMenuPrompt;
using screen_test::kMovePrompt;
using screen_test::QuitDoor;
using screen_test::TestDirectory;
using screen_test::ToMenu;

namespace {

constexpr char kSecret[] = "a secret the two sysops agreed on";
const char* const kReplicaFiles[] = {"AXLEAGUE.LST", "AXGAME8.DAT", "AXGAME8.FLT", "AXGAME8.LOG", "AXGAME8.MAP"};

enum class Carry { Whole, Lose, Hold, Duplicate, Truncate, Forge, ForgeWithOtherKey };

// A hub and a member, with a spool directory of their boxes and the link's
// key, made fresh for each case.
class Boards {
 public:
  Boards() { SetUp(); }

  void SetUp() {
    const std::string s = spool_.path();
    for (const char* d : {"hub_out", "hub_in", "north_out", "north_in", "held", "keys"}) fs::create_directory(s + "/" + d);
    ASSERT_TRUE(axtest::WriteAllBytes(s + "/keys/link.key", std::string(kSecret) + "\n"));
    chmod((s + "/keys/link.key").c_str(), 0600);
    ASSERT_TRUE(axtest::WriteAllBytes(hub_.File("AXLEAGUE.CFG"),
                                      "League Test\nBoard HUB\nHub HUB\nSlots 8\nLink NORTH " + s + "/hub_out " + s +
                                          "/hub_in " + s + "/keys/link.key\n"));
    ASSERT_TRUE(axtest::WriteAllBytes(north_.File("AXLEAGUE.CFG"),
                                      "League Test\nBoard NORTH\nHub HUB\nSlots 8\nLink HUB " + s + "/north_out " + s +
                                          "/north_in " + s + "/keys/link.key\n"));
    MakeHubGame();
  }

  // League game 8 on the hub, on turn 17: Ann of the hub and Bob of NORTH,
  // 30 ships on each home planet.
  void Play(Carry how, size_t keptAside);
  void PlayLate();
  void StopEveryWrite(const char* fault);

  // axleague run with the file layer's fault point set (AXFAULT): its exit
  // code, -1 when it was killed.
  int LeagueWithFault(const TestDirectory& board, const char* command, const std::string& fault) {
    axtest::Launch launch;
    launch.dir = board.path;
    launch.argv = {board.Program("axleague"), command};
    launch.env = {"AXFAULT=" + fault};
    return axtest::RunProgram(launch, 60000);
  }

  // A packet signed with the link's own key, as a compromised board (or one
  // whose key was stolen) sends it, put in the box as the mailer would.
  void DeliverSigned(const std::string& box, const std::string& from, const std::string& to, PacketKind kind,
                     uint32_t sequence, const std::string& payload) {
    Packet p;
    p.Kind = kind;
    p.From = from;
    p.To = to;
    p.Sequence = sequence;
    p.Payload = payload;
    ASSERT_TRUE(axtest::WriteAllBytes(spool_.path() + "/" + box + "/" + PacketFileName(from, sequence),
                                      EncodePacket(p, kSecret)));
  }
  // The state the hub would send NORTH now.
  StatePayload HubStateNow() {
    SetDataDirectory(hub_.path + "/");
    StatePayload s;
    EXPECT_TRUE(ReadLeagueFile(Records.League, error_)) << error_;
    EXPECT_TRUE(DecodeStatePayload(HubState(Records.League, "NORTH"), s));
    Records.League = LeagueConfig{};
    SetDataDirectory("");
    return s;
  }
  // The data directory's files but the league program's log.
  std::map<std::string, std::string> FilesButTheLog(const TestDirectory& board) {
    std::map<std::string, std::string> files = axtest::Snapshot(board.path);
    files.erase("AXLEAGUE.LOG");
    return files;
  }

  // Puts back the data directory's files (not the programs: the links) as a
  // snapshot (testing/snapshot.h) took them.
  void Restore(const TestDirectory& board, const std::map<std::string, std::string>& files) {
    for (const auto& e : fs::directory_iterator(board.path))
      if (e.is_regular_file() && !e.is_symlink()) fs::remove(e.path());
    for (const auto& [name, bytes] : files) ASSERT_TRUE(axtest::WriteAllBytes(board.File(name), bytes));
  }
  std::vector<std::string> InBox(const std::string& box) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(spool_.path() + "/" + box)) names.push_back(e.path().filename().string());
    return names;
  }

  void MakeHubGame() {
    SetDataDirectory(hub_.path + "/");
    ASSERT_TRUE(ReadLeagueFile(Records.League, error_)) << error_;
    PutLeagueGame(8, 17, {"Ann@HUB", "Bob@NORTH"});
    Records.League = LeagueConfig{};
    SetDataDirectory("");
  }

  int League(const TestDirectory& board, const char* command) {
    return board.RunQuietly({board.Program("axleague"), command});
  }
  int Night() { return hub_.RunQuietly({hub_.Program("axdaily"), "E"}); }

  // The mailer: every packet waiting in from's outbound directory goes to
  // to's inbound directory, as `how` says.
  void CarryAll(const std::string& from, const std::string& to, Carry how) {
    const std::string s = spool_.path();
    for (const auto& entry : fs::directory_iterator(s + "/" + from)) {
      const std::string name = entry.path().filename().string();
      std::string bytes = axtest::ReadAllBytes(entry.path().string());
      fs::remove(entry.path());
      const std::string target = s + "/" + to + "/" + name;
      switch (how) {
        case Carry::Whole:
          break;
        case Carry::Lose:
          continue;
        case Carry::Hold:
          ASSERT_TRUE(axtest::WriteAllBytes(s + "/held/" + name, bytes));
          continue;
        case Carry::Duplicate:
          ASSERT_TRUE(axtest::WriteAllBytes(s + "/" + to + "/copy-" + name, bytes));
          break;
        case Carry::Truncate:
          bytes.resize(bytes.size() / 2);
          break;
        case Carry::Forge:
          bytes[bytes.size() - 40] = static_cast<char>(bytes[bytes.size() - 40] ^ 0x20);  // in the payload
          break;
        case Carry::ForgeWithOtherKey: {
          Packet p;
          ASSERT_EQ(DecodePacket(bytes, kSecret, from == "north_out" ? "NORTH" : "HUB",
                                 from == "north_out" ? "HUB" : "NORTH", p),
                    PacketFault::None);
          bytes = EncodePacket(p, "not the link's secret at all");
          break;
        }
      }
      ASSERT_TRUE(axtest::WriteAllBytes(target, bytes));
    }
  }
  // The packets held back, delivered late.
  void DeliverHeld(const std::string& to) {
    const std::string s = spool_.path();
    for (const auto& entry : fs::directory_iterator(s + "/held")) fs::rename(entry.path(), s + "/" + to + "/" + entry.path().filename().string());
  }

  // The hub's state reaches NORTH.
  void StateToNorth() {
    ASSERT_EQ(League(hub_, "send"), 0);
    CarryAll("hub_out", "north_in", Carry::Whole);
    ASSERT_EQ(League(north_, "receive"), 0);
  }

  // Bob, on NORTH, sends `ships` ships from his home planet to planet 3.
  void BobLaunches(int ships) {
    Caller c(north_, "Bob");
    ASSERT_TRUE(ToMenu(c));
    ASSERT_NE(c.Raw().find("Game involved in        : \x1b"), std::string::npos);
    c.Send("8");
    ASSERT_TRUE(c.Await(kMovePrompt)) << c.Raw();
    c.Send("s2\r3\r" + std::to_string(ships) + "\r");
    ASSERT_TRUE(c.Await(kMovePrompt, 2)) << c.Raw();
    c.Send("q");
    ASSERT_TRUE(c.Then("Do you really want to quit? [Y/N] ", "y"));
    ASSERT_TRUE(QuitDoor(c, 2));
  }

  GameData Game(const TestDirectory& board) {
    GameData g;
    const std::vector<uint8_t> b = board.Bytes("AXGAME8.DAT");
    EXPECT_EQ(b.size(), kGameDataSize);
    if (b.size() == kGameDataSize) DecodeGameData(b.data(), g);
    return g;
  }
  size_t Fleets(const TestDirectory& board) { return board.Bytes("AXGAME8.FLT").size() / kFleetRecordSize; }
  std::string Log(const TestDirectory& board) {
    const std::vector<uint8_t> b = board.Bytes("AXLEAGUE.LOG");
    return std::string(b.begin(), b.end());
  }
  size_t KeptAside(const TestDirectory& board) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(board.File("AXLEAGUE.BAD"), ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
  bool Queued(const TestDirectory& board) {
    const std::vector<uint8_t> b = board.Bytes("AXLEAGUE.ORD");
    return b.size() > kOrderQueueHeaderSize;
  }
  void ExpectReplicaIsTheHubs() {
    for (const char* name : kReplicaFiles) EXPECT_EQ(north_.Bytes(name), hub_.Bytes(name)) << name;
    std::vector<uint8_t> hubMaster = hub_.Bytes("AXGAMES.DAT"), northMaster = north_.Bytes("AXGAMES.DAT");
    ASSERT_EQ(northMaster.size(), kMasterFileSize);
    EXPECT_TRUE(std::equal(hubMaster.begin() + 7 * kSlotSize, hubMaster.begin() + 8 * kSlotSize,
                           northMaster.begin() + 7 * kSlotSize))
        << "slot 8's record";
  }

  // One exchange as the test's mailer carries it: NORTH sends, the hub
  // takes in, the hub sends, NORTH takes in.
  void Exchange() {
    ASSERT_EQ(League(north_, "send"), 0);
    CarryAll("north_out", "hub_in", Carry::Whole);
    ASSERT_EQ(League(hub_, "receive"), 0);
    ASSERT_EQ(League(hub_, "send"), 0);
    CarryAll("hub_out", "north_in", Carry::Whole);
    ASSERT_EQ(League(north_, "receive"), 0);
  }
  // The hub's game files and master file, to show that nothing changed there.
  std::map<std::string, std::string> HubGame() {
    std::map<std::string, std::string> files = axtest::Snapshot(hub_.path);
    std::erase_if(files, [](const auto& f) { return f.first.rfind("AXGAME", 0) != 0 && f.first != "AXLEAGUE.LST"; });
    return files;
  }
  int Resync(const TestDirectory& board, const char* peer) {
    return board.RunQuietly({board.Program("axleague"), "resync", peer});
  }

  TestDirectory hub_, north_;
  axtest::TempDir spool_{"league_spool"};
  std::string error_;
};

using LeagueExchange = ::testing::Test;

TEST_F(LeagueExchange, WhateverTheCarrierDoesOrdersApplyOnceAndTheNextExchangeHeals) {
  struct Case {
    Carry how;
    const char* what;
    size_t keptAside;  // packets the hub keeps aside
  } cases[] = {
      {Carry::Whole, "carried whole", 0},
      {Carry::Lose, "lost", 0},
      {Carry::Duplicate, "duplicated", 0},
      {Carry::Truncate, "truncated", 1},
      {Carry::Forge, "forged (a byte changed)", 1},
      {Carry::ForgeWithOtherKey, "forged (signed with another key)", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Boards b;
    b.Play(k.how, k.keptAside);
  }
}

void Boards::Play(Carry how, size_t keptAside) {
  {
    StateToNorth();
    ExpectReplicaIsTheHubs();
    BobLaunches(12);
    EXPECT_EQ(Game(north_).Planets[2].Ships, 18) << "the caller sees the launch at once";
    ASSERT_EQ(League(north_, "send"), 0);
    CarryAll("north_out", "hub_in", how);
    ASSERT_EQ(League(hub_, "receive"), 0);
    EXPECT_EQ(KeptAside(hub_), keptAside);
    const bool arrived = how == Carry::Whole || how == Carry::Duplicate;
    EXPECT_EQ(Fleets(hub_), arrived ? 1u : 0u);
    if (how == Carry::Duplicate) {
      EXPECT_NE(Log(hub_).find("replayed or out of date"), std::string::npos);
    }
    if (keptAside) {
      EXPECT_NE(Log(hub_).find("refused"), std::string::npos) << Log(hub_);
    }

    // The next runs before the night: the member sends its orders again,
    // the hub answers, and the launch stands once.
    ASSERT_EQ(League(north_, "send"), 0);
    CarryAll("north_out", "hub_in", Carry::Whole);
    ASSERT_EQ(League(hub_, "receive"), 0);
    EXPECT_EQ(Fleets(hub_), 1u) << Log(hub_);
    EXPECT_EQ(Game(hub_).Planets[2].Ships, 18);
    StateToNorth();
    EXPECT_FALSE(Queued(north_)) << "acknowledged";
    ExpectReplicaIsTheHubs();

    // The night moves the fleet; the replica follows.
    ASSERT_EQ(Night(), 0);
    EXPECT_EQ(Game(hub_).Turn, 18);
    StateToNorth();
    ExpectReplicaIsTheHubs();
    EXPECT_EQ(Game(north_).Turn, 18);
  }
}

// The hub's state after its night lost, cut or altered on its way (NORTH
// refuses what it gets, and has no orders): NORTH's acknowledgement, sent
// on every run and no bigger than a packet's header and MAC, tells the hub
// it is behind, and the hub sends the whole state again. The next exchange
// heals the replica with no change on the hub.
TEST_F(LeagueExchange, ALostStateIsMadeGoodByTheNextExchange) {
  struct Case {
    Carry how;
    const char* what;
    size_t keptAside;  // states NORTH keeps aside
  } cases[] = {
      {Carry::Lose, "lost", 0},
      {Carry::Truncate, "truncated", 1},
      {Carry::Forge, "forged (a byte changed)", 1},
      {Carry::ForgeWithOtherKey, "forged (signed with another key)", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Boards b;
    b.StateToNorth();
    b.ExpectReplicaIsTheHubs();
    ASSERT_EQ(b.Night(), 0);
    ASSERT_EQ(b.League(b.hub_, "send"), 0);
    b.CarryAll("hub_out", "north_in", k.how);
    ASSERT_EQ(b.League(b.north_, "receive"), 0);
    EXPECT_EQ(b.KeptAside(b.north_), k.keptAside);
    EXPECT_EQ(b.Game(b.north_).Turn, 17) << "the replica is behind";
    const auto hubGame = b.HubGame();

    ASSERT_EQ(b.League(b.north_, "send"), 0);
    const std::vector<std::string> sent = b.InBox("north_out");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(fs::file_size(b.spool_.path() + "/north_out/" + sent[0]), kPacketHeaderSize + kPacketMacSize)
        << "an acknowledgement, no more";
    b.CarryAll("north_out", "hub_in", Carry::Whole);
    ASSERT_EQ(b.League(b.hub_, "receive"), 0);
    ASSERT_EQ(b.League(b.hub_, "send"), 0);
    b.CarryAll("hub_out", "north_in", Carry::Whole);
    ASSERT_EQ(b.League(b.north_, "receive"), 0);
    b.ExpectReplicaIsTheHubs();
    EXPECT_EQ(b.Game(b.north_).Turn, 18);
    EXPECT_TRUE(b.HubGame() == hubGame) << "the hub changed";

    // The same state went again under its number; in step again, the next
    // acknowledgement asks for nothing more.
    EXPECT_NE(b.Log(b.hub_).find("Link NORTH: sent again hub-00000002.axl (state, "), std::string::npos)
        << b.Log(b.hub_);
    const auto sentBefore = b.InBox("north_in").size() + b.KeptAside(b.north_);
    b.Exchange();
    EXPECT_EQ(b.Log(b.hub_).find("hub-00000003.axl"), std::string::npos) << b.Log(b.hub_);
    EXPECT_EQ(b.Log(b.hub_).rfind("sent again"), b.Log(b.hub_).find("sent again")) << "sent again once";
    EXPECT_EQ(b.InBox("north_in").size() + b.KeptAside(b.north_), sentBefore);
  }
}

// As the schedulers meet in a mailer session: NORTH's run sends its
// acknowledgement, polls (both ways at once) and takes in; the hub's run
// takes in and sends between polls. The state after the night crosses
// NORTH's acknowledgement, which is then behind: the hub sends the same
// state once more under its number (a replay to NORTH, which has it), and
// the acknowledgement after that asks for nothing: no state goes back and
// forth for ever.
TEST_F(LeagueExchange, AStateThatCrossesTheAcknowledgementGoesOnceMoreAndNoMore) {
  Boards b;
  b.StateToNorth();
  ASSERT_EQ(b.Night(), 0);
  ASSERT_EQ(b.League(b.hub_, "send"), 0);
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(b.League(b.north_, "send"), 0);
    b.CarryAll("north_out", "hub_in", Carry::Whole);
    b.CarryAll("hub_out", "north_in", Carry::Whole);
    ASSERT_EQ(b.League(b.north_, "receive"), 0);
    ASSERT_EQ(b.League(b.hub_, "receive"), 0);
    ASSERT_EQ(b.League(b.hub_, "send"), 0);
  }
  b.ExpectReplicaIsTheHubs();
  const std::string hub = b.Log(b.hub_), north = b.Log(b.north_);
  EXPECT_NE(hub.find("Link NORTH: sent again hub-00000002.axl"), std::string::npos) << hub;
  EXPECT_EQ(hub.rfind("sent again"), hub.find("sent again")) << hub;
  EXPECT_EQ(hub.find("hub-00000003.axl"), std::string::npos) << hub;
  EXPECT_NE(north.find("hub-00000002.axl is replayed or out of date"), std::string::npos) << north;
  EXPECT_TRUE(b.InBox("hub_out").empty());
}

// A link stopped: NORTH's AXLEAGUE.SEQ damaged, or NORTH or the hub put
// back from last week's backup (its numbers behind its peer's), or NORTH's
// numbers at the very top; a signed packet numbered 0xFFFFFFFF waiting in
// a box besides. `axleague resync` on both ends, and the exchanges after
// it: the link works again, Bob's launch made after the stop stands once
// on the hub, nothing of before is applied twice, and the replica is the
// hub's (a hub put back from a backup puts the league back with it).
TEST_F(LeagueExchange, AReSyncOnBothEndsGetsAStoppedLinkBack) {
  const struct {
    const char* what;
    std::function<void(Boards&, const std::map<std::string, std::string>& north,
                       const std::map<std::string, std::string>& hub)>
        stop;
  } rows[] = {
      {"NORTH's AXLEAGUE.SEQ damaged",
       [](Boards& b, const auto&, const auto&) {
         ASSERT_TRUE(axtest::WriteAllBytes(b.north_.File("AXLEAGUE.SEQ"), "AXSQ\x02\x00\x09"));
         EXPECT_EQ(b.League(b.north_, "send"), 100);
       }},
      {"NORTH put back from last week's backup",
       [](Boards& b, const auto& north, const auto&) { b.Restore(b.north_, north); }},
      {"the hub put back from last week's backup",
       [](Boards& b, const auto&, const auto& hub) { b.Restore(b.hub_, hub); }},
      {"NORTH's numbers at the very top, and a signed packet numbered 0xFFFFFFFF in its box",
       [](Boards& b, const auto&, const auto&) {
         ASSERT_TRUE(axtest::WriteAllBytes(b.north_.File("AXLEAGUE.SEQ"),
                                           EncodeSequenceFile({{"HUB", 0xFFFFFFF0u, 0xFFFFFFFFu, false}})));
         b.DeliverSigned("north_in", "HUB", "NORTH", PacketKind::State, 0xFFFFFFFFu, "the end of the link");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Boards b;
    b.StateToNorth();
    const auto northWeekAgo = b.FilesButTheLog(b.north_), hubWeekAgo = b.FilesButTheLog(b.hub_);
    // A week: a launch applied, nights run, states taken in.
    b.BobLaunches(5);
    for (int day = 0; day < 3; ++day) {
      b.Exchange();
      ASSERT_EQ(b.Night(), 0);
      b.Exchange();
    }
    const std::string applied = "NORTH: order 1 (launch, game 8, 5 ships from 2 to 3) of Bob@NORTH applied.";
    ASSERT_NE(b.Log(b.hub_).find(applied), std::string::npos) << b.Log(b.hub_);
    b.ExpectReplicaIsTheHubs();
    row.stop(b, northWeekAgo, hubWeekAgo);

    ASSERT_EQ(b.Resync(b.north_, "HUB"), 0);
    ASSERT_EQ(b.Resync(b.hub_, "north"), 0);
    EXPECT_NE(b.Log(b.north_).find("Link HUB: re-syncing"), std::string::npos) << b.Log(b.north_);
    EXPECT_NE(b.Log(b.hub_).find("Link NORTH: re-syncing"), std::string::npos) << b.Log(b.hub_);
    // The numbers meet again, and the hub's state reaches NORTH.
    b.Exchange();
    b.Exchange();
    EXPECT_NE(b.Log(b.north_).find("the link is re-synced"), std::string::npos) << b.Log(b.north_);
    EXPECT_NE(b.Log(b.hub_).find("the link is re-synced"), std::string::npos) << b.Log(b.hub_);
    b.ExpectReplicaIsTheHubs();
    const GameData hubBefore = b.Game(b.hub_);
    const size_t fleetsBefore = b.Fleets(b.hub_);
    b.BobLaunches(7);
    b.Exchange();
    b.Exchange();
    EXPECT_EQ(b.Fleets(b.hub_), fleetsBefore + 1) << "Bob's launch, once";
    const std::string log = b.Log(b.hub_);
    EXPECT_EQ(log.find(applied, log.find(applied) + 1), std::string::npos) << "the launch before, applied again";
    EXPECT_EQ(b.Game(b.hub_).Planets[2].Ships, hubBefore.Planets[2].Ships - 7);
    EXPECT_FALSE(b.Queued(b.north_)) << "acknowledged";
    b.ExpectReplicaIsTheHubs();
    // The night after: the link carries it as ever.
    ASSERT_EQ(b.Night(), 0);
    b.Exchange();
    b.ExpectReplicaIsTheHubs();
    EXPECT_EQ(b.Game(b.north_).Turn, hubBefore.Turn + 1);
    EXPECT_TRUE(b.InBox("north_in").empty());
    EXPECT_TRUE(b.InBox("hub_in").empty());
  }
}

// A league game won by a member's caller: the member's own night writes
// its bulletins and Hall of Fame from the replica, as the hub's does from
// the league's files.
TEST_F(LeagueExchange, AMembersHallOfFameListsTheLeagueGameItsCallerWon) {
  Boards b;
  SetDataDirectory(b.hub_.path + "/");
  GameSlot slots[8];
  LoadMasterFile(slots);
  slots[7].InProgress = false;
  slots[7].Completed = true;
  SaveMasterFile(slots);
  GameData g;
  LoadGameData(8, g);
  g.EndTurn = 17;
  g.EmpiresLeft = 1;
  g.Empires[1].Active = false;
  g.Empires[1].Finished = true;
  g.Empires[2].Finished = true;
  g.Empires[2].Winner = true;
  SaveGameData(8, g);
  SetDataDirectory("");
  b.StateToNorth();
  ASSERT_EQ(b.north_.RunQuietly({b.north_.Program("axdaily"), "E"}), 0);
  const std::vector<uint8_t> fame = b.north_.Bytes("AXFAME.ASC");
  EXPECT_NE(std::string(fame.begin(), fame.end()).find("8    17        2  Bob@NORTH"), std::string::npos)
      << std::string(fame.begin(), fame.end());
  EXPECT_TRUE(b.north_.Exists("AXSTAND8.ASC"));
  b.ExpectReplicaIsTheHubs();
}

TEST_F(LeagueExchange, OrdersHeldBackANightAreRefusedAndTheCallerIsTold) {
  Boards b;
  b.PlayLate();
}

void Boards::PlayLate() {
  StateToNorth();
  BobLaunches(12);
  ASSERT_EQ(League(north_, "send"), 0);
  CarryAll("north_out", "hub_in", Carry::Hold);
  ASSERT_EQ(League(hub_, "receive"), 0);
  ASSERT_EQ(Night(), 0);
  StateToNorth();
  EXPECT_EQ(Game(north_).Planets[2].Ships, Game(hub_).Planets[2].Ships) << "the launch is not on turn 18's replica";
  // The old packet arrives at last, with the newer one sent since.
  ASSERT_EQ(League(north_, "send"), 0);
  CarryAll("north_out", "hub_in", Carry::Whole);
  DeliverHeld("hub_in");
  ASSERT_EQ(League(hub_, "receive"), 0);
  EXPECT_EQ(Fleets(hub_), 0u);
  EXPECT_NE(Log(hub_).find("had moved on to turn 18"), std::string::npos) << Log(hub_);
  StateToNorth();
  EXPECT_FALSE(Queued(north_));
  ExpectReplicaIsTheHubs();
  // Bob is told when he next calls, and only then.
  {
    Caller c(north_, "Bob");
    ASSERT_TRUE(c.started_);
    ASSERT_TRUE(c.Then("pick a display mode", "1"));
    ASSERT_TRUE(c.Then("Press almost any key to begin. ", "x"));
    ASSERT_TRUE(c.Then("Press almost any key to continue", "x")) << c.Raw();
    EXPECT_NE(c.Raw().find("had moved on to turn 18"), std::string::npos) << c.Raw();
    ASSERT_TRUE(QuitDoor(c, 1));
  }
  Caller again(north_, "Bob");
  ASSERT_TRUE(ToMenu(again));
  EXPECT_EQ(again.Raw().find("had moved on"), std::string::npos);
  ASSERT_TRUE(QuitDoor(again, 1));
}

// axleague stopped at every change to a file, killed or on a full disk,
// on the hub taking in orders and on the member taking in the state: once
// run again, the orders stand once and the replica is the hub's.
TEST_F(LeagueExchange, AReceiveStoppedAtEveryWriteIsMadeWholeByTheNextRun) {
  for (const char* fault : {"kill", "enospc"}) {
    SCOPED_TRACE(fault);
    Boards b;
    b.StopEveryWrite(fault);
  }
}

void Boards::StopEveryWrite(const char* fault) {
  StateToNorth();
  BobLaunches(12);
  ASSERT_EQ(League(north_, "send"), 0);
  CarryAll("north_out", "hub_in", Carry::Whole);
  const std::vector<std::string> orders = InBox("hub_in");
  const auto hubBefore = axtest::Snapshot(hub_.path);
  const std::string packet = axtest::ReadAllBytes(spool_.path() + "/hub_in/" + orders.at(0));
  int points = 0;
  for (int k = 1;; ++k) {
    Restore(hub_, hubBefore);
    ASSERT_TRUE(axtest::WriteAllBytes(spool_.path() + "/hub_in/" + orders[0], packet));
    const int code = LeagueWithFault(hub_, "receive", std::string(fault) + ":" + std::to_string(k));
    if (code == 0 && InBox("hub_in").empty()) break;  // no k-th change: the run went through
    ++points;
    ASSERT_EQ(League(hub_, "receive"), 0) << "at change " << k;
    EXPECT_EQ(Fleets(hub_), 1u) << "at change " << k;
    EXPECT_EQ(Game(hub_).Planets[2].Ships, 18) << "at change " << k;
    ASSERT_LT(k, 200);
  }
  EXPECT_GT(points, 3);
  ASSERT_EQ(Night(), 0);
  ASSERT_EQ(League(hub_, "send"), 0);
  CarryAll("hub_out", "north_in", Carry::Whole);
  const std::vector<std::string> states = InBox("north_in");
  const auto northBefore = axtest::Snapshot(north_.path);
  const std::string state = axtest::ReadAllBytes(spool_.path() + "/north_in/" + states.at(0));
  points = 0;
  for (int k = 1;; ++k) {
    Restore(north_, northBefore);
    ASSERT_TRUE(axtest::WriteAllBytes(spool_.path() + "/north_in/" + states[0], state));
    const int code = LeagueWithFault(north_, "receive", std::string(fault) + ":" + std::to_string(k));
    if (code == 0 && InBox("north_in").empty()) break;
    ++points;
    ASSERT_EQ(League(north_, "receive"), 0) << "at change " << k;
    SCOPED_TRACE("at change " + std::to_string(k));
    ExpectReplicaIsTheHubs();
    EXPECT_FALSE(Queued(north_));
    ASSERT_LT(k, 200);
  }
  EXPECT_GT(points, 3);
}

// Packets signed with the link's key that mean harm. A state whose files
// break their formats is refused whole: kept aside, logged with the fault,
// every file of the member as it was, and the link's numbers too, so the
// sound state sent next is taken in. Names and texts of notices from the
// hub are cleaned of control characters.
TEST_F(LeagueExchange, ASignedStateThatBreaksAFormatIsRefusedWholeAndTheReplicaKept) {
  Boards b;
  b.StateToNorth();
  ASSERT_EQ(b.Night(), 0);  // the hub moves on: the replica is a turn behind
  StatePayload sound = b.HubStateNow();
  ASSERT_EQ(sound.Files[8][0].Bytes.size(), kGameDataSize);
  ASSERT_FALSE(sound.Files[8][1].Present) << "no fleet in flight";
  const size_t ann = kEmpireTableOffset + kEmpireRecordSize + 1;  // the first letter of empire 1's name
  const struct {
    const char* what;
    std::function<void(StatePayload&)> spoil;
    std::string logged;
  } rows[] = {
      {"a 5 MB game data file", [](StatePayload& s) { s.Files[8][0].Bytes.resize(5 << 20, 'x'); },
       "its AXGAME8.DAT is 5242880 bytes, not 1782"},
      {"a fleet file of 10 bytes", [](StatePayload& s) { s.Files[8][1] = {true, std::string(10, '\x01')}; },
       "its AXGAME8.FLT is 10 bytes, not a whole number of 9-byte fleet records"},
      {"a fleet the game data does not count",
       [](StatePayload& s) { s.Files[8][1] = {true, std::string(kFleetRecordSize, '\x01')}; },
       "its AXGAME8.FLT holds 1 fleet records where AXGAME8.DAT counts 0"},
      {"a roster a byte short", [](StatePayload& s) { s.Roster.pop_back(); },
       "its AXLEAGUE.LST is 87 bytes, not a whole number of 44-byte records (at most 65535)"},
      {"a roster name with ESC", [](StatePayload& s) { s.Roster[1] = '\x1b'; },
       "its AXLEAGUE.LST has a name with a control character (record 1)"},
      {"an empire's name with BEL", [&](StatePayload& s) { s.Files[8][0].Bytes[ann] = '\a'; },
       "its AXGAME8.DAT has an empire's name with a control character"},
  };
  size_t kept = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    StatePayload hostile = sound;
    row.spoil(hostile);
    const auto before = b.FilesButTheLog(b.north_);
    b.DeliverSigned("north_in", "HUB", "NORTH", PacketKind::State, 2, EncodeStatePayload(hostile));
    ASSERT_EQ(b.League(b.north_, "receive"), 0);
    EXPECT_TRUE(b.FilesButTheLog(b.north_) == before) << "the member's files changed";
    EXPECT_EQ(b.KeptAside(b.north_), ++kept);
    EXPECT_TRUE(b.InBox("north_in").empty());
    EXPECT_NE(b.Log(b.north_).find("hub-00000002.axl refused: " + row.logged + "; kept as AXLEAGUE.BAD/"),
              std::string::npos)
        << b.Log(b.north_);
  }

  // The sound state, with a notice whose text a hostile hub filled with
  // control codes: taken in under the number the others could not take.
  sound.Notices.push_back({"NORTH", 1, "Bob@NORTH", "Your orders \x1b[2J\x1b[31mwere lost\a."});
  b.DeliverSigned("north_in", "HUB", "NORTH", PacketKind::State, 2, EncodeStatePayload(sound));
  ASSERT_EQ(b.League(b.north_, "receive"), 0);
  b.ExpectReplicaIsTheHubs();
  EXPECT_EQ(b.Game(b.north_).Turn, 18);
  const std::vector<uint8_t> notices = b.north_.Bytes("AXLEAGUE.NTC");
  const std::string text(notices.begin(), notices.end());
  EXPECT_NE(text.find("Your orders  [2J [31mwere lost ."), std::string::npos);
  EXPECT_EQ(text.find_first_of("\x1b\a"), std::string::npos);
}

// A signed order packet whose caller's name holds ESC and BEL (a
// compromised member): the name reaches the hub's roster, its notices and
// its log only cleaned, as a drop file's names are.
TEST_F(LeagueExchange, ControlCodesInASignedOrdersNamesReachNoFileOrLogRaw) {
  Boards b;
  OrderPayload orders;
  LeagueOrder o;
  o.Number = 1;
  o.Kind = OrderKind::Create;  // refused: the one league slot is in use; the name joins the roster
  o.Game = 8;
  o.Caller = "Eve\x1b[2J\x07@NORTH";
  orders.Orders.push_back(o);
  b.DeliverSigned("hub_in", "NORTH", "HUB", PacketKind::Orders, 1, EncodeOrderPayload(orders));
  ASSERT_EQ(b.League(b.hub_, "receive"), 0);
  const std::string cleaned = "Eve [2J @NORTH";
  for (const char* name : {"AXLEAGUE.LST", "AXLEAGUE.NTC", "AXLEAGUE.LOG"}) {
    const std::vector<uint8_t> bytes = b.hub_.Bytes(name);
    const std::string s(bytes.begin(), bytes.end());
    EXPECT_NE(s.find(cleaned), std::string::npos) << name << ": " << s;
    EXPECT_EQ(s.find("\x1b[2J"), std::string::npos) << name;
    EXPECT_EQ(s.find("\x07@NORTH"), std::string::npos) << name;
  }
  for (uint8_t c : b.hub_.Bytes("AXLEAGUE.LOG"))
    EXPECT_TRUE(c >= 32 || c == '\r' || c == '\n') << "a control byte " << int{c} << " in the log";
}

// Every refusal of the configuration ends axleague with 13, as the night
// ends for a wrong league file, so that cron tells the sysop; the log says
// why, and nothing of the refused link is taken in.
TEST_F(LeagueExchange, ARefusedConfigurationEndsTheLeagueProgramWith13) {
  const struct {
    const char* what;
    std::function<void(Boards&)> breakIt;
    const char* logged;
  } rows[] = {
      {"a key file others can read", [](Boards& b) { chmod((b.spool_.path() + "/keys/link.key").c_str(), 0644); },
       "mode 0644"},
      {"a key file the group can read", [](Boards& b) { chmod((b.spool_.path() + "/keys/link.key").c_str(), 0640); },
       "mode 0640"},
      {"no key file", [](Boards& b) { fs::remove(b.spool_.path() + "/keys/link.key"); }, "cannot be read"},
      {"a wrong league file",
       [](Boards& b) { ASSERT_TRUE(axtest::WriteAllBytes(b.north_.File("AXLEAGUE.CFG"), "Board NORTH\nSlots 9\n")); },
       "line 2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Boards b;
    ASSERT_EQ(b.League(b.hub_, "send"), 0);
    b.CarryAll("hub_out", "north_in", Carry::Whole);
    row.breakIt(b);
    EXPECT_EQ(b.League(b.north_, "receive"), 13);
    EXPECT_NE(b.Log(b.north_).find(row.logged), std::string::npos) << b.Log(b.north_);
    EXPECT_FALSE(b.north_.Exists("AXGAME8.DAT")) << "nothing taken in";
    EXPECT_EQ(b.Log(b.north_).find(kSecret), std::string::npos);
  }
}

// The hub's send to two members, stopped at every change it makes (killed,
// or its disk full): a packet in an outbound directory is always whole, and
// a member is never recorded as sent a state whose packet is not in its
// box, so the next send puts every member's state out; the one after that
// has nothing to send. Both members are sent the same state, made from the
// league's files as they are.
TEST_F(LeagueExchange, AHubSendToTwoMembersStoppedAtEveryChangeLeavesNoMemberWithoutItsState) {
  TestDirectory hub;
  axtest::TempDir spool("league_spool");
  const std::string s = spool.path();
  for (const char* d : {"north_out", "south_out", "in", "keys"}) fs::create_directory(s + "/" + d);
  ASSERT_TRUE(axtest::WriteAllBytes(s + "/keys/link.key", std::string(kSecret) + "\n"));
  chmod((s + "/keys/link.key").c_str(), 0600);
  ASSERT_TRUE(axtest::WriteAllBytes(hub.File("AXLEAGUE.CFG"),
                                    "League Test\nBoard HUB\nHub HUB\nSlots 8\nLink NORTH " + s + "/north_out " + s +
                                        "/in " + s + "/keys/link.key\nLink SOUTH " + s + "/south_out " + s + "/in " + s +
                                        "/keys/link.key\n"));
  std::string error;
  SetDataDirectory(hub.path + "/");
  ASSERT_TRUE(ReadLeagueFile(Records.League, error)) << error;
  PutLeagueGame(8, 17, {"Ann@HUB", "Bob@NORTH", "Cy@SOUTH"});
  const std::string northState = HubState(Records.League, "NORTH");
  EXPECT_EQ(HubState(Records.League, "SOUTH"), northState) << "no member has orders applied or notices";
  Records.League = LeagueConfig{};
  SetDataDirectory("");
  const auto before = axtest::Snapshot(hub.path);
  const struct {
    const char* box;
    const char* tag;
  } members[] = {{"north_out", "NORTH"}, {"south_out", "SOUTH"}};
  auto restore = [&] {
    for (const auto& e : fs::directory_iterator(hub.path))
      if (e.is_regular_file() && !e.is_symlink()) fs::remove(e.path());
    for (const auto& [name, bytes] : before) ASSERT_TRUE(axtest::WriteAllBytes(hub.File(name), bytes));
    for (const auto& m : members) {
      fs::remove_all(s + "/" + m.box);
      fs::create_directory(s + "/" + m.box);
    }
  };
  // Every packet in the boxes whole; returns them by box.
  auto boxes = [&](const std::string& where) {
    std::map<std::string, std::vector<Packet>> found;
    for (const auto& m : members) {
      for (const auto& e : fs::directory_iterator(s + "/" + m.box)) {
        Packet p;
        EXPECT_EQ(DecodePacket(axtest::ReadAllBytes(e.path().string()), kSecret, "HUB", m.tag, p), PacketFault::None)
            << where << " " << e.path();
        EXPECT_EQ(e.path().filename().string(), PacketFileName("HUB", p.Sequence)) << where;
        found[m.box].push_back(p);
      }
    }
    return found;
  };
  for (const char* fault : {"kill", "enospc"}) {
    int points = 0;
    for (int k = 1;; ++k) {
      ASSERT_LT(k, 300);
      const std::string where = std::string(fault) + ":" + std::to_string(k);
      restore();
      axtest::Launch launch;
      launch.dir = hub.path;
      launch.argv = {hub.Program("axleague"), "send"};
      launch.env = {"AXFAULT=" + where};
      const int code = axtest::RunProgram(launch, 60000);
      boxes(where);
      if (code == 0) break;  // no k-th change: the send went through
      ++points;
      ASSERT_EQ(hub.RunQuietly({hub.Program("axleague"), "send"}), 0) << where;
      auto sent = boxes(where);
      for (const auto& m : members) {
        ASSERT_EQ(sent[m.box].size(), 1u) << where << " " << m.box;
        EXPECT_EQ(sent[m.box][0].Payload, northState) << where << " " << m.box;
      }
      const auto afterSend = axtest::Snapshot(s + "/north_out");
      ASSERT_EQ(hub.RunQuietly({hub.Program("axleague"), "send"}), 0) << where;
      EXPECT_EQ(axtest::Snapshot(s + "/north_out"), afterSend) << where << ": the state went out again";
    }
    // The numbers' commit, the packets' writes and renames, the record of
    // what was sent, the log: many changes.
    EXPECT_GE(points, 8) << fault;
  }
}

}  // namespace
