// The league's payloads and how the hub and a member apply them: a member's
// replica becomes the hub's files byte for byte, its unacknowledged orders
// are applied again, orders are applied once whatever arrives twice, and a
// payload that does not parse changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "league/league_sync.h"
#include "records/game_rules.h"
#include "records/league_file.h"
#include "records/league_test_support.h"
#include "records/records_state.h"
#include "testing/temp_dir.h"

namespace {

// Two boards' data directories in one process: the tests switch the data
// directory (and the league file the records read) from one to the other.
class LeagueSync : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ParseLeagueFile("Board HUB\nHub HUB\nSlots 8\nLink NORTH /o /i /k\n", hub_, error));
    ASSERT_TRUE(ParseLeagueFile("Board NORTH\nHub HUB\nSlots 8\nLink HUB /o /i /k\n", north_, error));
    At(hub_);
    // The hub: league game 8 in progress (Ann@HUB and Bob@NORTH), its own game 1 open.
    PutLeagueGame(8, 17, {"Ann@HUB", "Bob@NORTH"});
    GameSlot slots[8];
    LoadMasterFile(slots);
    slots[0].Open = true;
    slots[0].Players[1] = 1;
    SaveMasterFile(slots);
    ASSERT_TRUE(axtest::WriteAllBytes(hub_dir_.path() + "/AXGAME8.LOG", "--- 1\r\n\x01" "A turn log\r\n"));
    // The member: a game of its own in slot 1, nothing of the league's yet.
    At(north_);
    GameSlot own[8];
    own[0].InProgress = true;
    own[0].Players[1] = 1;
    SaveMasterFile(own, kModeWriteDenyAll, 1);
  }
  void TearDown() override {
    Records.League = LeagueConfig{};
    SetDataDirectory("");
  }

  void At(const LeagueConfig& board) {
    Records.League = board;
    SetDataDirectory((&board == &hub_ ? hub_dir_.path() : north_dir_.path()) + "/");
  }
  std::string HubFile(const std::string& name) { return axtest::ReadAllBytes(hub_dir_.path() + "/" + name); }
  std::string NorthFile(const std::string& name) { return axtest::ReadAllBytes(north_dir_.path() + "/" + name); }

  // The hub's state for NORTH, applied on NORTH.
  void DeliverState() {
    At(hub_);
    const std::string state = HubState(hub_, "NORTH");
    At(north_);
    Commit c;
    ASSERT_EQ(ApplyHubState(c, north_, state), "");
    RunCommit(c);
  }
  // NORTH's order packet, applied on the hub; false when NORTH had none.
  bool DeliverOrders() {
    At(north_);
    Commit marks;
    const std::string payload = MemberOrders(marks);
    if (payload.empty()) return false;
    RunCommit(marks);
    At(hub_);
    Commit c;
    EXPECT_EQ(ApplyMemberOrders(c, hub_, "NORTH", payload), "");
    RunCommit(c);
    return true;
  }
  // Bob, on NORTH, launches as the door does: to the replica and the queue.
  void BobLaunches(int ships, uint16_t turn) {
    At(north_);
    LeagueOrder o;
    o.Kind = OrderKind::Launch;
    o.Game = 8;
    o.Turn = turn;
    o.Caller = "Bob@NORTH";
    o.From = 2;
    o.To = 1;
    o.Ships = ships;
    Commit c;
    ASSERT_EQ(ApplyLeagueOrder(c, north_, o), "");
    QueueOrder(c, o);
    RunCommit(c);
  }
  GameData Game(const std::string& bytes) {
    GameData g;
    EXPECT_EQ(bytes.size(), kGameDataSize);
    if (bytes.size() == kGameDataSize) DecodeGameData(reinterpret_cast<const uint8_t*>(bytes.data()), g);
    return g;
  }

  axtest::TempDir hub_dir_{"league_hub"}, north_dir_{"league_north"};
  LeagueConfig hub_, north_;
};

TEST_F(LeagueSync, TheReplicaBecomesTheHubsFilesAndKeepsTheBoardsOwnSlots) {
  DeliverState();
  for (const char* name : {"AXLEAGUE.LST", "AXGAME8.DAT", "AXGAME8.LOG"}) EXPECT_EQ(NorthFile(name), HubFile(name)) << name;
  EXPECT_EQ(NorthFile("AXGAME8.FLT"), "");
  GameSlot slots[8];
  LoadMasterFile(slots);
  EXPECT_TRUE(slots[0].InProgress) << "the member's own game 1";
  EXPECT_TRUE(slots[7].InProgress);
  EXPECT_EQ(slots[7].Players[2], 2);

  // A file the hub no longer has goes from the replica too.
  At(hub_);
  EraseFile(GameFileName(8, ".LOG"));
  DeliverState();
  EXPECT_FALSE(FileExists(GameFileName(8, ".LOG")));
}

