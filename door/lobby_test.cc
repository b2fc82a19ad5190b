// The lobby's record changes, driven in-process: each "visit" sets the
// caller's name, identifies the caller from the files (as a door start-up
// does) and runs one lobby action; the files are then checked byte by byte.
#include "door/lobby.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/league_play.h"
#include "door/game_test_support.h"
#include "door/main_menu.h"
#include "kit/kit_state.h"
#include "records/game_records.h"
#include "records/data_dir_test_support.h"
#include "records/league_orders.h"
#include "records/records_state.h"
#include "testing/temp_dir.h"

namespace {

using axtest::FileBytes;

class LobbyTest : public DataDirTest {
 protected:
  LobbyTest() : DataDirTest("lobby") {}
  void SetUp() override {
    DataDirTest::SetUp();
    Door = DoorState{};  // as at a door's start
  }

  // One door start-up for the caller: master image and caller record.
  void Visit(const std::string& name) {
    Kit.session.UserName = name;
    IdentifyCaller();
  }

  std::vector<uint8_t> Master() { return FileBytes(dir_ + "/AXGAMES.DAT"); }

  PlayerRecord Player(uint16_t r) {
    std::vector<uint8_t> all = FileBytes(dir_ + "/AXPLAYER.LST");
    PlayerRecord p;
    EXPECT_GE(all.size(), r * kPlayerRecordSize);
    if (all.size() >= r * kPlayerRecordSize) DecodePlayer(&all[(r - 1) * kPlayerRecordSize], p);
    return p;
  }

  void WriteSlots(const GameSlot slots[8]) {
    uint8_t buf[kMasterFileSize];
    EncodeSlots(slots, buf);
    std::ofstream(dir_ + "/AXGAMES.DAT", std::ios::binary)
        .write(reinterpret_cast<char*>(buf), sizeof buf);
  }