TEST_F(LeagueSync, OrdersAreAppliedOnceAndReappliedUntilAcknowledged) {
  DeliverState();
  BobLaunches(10, 17);
  EXPECT_EQ(Game(NorthFile("AXGAME8.DAT")).Planets[2].Ships, 20) << "the caller sees the launch at once";

  // The hub's state arrives before the orders reached it: the launch is applied again.
  DeliverState();
  EXPECT_EQ(Game(NorthFile("AXGAME8.DAT")).Planets[2].Ships, 20);
  EXPECT_EQ(NorthFile("AXGAME8.FLT").size(), kFleetRecordSize);

  // The orders arrive twice (a duplicated packet): one launch.
  ASSERT_TRUE(DeliverOrders());
  At(north_);
  Commit c;
  OrderQueue q;
  ASSERT_TRUE(ReadOrderQueue(c, q));
  At(hub_);
  Commit again;
  OrderPayload p;
  p.Orders = q.Orders;
  ASSERT_EQ(ApplyMemberOrders(again, hub_, "NORTH", EncodeOrderPayload(p)), "");
  RunCommit(again);
  EXPECT_EQ(Game(HubFile("AXGAME8.DAT")).Planets[2].Ships, 20);
  EXPECT_EQ(HubFile("AXGAME8.FLT").size(), kFleetRecordSize);

  // Acknowledged: the queue empties and the replica is the hub's, byte for byte.
  DeliverState();
  At(north_);
  Commit look;
  ASSERT_TRUE(ReadOrderQueue(look, q));
  EXPECT_TRUE(q.Orders.empty());
  for (const char* name : {"AXLEAGUE.LST", "AXGAME8.DAT", "AXGAME8.FLT", "AXGAME8.LOG"})
    EXPECT_EQ(NorthFile(name), HubFile(name)) << name;
}

TEST_F(LeagueSync, OrdersGoOutUntilAcknowledged) {
  DeliverState();
  BobLaunches(5, 17);
  At(north_);
  Commit marks;
  ASSERT_FALSE(MemberOrders(marks).empty());
  RunCommit(marks);  // sent, and lost on the way
  EXPECT_TRUE(DeliverOrders()) << "the next run sends them again";
  EXPECT_EQ(Game(HubFile("AXGAME8.DAT")).Planets[2].Ships, 25);
  EXPECT_TRUE(DeliverOrders()) << "still not acknowledged";
  EXPECT_EQ(Game(HubFile("AXGAME8.DAT")).Planets[2].Ships, 25) << "applied once";
  DeliverState();
  EXPECT_FALSE(DeliverOrders());
}

// A member put back from a backup numbers its orders from 1 again: the
// hub's state says it has applied more, and the member's next orders are
// numbered above them, so that the hub does not pass them over as applied.
TEST_F(LeagueSync, AMemberWhoseOrderNumbersAreBehindTheHubsNumbersOnAboveThem) {
  DeliverState();
  BobLaunches(5, 17);
  ASSERT_TRUE(DeliverOrders());
  DeliverState();
  At(north_);
  {
    Commit c;
    StageOrderQueue(c, OrderQueue{});  // last week's queue
    RunCommit(c);
  }
  DeliverState();
  Commit look;
  OrderQueue q;
  ASSERT_TRUE(ReadOrderQueue(look, q));
  EXPECT_EQ(q.NextNumber, 2u);
  BobLaunches(4, 17);
  ASSERT_TRUE(DeliverOrders());
  EXPECT_EQ(Game(HubFile("AXGAME8.DAT")).Planets[2].Ships, 21) << "both launches, each once";
  EXPECT_NE(NorthFile("AXLEAGUE.LOG").find("orders are numbered from 2 on"), std::string::npos);
}