  GameSlot Slot(int n) {
    GameSlot slots[8];
    std::vector<uint8_t> m = Master();
    EXPECT_EQ(m.size(), kMasterFileSize);
    if (m.size() == kMasterFileSize) DecodeSlots(m.data(), slots);
    return slots[n - 1];
  }
};

TEST_F(LobbyTest, CreateWritesSlotAndRecordOnlyWhenAGameStarts) {
  Visit("Ann");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/AXGAMES.DAT"));
  EXPECT_TRUE(Door.NoneOpen);
  EXPECT_EQ(Door.UsedSlots, 0);

  // Slots 1 and 2 finished, 3 free: the new game is game 3.
  GameSlot slots[8];
  slots[0].Completed = slots[1].Completed = true;
  WriteSlots(slots);
  Visit("Ann");
  EXPECT_EQ(Door.UsedSlots, 2);
  ASSERT_EQ(CreateGame(), 3);
  EXPECT_EQ(Door.SelectedGame, 3);
  EXPECT_EQ(Door.UsedSlots, 3);
  EXPECT_FALSE(Door.NoneOpen);

  std::vector<uint8_t> m = Master();
  ASSERT_EQ(m.size(), kMasterFileSize);
  std::vector<uint8_t> expect(kSlotSize, 0);
  expect[2] = 1;   // Open
  expect[13] = 1;  // Players entry 1 = record 1
  EXPECT_EQ(std::vector<uint8_t>(m.begin() + 66, m.begin() + 99), expect);
  EXPECT_EQ(m[1], 1);  // slot 1 still completed
  PlayerRecord ann = Player(1);
  EXPECT_EQ(ann.Name, "Ann");
  EXPECT_EQ(ann.Game, 3);
  EXPECT_EQ(ann.PlayerNumber, 1);
}

TEST_F(LobbyTest, NinthJoinFillsTheGameAndATenthIsRefused) {
  Visit("P1");
  ASSERT_EQ(CreateGame(), 1);
  for (int i = 2; i <= 10; ++i) {
    Visit("P" + std::to_string(i));
    int entry = JoinGame(1);
    if (i <= 9) {
      ASSERT_EQ(entry, i);
      EXPECT_EQ(Slot(1).Full, i == 9) << "after join " << i;
      EXPECT_EQ(Player(static_cast<uint16_t>(i)).Game, 1);
      EXPECT_EQ(Player(static_cast<uint16_t>(i)).PlayerNumber, i);
    } else {
      EXPECT_EQ(entry, 0);
      EXPECT_EQ(Door.CurrentPlayer.Game, 0);
    }
  }
  GameSlot s = Slot(1);
  EXPECT_EQ(CountPlayers(s), 9);
  EXPECT_EQ(s.Players[10], 0);
  EXPECT_EQ(Player(10).Game, 0);

  // Any leave makes room for a ninth player again.
  Visit("P4");
  LeaveOpenGame(1);
  EXPECT_FALSE(Slot(1).Full);
  Visit("P10");
  EXPECT_EQ(JoinGame(1), 9);
  EXPECT_TRUE(Slot(1).Full);
}

TEST_F(LobbyTest, LeaveMovesTheLastPlayerAndRenumbersItsRecord) {
  Visit("P1");
  CreateGame();
  for (int i = 2; i <= 5; ++i) {
    Visit("P" + std::to_string(i));
    JoinGame(1);
  }
  // The daily event has counted the players and marked the game ready.
  GameSlot slots[8];
  DecodeSlots(Master().data(), slots);
  slots[0].Ready = true;
  WriteSlots(slots);

  Visit("P2");  // leaves 5 players: P5 moves into entry 2, Ready stays
  LeaveOpenGame(1);
  GameSlot s = Slot(1);
  EXPECT_TRUE(s.Ready);
  EXPECT_TRUE(s.Open);
  uint16_t afterFirst[11] = {0, 1, 5, 3, 4, 0, 0, 0, 0, 0, 0};
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(s.Players[i], afterFirst[i]) << "entry " << i;
  EXPECT_EQ(Player(2).Game, 0);
  EXPECT_EQ(Player(2).PlayerNumber, 0);
  EXPECT_EQ(Player(5).Game, 1);
  EXPECT_EQ(Player(5).PlayerNumber, 2);

  // The moved player's own leave takes out its own entry, not entry 5.
  Visit("P5");
  EXPECT_EQ(Door.CurrentPlayer.PlayerNumber, 2);
  LeaveOpenGame(1);  // from 4 players: Ready goes
  s = Slot(1);
  EXPECT_FALSE(s.Ready);
  uint16_t afterSecond[11] = {0, 1, 4, 3, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(s.Players[i], afterSecond[i]) << "entry " << i;
  EXPECT_EQ(Player(4).PlayerNumber, 2);
  EXPECT_EQ(Player(5).Game, 0);

  // The last player leaving in turn frees the slot, which is then the
  // first one a new game takes.
  for (const char* name : {"P4", "P3", "P1"}) {
    Visit(name);
    LeaveOpenGame(1);
  }
  s = Slot(1);
  EXPECT_TRUE(SlotFree(s));
  EXPECT_EQ(CountPlayers(s), 0);
  for (uint16_t r = 1; r <= 5; ++r) EXPECT_EQ(Player(r).Game, 0) << "record " << r;
  Visit("P3");
  EXPECT_EQ(CreateGame(), 1);
}

TEST_F(LobbyTest, RecordOfAFinishedGameCountsAsNoGameUntilRewritten) {
  Visit("Bob");
  CreateGame();  // game 1
  GameSlot slots[8];
  DecodeSlots(Master().data(), slots);
  slots[0] = GameSlot{};
  slots[0].Completed = true;
  WriteSlots(slots);

  Visit("Bob");
  EXPECT_EQ(Door.CurrentPlayer.Game, 0);
  EXPECT_EQ(Player(1).Game, 1);  // on disk until the next write
  EXPECT_EQ(CreateGame(), 2);
  EXPECT_EQ(Player(1).Game, 2);
  EXPECT_EQ(Player(1).PlayerNumber, 1);
}

// Each lobby action reads the caller's record as it is now, not as the run
// first found it, and checks again what the action depends on.
TEST_F(LobbyTest, ActionsAreRefusedWhenTheFilesNoLongerAllowThem) {
  Visit("Host");
  CreateGame();  // game 1, record 1
  Visit("Twin");  // record 2, in no game when this run started ...
  GameSlot stale[8];
  std::copy(Door.DoorSlots, Door.DoorSlots + 8, stale);
  PlayerRecord twin = Door.CurrentPlayer;
  ASSERT_EQ(JoinGame(1), 2);  // ... joins game 1 in another run meanwhile

  // The first run's image still shows the caller in no game.
  std::copy(stale, stale + 8, Door.DoorSlots);
  Door.CurrentPlayer = twin;
  std::vector<uint8_t> before = Master();
  EXPECT_EQ(CreateGame(), 0);
  EXPECT_EQ(Master(), before);
  EXPECT_EQ(Door.CurrentPlayer.Game, 1);  // the run now knows where the caller is
  EXPECT_EQ(Door.CurrentPlayer.PlayerNumber, 2);
  Door.CurrentPlayer = twin;
  EXPECT_EQ(JoinGame(1), 0);
  EXPECT_EQ(Master(), before);
  EXPECT_EQ(Player(2).PlayerNumber, 2);

  // A game whose players have all left is no longer there to be joined.
  Visit("Host");
  ASSERT_TRUE(LeaveOpenGame(1));
  Visit("Twin");
  GameSlot joinedImage[8];
  std::copy(Door.DoorSlots, Door.DoorSlots + 8, joinedImage);
  ASSERT_TRUE(LeaveOpenGame(1));
  ASSERT_TRUE(SlotFree(Slot(1)));
  Visit("Late");
  std::copy(joinedImage, joinedImage + 8, Door.DoorSlots);  // drawn while it was open
  before = Master();
  EXPECT_EQ(JoinGame(1), 0);
  EXPECT_EQ(Master(), before);
  EXPECT_EQ(Player(3).Game, 0);
}

}  // namespace

namespace {

// Two nodes: each lobby change works on the master file as it is when the
// change is made, not on the copy read when that caller's run began.
TEST_F(LobbyTest, ChangesKeepWhatOtherNodesWroteMeanwhile) {
  Visit("Host");
  CreateGame();  // game 1, record 1
  Visit("Early");  // record 2, starts its run now ...
  GameSlot earlySlots[8];
  std::copy(Door.DoorSlots, Door.DoorSlots + 8, earlySlots);
  PlayerRecord early = Door.CurrentPlayer;

  Visit("Late");  // ... record 3 joins on another node first
  ASSERT_EQ(JoinGame(1), 2);

  std::copy(earlySlots, earlySlots + 8, Door.DoorSlots);
  Door.CurrentPlayer = early;
  ASSERT_EQ(JoinGame(1), 3);
  GameSlot s = Slot(1);
  EXPECT_EQ(s.Players[1], 1);
  EXPECT_EQ(s.Players[2], 3);
  EXPECT_EQ(s.Players[3], 2);
  EXPECT_EQ(CountPlayers(Door.DoorSlots[0]), 3);  // the image follows the file

  // The daily event starts the game while a player looks at the leave
  // question: the leave no longer applies and changes nothing.
  Visit("Late");
  GameSlot slots[8];
  DecodeSlots(Master().data(), slots);
  slots[0].Open = false;
  slots[0].InProgress = true;
  WriteSlots(slots);
  std::vector<uint8_t> before = Master();
  EXPECT_FALSE(LeaveOpenGame(1));
  EXPECT_EQ(Master(), before);
  EXPECT_EQ(Player(3).Game, 1);
  EXPECT_EQ(Player(3).PlayerNumber, 2);
}

}  // namespace

// A board of a league: its league slots keep their players in the league's
// roster under league names, a member queues each change for the hub in
// the same commit, and the board's own slots go on as before.
class LeagueLobbyTest : public LobbyTest {
 protected:
  void TearDown() override {
    Records.League = LeagueConfig{};
    LobbyTest::TearDown();
  }
  void Board(const std::string& tag) {
    std::ofstream(dir_ + "/AXLEAGUE.CFG") << "Board " << tag << "\nHub HUB\nSlots 2 5\nLink "
                                          << (tag == "HUB" ? "NORTH" : "HUB") << " /o /i /k\n";
    std::string error;
    ASSERT_TRUE(LoadLeague(error)) << error;
  }
  void LeagueVisit(const std::string& name) {
    Visit(name);
    IdentifyLeagueCaller();
  }
  PlayerRecord Rostered(const std::string& name) {
    Commit look;
    PlayerRecord p;
    EXPECT_NE(RosterRecord(look, name, p, false), 0) << name;
    return p;
  }
  std::vector<LeagueOrder> Queue() {
    Commit look;
    OrderQueue q;
    EXPECT_TRUE(ReadOrderQueue(look, q));
    return q.Orders;
  }
};

TEST_F(LeagueLobbyTest, AMembersLeagueGamesAreKeptInTheRosterAndQueuedForTheHub) {
  Board("NORTH");
  LeagueVisit("Ann");
  ASSERT_EQ(CreateGame(), 2) << "a league slot first";
  EXPECT_EQ(Player(1).Game, 0) << "the board's own record stays free";
  EXPECT_EQ(Rostered("Ann@NORTH").Game, 2);
  EXPECT_EQ(Slot(2).Players[1], Rostered("Ann@NORTH").RecordNumber);

  LeagueVisit("Bob");
  ASSERT_EQ(JoinGame(2), 2);
  EXPECT_EQ(Rostered("Bob@NORTH").PlayerNumber, 2);
  EXPECT_EQ(CreateGame(), 0) << "Bob is in a game";

  // The league's next free slot is 5; then the board's own slot 1.
  LeagueVisit("Cy");
  ASSERT_EQ(CreateGame(), 5);
  LeagueVisit("Dee");
  ASSERT_EQ(CreateGame(), 1);
  EXPECT_EQ(Player(4).Game, 1);
  EXPECT_EQ(Slot(1).Players[1], 4) << "a player-list record number";

  // Ann, back another day, is known by her roster record, and leaves.
  LeagueVisit("Ann");
  EXPECT_EQ(Door.CurrentPlayer.Game, 2);
  ASSERT_TRUE(LeaveOpenGame(2));
  EXPECT_EQ(Rostered("Ann@NORTH").Game, 0);
  EXPECT_EQ(Slot(2).Players[1], Rostered("Bob@NORTH").RecordNumber);
  EXPECT_EQ(Rostered("Bob@NORTH").PlayerNumber, 1);

  const std::vector<LeagueOrder> q = Queue();
  ASSERT_EQ(q.size(), 4u) << "no order for the board's own game";
  const OrderKind kinds[] = {OrderKind::Create, OrderKind::Join, OrderKind::Create, OrderKind::Leave};
  const char* callers[] = {"Ann@NORTH", "Bob@NORTH", "Cy@NORTH", "Ann@NORTH"};
  for (size_t i = 0; i < q.size(); ++i) {
    EXPECT_EQ(q[i].Number, i + 1);
    EXPECT_EQ(q[i].Kind, kinds[i]) << i;
    EXPECT_EQ(q[i].Caller, callers[i]) << i;
  }
}

TEST_F(LeagueLobbyTest, TheHubKeepsItsCallersInTheRosterAndQueuesNothing) {
  Board("HUB");
  LeagueVisit("Ann");
  ASSERT_EQ(CreateGame(), 2);
  EXPECT_EQ(Rostered("Ann@HUB").Game, 2);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/AXLEAGUE.ORD"));
}