TEST_F(LeagueSync, ARefusedOrderComesBackAsANoticeOnce) {
  DeliverState();
  BobLaunches(10, 17);
  // The night passes before the orders arrive: the launch was for turn 17.
  At(hub_);
  GameData g = Game(HubFile("AXGAME8.DAT"));
  g.Turn = 18;
  SaveGameData(8, g);
  ASSERT_TRUE(DeliverOrders());
  EXPECT_EQ(HubFile("AXGAME8.FLT"), "");
  DeliverState();
  DeliverState();  // the notice is carried again until NORTH says it has it
  At(north_);
  Commit c;
  std::vector<Notice> notices;
  ASSERT_TRUE(ReadNotices(c, notices));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].Caller, "Bob@NORTH");
  EXPECT_NE(notices[0].Text.find("moved on to turn 18"), std::string::npos) << notices[0].Text;
  // NORTH tells the hub it has the notice, and the hub lets it go.
  ASSERT_TRUE(DeliverOrders());
  At(hub_);
  Commit h;
  ASSERT_TRUE(ReadNotices(h, notices));
  EXPECT_TRUE(notices.empty());
}

TEST_F(LeagueSync, ALaunchWhileTheEmpiresSurrenderIsPendingIsRefusedWithANotice) {
  OrderPayload p;
  for (OrderKind kind : {OrderKind::Surrender, OrderKind::Launch}) {
    LeagueOrder o;
    o.Number = static_cast<uint32_t>(p.Orders.size() + 1);
    o.Kind = kind;
    o.Game = 8;
    o.Turn = 17;
    o.Caller = "Bob@NORTH";
    o.From = 2;
    o.To = 1;
    o.Ships = 10;
    p.Orders.push_back(o);
  }
  At(hub_);
  Commit c;
  ASSERT_EQ(ApplyMemberOrders(c, hub_, "NORTH", EncodeOrderPayload(p)), "");
  RunCommit(c);
  const GameData g = Game(HubFile("AXGAME8.DAT"));
  EXPECT_TRUE(g.Empires[2].SurrenderPending);
  EXPECT_EQ(g.Planets[2].Ships, 30);
  EXPECT_EQ(g.FleetCount, 0);
  EXPECT_FALSE(FileExists(GameFileName(8, ".FLT")));
  const std::string told = "Your ships in game 8 no longer responded to your controls: you were powerless.";
  Commit look;
  std::vector<Notice> notices;
  ASSERT_TRUE(ReadNotices(look, notices));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].Number, 2u);
  EXPECT_EQ(notices[0].Caller, "Bob@NORTH");
  EXPECT_EQ(notices[0].Text, told);
  const std::string log = HubFile("AXLEAGUE.LOG");
  EXPECT_NE(log.find("NORTH: order 1 (surrender, game 8) of Bob@NORTH applied."), std::string::npos) << log;
  EXPECT_NE(log.find("NORTH: order 2 (launch, game 8, 10 ships from 2 to 1) of Bob@NORTH refused: " + told),
            std::string::npos)
      << log;
}

TEST_F(LeagueSync, AnOrderForAnotherBoardsCallerIsRefused) {
  OrderPayload p;
  LeagueOrder o;
  o.Number = 1;
  o.Kind = OrderKind::Surrender;
  o.Game = 8;
  o.Turn = 17;
  o.Caller = "Ann@HUB";
  p.Orders.push_back(o);
  At(hub_);
  Commit c;
  ASSERT_EQ(ApplyMemberOrders(c, hub_, "NORTH", EncodeOrderPayload(p)), "");
  RunCommit(c);
  EXPECT_FALSE(Game(HubFile("AXGAME8.DAT")).Empires[1].SurrenderPending);
}

TEST_F(LeagueSync, APayloadCutAnywhereDoesNotParse) {
  At(hub_);
  const std::string state = HubState(hub_, "NORTH");
  StatePayload s;
  ASSERT_TRUE(DecodeStatePayload(state, s));
  for (size_t n = 0; n < state.size(); ++n) EXPECT_FALSE(DecodeStatePayload(state.substr(0, n), s)) << n;
  EXPECT_FALSE(DecodeStatePayload(state + "x", s));

  OrderPayload p;
  p.Orders.resize(2);
  p.Orders[0].Kind = p.Orders[1].Kind = OrderKind::Played;
  const std::string orders = EncodeOrderPayload(p);
  OrderPayload back;
  ASSERT_TRUE(DecodeOrderPayload(orders, back));
  for (size_t n = 0; n < orders.size(); ++n) EXPECT_FALSE(DecodeOrderPayload(orders.substr(0, n), back)) << n;

  At(north_);
  Commit c;
  EXPECT_EQ(ApplyHubState(c, north_, state.substr(0, 100)), "its payload does not parse");
  EXPECT_TRUE(c.changes.empty());
}

}  // namespace
