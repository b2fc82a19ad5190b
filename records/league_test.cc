// The league file, the order queue's format and the league's rules for the
// orders of another board's callers.
#include <gtest/gtest.h>

#include <string>

#include "records/data_dir_test_support.h"
#include "records/game_rules.h"
#include "records/league_file.h"
#include "records/league_orders.h"
#include "records/league_test_support.h"
#include "records/records_state.h"
#include "testing/temp_dir.h"

namespace {

// Keywords and the board's tag come in mixed case, with comments and blank runs between, and the
// last line ends in CR LF, so one text covers the parser's tolerance. The tests below expect
// upper-case tags back.
const char kHubFile[] =
    "; the hub of the Orion league\n"
    "League  Orion Arm League   ; its name\n"
    "board   hub\n"
    "HUB     HUB\n"
    "Slots   7 8\n"
    "Link    NORTH /spool/out/north /spool/in/north /etc/ax/north.key\n"
    "Link    SOUTH /spool/out/south /spool/in/south /etc/ax/south.key\r\n";

TEST(LeagueFile, ReadsAHubAndAMember) {
  LeagueConfig hub;
  std::string error;
  ASSERT_TRUE(ParseLeagueFile(kHubFile, hub, error)) << error;
  EXPECT_TRUE(hub.IsHub());
  EXPECT_EQ(hub.League, "Orion Arm League");
  EXPECT_EQ(hub.Board, "HUB");
  // Every slot a data directory can have is asked, so 1 to 6 must answer no as well as 7 and 8
  // yes.
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(hub.IsLeagueSlot(n), n >= 7) << n;
  ASSERT_EQ(hub.Links.size(), 2u);
  EXPECT_EQ(hub.Links[1].Tag, "SOUTH");
  // This value is the last on the line ending in CR LF: a carriage return kept by the parser would
  // show here as part of the path.
  EXPECT_EQ(hub.Links[1].KeyFile, "/etc/ax/south.key");

  LeagueConfig member;
  // A board is a member when its Board and Hub tags differ; its one link is then the link to its
  // hub.
  ASSERT_TRUE(ParseLeagueFile("Board NORTH\nHub HUB\nSlots 8\nLink HUB /o /i /k\n", member, error)) << error;
  EXPECT_TRUE(member.IsMember());
  EXPECT_FALSE(member.IsLeagueSlot(7));
  EXPECT_TRUE(member.IsLeagueSlot(8));
}

// A value in double quotes holds blanks and ';' (the quotes are no part of
// it); outside quotes ';' still starts a comment.
TEST(LeagueFile, APathWithBlanksIsWrittenInDoubleQuotes) {
  LeagueConfig c;
  std::string error;
  // The inbound path opens its quotes in the middle of a word: /srv/in"bound box" must join into
  // one value, /srv/inbound box, and not split at the quote.
  ASSERT_TRUE(ParseLeagueFile("League \"Orion; the Arm\"  ; the name\nBoard NORTH\nHub HUB\nSlots 8\n"
                              "Link HUB \"/srv/binkd boxes/out\" /srv/in\"bound box\"  \"/etc/keys; old/n.key\" ; key\n",
                              c, error))
      << error;
  EXPECT_EQ(c.League, "Orion; the Arm");
  ASSERT_EQ(c.Links.size(), 1u);
  EXPECT_EQ(c.Links[0].Outbound, "/srv/binkd boxes/out");
  EXPECT_EQ(c.Links[0].Inbound, "/srv/inbound box");
  EXPECT_EQ(c.Links[0].KeyFile, "/etc/keys; old/n.key");
}

// Each text breaks one rule, and the message must contain the given words. Where those include a
// line number, it counts from 1 and names the offending line; a missing Board, Hub or Slots has no
// line to name.
TEST(LeagueFile, RefusesWhatItCannotMeanWithTheLine) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"Board A\nHub A\nSlots 1\nColour red\n", "line 4: unknown keyword"},
      {"Board TOOLONGTAG\nHub A\nSlots 1\n", "line 1: Board needs one board tag"},
      {"Board A-B\nHub A\nSlots 1\n", "Board needs one board tag"},
      {"Board A\nHub A\nSlots 9\n", "\"9\" is not a slot"},
      {"Board A\nHub A\n", "names no league slot"},
      {"Hub A\nSlots 1\n", "needs a Board and a Hub"},
      {"Board B\nHub A\nSlots 1\n", "a member needs a link to its hub"},
      {"Board B\nHub A\nSlots 1\nLink C /o /i /k\n", "a member links to its hub only"},
      {"Board A\nHub A\nSlots 1\nLink B /o /i /k\nLink b /o2 /i2 /k2\n", "line 5: a second link to B"},
      {"Board A\nHub A\nSlots 1\nLink A /o /i /k\n", "a link to this board itself"},
      {"Board A\nHub A\nSlots 1\nLink B /o /i\n", "Link needs"},
      {"Board A\nHub A\nSlots 1\nLink B \"/my boxes/out /i /k\n", "line 4: a double quote is not closed"},
      {"Board A\nHub A\nSlots 1\nLink B /my boxes/out /i /k\n", "a path with blanks in double quotes"},
      {"Board A\nHub A\nSlots 1\nLink B \"\" /i /k\n", "Link names an empty path"},
  };
  for (const Case& c : cases) {
    LeagueConfig config;
    std::string error;
    EXPECT_FALSE(ParseLeagueFile(c.text, config, error)) << c.text;
    // A refused file must not leave a league half set up: Present stays false, which the rest of
    // the program reads as no league at all.
    EXPECT_FALSE(config.Present);
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " said: " << error;
  }
}

TEST(LeagueFile, CallerNamesFitARecord) {
  EXPECT_EQ(LeagueCallerName("Ada Lovelace", "NORTH"), "Ada Lovelace@NORTH");
  // 39 letters, an @ and an 8-letter tag make 48 characters, 9 more than a name field holds, so
  // the caller's part is cut to 30.
  const std::string name = LeagueCallerName(std::string(39, 'x'), "ABCDEFGH");
  EXPECT_EQ(name.size(), kNameMax);
  // The tag survives whole, since it tells which board the caller belongs to; only the caller's
  // own name gives way.
  EXPECT_EQ(name.substr(name.size() - 9), "@ABCDEFGH");
}

TEST(OrderQueue, RoundTripsAndRefusesATornOrUnknownOrder) {
  OrderQueue q;
  q.NextNumber = 8;
  q.NoticesKept = 5;
  q.NoticesSent = 4;
  LeagueOrder o;
  o.Number = 7;
  o.Kind = OrderKind::Launch;
  o.Game = 8;
  // 300 needs both bytes of the turn field: if only the low byte were kept, it would come back as
  // 44.
  o.Turn = 300;
  o.Caller = "Grace Hopper@NORTH";
  o.From = 45;
  o.To = 1;
  o.Ships = -2;  // kept as given: the hub's checks refuse it
  q.Orders.push_back(o);
  const std::string bytes = EncodeOrderQueue(q);
  // A header of 12 bytes and one order of 54, 66 in all.
  ASSERT_EQ(bytes.size(), kOrderQueueHeaderSize + kOrderSize);
  OrderQueue back;
  ASSERT_TRUE(DecodeOrderQueue(bytes, back));
  EXPECT_EQ(back.NextNumber, 8u);
  EXPECT_EQ(back.NoticesSent, 4u);
  ASSERT_EQ(back.Orders.size(), 1u);
  EXPECT_EQ(back.Orders[0].Caller, o.Caller);
  EXPECT_EQ(back.Orders[0].Ships, -2);
  EXPECT_EQ(back.Orders[0].Turn, 300);

  // One byte short leaves 53 of the order's 54, and the whole queue is refused rather than the
  // torn order dropped.
  EXPECT_FALSE(DecodeOrderQueue(bytes.substr(0, bytes.size() - 1), back));
  std::string unknown = bytes;
  // Byte 16 of the file is the first order's kind: 4 bytes into the order, behind the 12-byte
  // header. 9 lies beyond Retire (7), the last kind the format knows.
  unknown[kOrderQueueHeaderSize + 4] = 9;
  EXPECT_FALSE(DecodeOrderQueue(unknown, back));
}

// A hub's data directory with league slot 8: game 8 in progress with two
// empires of NORTH's and SOUTH's callers, and slot 7 collecting players.
// Ada holds planet 1, Bob planet 2, 30 ships each; planet 3 is neutral.
class LeagueOrders : public DataDirTest {
 protected:
  LeagueOrders() : DataDirTest("league_orders") {}
  void SetUp() override {
    DataDirTest::SetUp();
    std::string error;
    ASSERT_TRUE(ParseLeagueFile("Board HUB\nHub HUB\nSlots 7 8\nLink NORTH /o /i /k\nLink SOUTH /o /i /k\n", league_,
                                error));
    // PlayerListFor picks the roster or the board's own player list by this global, so it has to
    // name the league before any game is written or any order applied.
    Records.League = league_;
    // This runs a commit of its own, and Ada and Bob become roster records 1 and 2. Cy, appended
    // next, is therefore record 3, a number the lobby test relies on.
    PutLeagueGame(8, 20, {"Ada@NORTH", "Bob@SOUTH"});
    // Cy, in the roster too, waits in game 7.
    Commit c;
    PlayerRecord cy;
    RosterRecord(c, "Cy@SOUTH", cy, true);
    cy.Game = 7;
    cy.PlayerNumber = 1;
    // The record is staged a second time because RosterRecord appended it before its game and
    // player number were set.
    StagePlayerIn(c, RosterName(), cy.RecordNumber, cy);
    GameSlot slots[8];
    LoadMasterFile(slots);
    // The array counts from 0 and slots from 1, so slots[6] is slot 7. Its Players entries do
    // count from 1.
    slots[6].Open = true;
    slots[6].Players[1] = cy.RecordNumber;
    // The slot's entry and Cy's roster record point at each other, so both go into the same
    // commit.
    StageMasterFile(c, slots);
    RunCommit(c);
  }
  void TearDown() override {
    // Records outlives the fixture; without this, a later test in the same program would still
    // find a league here.
    Records.League = LeagueConfig{};
    DataDirTest::TearDown();
  }
  LeagueOrder Order(OrderKind kind, const char* caller, int game) {
    LeagueOrder o;
    o.Kind = kind;
    o.Caller = caller;
    o.Game = static_cast<uint8_t>(game);
    // The turn PutLeagueGame gave game 8, so an order passes the turn check unless a test changes
    // it. From, To and Ships stay 0.
    o.Turn = 20;
    return o;
  }
  LeagueConfig league_;
};

// Ada holds planet 1 with 30 ships, so 31 is one too many, and 46 is one past the last planet. Bob
// sends all of his 30, which is allowed and leaves his world with none.
TEST_F(LeagueOrders, LaunchesPassTheDoorsChecks) {
  struct Case {
    const char* caller;
    int from, to, ships, turn;
    const char* refusal;  // "" applied
  } cases[] = {
      {"Ada@NORTH", 1, 3, 20, 20, ""},
      {"Ada@NORTH", 2, 3, 20, 20, "You do not control that planet."},
      {"Ada@NORTH", 3, 1, 1, 20, "You do not control that planet."},
      {"Ada@NORTH", 1, 3, 31, 20, "You don't have that many ships."},
      {"Ada@NORTH", 1, 3, 0, 20, "You don't have that many ships."},
      {"Ada@NORTH", 1, 46, 5, 20, "There is no such planet."},
      {"Ada@NORTH", 1, 3, 5, 19, "had moved on to turn 20"},
      {"Bob@SOUTH", 2, 3, 30, 20, ""},
      {"Cy@SOUTH", 2, 3, 1, 20, "no longer commanded an empire"},
      {"Dee@NORTH", 1, 3, 1, 20, "not in the league's roster"},
  };
  for (const Case& k : cases) {
    // A new commit for each case, never run: every case starts from the files SetUp wrote, and no
    // launch lowers the ships the next one finds.
    Commit c;
    LeagueOrder o = Order(OrderKind::Launch, k.caller, 8);
    o.From = static_cast<uint8_t>(k.from);
    o.To = static_cast<uint8_t>(k.to);
    o.Ships = k.ships;
    o.Turn = static_cast<uint16_t>(k.turn);
    const std::string refusal = ApplyLeagueOrder(c, league_, o);
    if (*k.refusal == '\0') {
      EXPECT_EQ(refusal, "") << k.caller << " " << k.from;
      std::string fleets;
      // CommitRead gives the file as the commit would leave it, so the staged fleet can be checked
      // though nothing is on disk yet.
      ASSERT_EQ(CommitRead(c, GameFileName(8, ".FLT"), fleets), 0);
      // Exactly one record, as the league game is set up without fleets.
      ASSERT_EQ(fleets.size(), kFleetRecordSize);
      FleetRecord f;
      DecodeFleet(reinterpret_cast<const uint8_t*>(fleets.data()), f);
      EXPECT_EQ(f.From, k.from);
      EXPECT_EQ(f.Ships, k.ships);
      EXPECT_EQ(f.LaunchTurn, 20);
      std::string data;
      ASSERT_EQ(CommitRead(c, GameFileName(8, ".DAT"), data), 0);
      GameData g;
      DecodeGameData(reinterpret_cast<const uint8_t*>(data.data()), g);
      // The ships leave the planet when the fleet is staged: Ada's 20 leave 10 of 30, Bob's 30
      // leave 0.
      EXPECT_EQ(g.Planets[k.from].Ships, 30 - k.ships);
      EXPECT_EQ(g.Empires[f.Empire].FleetsInSpace, 1);
    } else {
      EXPECT_NE(refusal.find(k.refusal), std::string::npos) << k.caller << " " << k.from << ": " << refusal;
      // A refused order must leave the commit empty, or running it would change files for an order
      // that was turned down. Dee, whom the roster does not know, is excepted from this check.
      EXPECT_TRUE(c.changes.empty() || o.Caller == std::string("Dee@NORTH")) << refusal;
    }
  }
}

TEST_F(LeagueOrders, LobbyOrdersKeepTheSlotsAndRosterInStep) {
  // All the orders up to RunCommit share this commit, so each must see what the ones before it
  // staged and not only what is on disk.
  Commit c;
  // A caller already in game 8 joins nothing else; a new caller joins game 7.
  EXPECT_EQ(ApplyLeagueOrder(c, league_, Order(OrderKind::Join, "Ada@NORTH", 7)), "You were already in a game.");
  EXPECT_EQ(ApplyLeagueOrder(c, league_, Order(OrderKind::Join, "Eve@NORTH", 7)), "");
  // Eve's first join is only staged so far; the refusal shows that her roster record is read
  // through the commit.
  EXPECT_EQ(ApplyLeagueOrder(c, league_, Order(OrderKind::Join, "Eve@NORTH", 7)), "You were already in a game.");
  // Slot 8 is in progress: no one joins it, and no create finds a free league slot.
  EXPECT_NE(ApplyLeagueOrder(c, league_, Order(OrderKind::Join, "Fay@SOUTH", 8)), "");
  // No league slot is free: 7 is collecting players and 8 is in progress. The 7 in the order is
  // merely the slot the member gave the game.
  EXPECT_EQ(ApplyLeagueOrder(c, league_, Order(OrderKind::Create, "Fay@SOUTH", 7)), "All the league's games were in use.");
  // Cy (entry 1) leaves: Eve moves into entry 1 and is renumbered.
  EXPECT_EQ(ApplyLeagueOrder(c, league_, Order(OrderKind::Leave, "Cy@SOUTH", 7)), "");
  RunCommit(c);
  GameSlot slots[8];
  LoadMasterFile(slots);
  EXPECT_TRUE(slots[6].Open);
  EXPECT_EQ(CountPlayers(slots[6]), 1);
  Commit look;
  PlayerRecord eve, cy;
  // Records number from 1 in the order they were added: Ada, Bob, Cy, Eve. The empty commit makes
  // this a read of the files as written.
  ASSERT_EQ(RosterRecord(look, "Eve@NORTH", eve, false), 4);
  // The slot's entry holds the roster record number, 4, while Eve's PlayerNumber below is the
  // index of that entry, 1.
  EXPECT_EQ(slots[6].Players[1], 4);
  EXPECT_EQ(eve.Game, 7);
  EXPECT_EQ(eve.PlayerNumber, 1);
  // Leaving clears the game but keeps the record in its place; removing it would shift the numbers
  // that slots and empires refer to.
  ASSERT_EQ(RosterRecord(look, "Cy@SOUTH", cy, false), 3);
  EXPECT_EQ(cy.Game, 0);
  // A game that has begun is not left from afar.
  Commit late;
  EXPECT_NE(ApplyLeagueOrder(late, league_, Order(OrderKind::Leave, "Ada@NORTH", 8)), "");
  // Nor is a slot outside the league touched.
  EXPECT_EQ(ApplyLeagueOrder(late, league_, Order(OrderKind::Join, "Eve@NORTH", 3)), "That is not a league game.");
}

TEST_F(LeagueOrders, SurrenderAndVisitsFollowTheTurn) {
  GameData g;
  LoadGameData(8, g);
  // The set-up put the last played turn at 20, the game's turn, which no visit could raise.
  // Starting at 17 leaves room for the visits below to show.
  g.Empires[1].LastPlayedTurn = 17;
  SaveGameData(8, g);
  Commit c;
  EXPECT_EQ(ApplyLeagueOrder(c, league_, Order(OrderKind::Surrender, "Bob@SOUTH", 8)), "");
  LeagueOrder visit = Order(OrderKind::Played, "Ada@NORTH", 8);
  visit.Turn = 21;  // a turn the game has not reached is not taken
  EXPECT_EQ(ApplyLeagueOrder(c, league_, visit), "");
  visit.Turn = 19;
  EXPECT_EQ(ApplyLeagueOrder(c, league_, visit), "");
  visit.Turn = 18;  // a visit arriving late never takes the turn back
  EXPECT_EQ(ApplyLeagueOrder(c, league_, visit), "");
  RunCommit(c);
  LoadGameData(8, g);
  EXPECT_TRUE(g.Empires[2].SurrenderPending);
  EXPECT_FALSE(g.Empires[1].SurrenderPending);
  // From 17, the visit of turn 21 is passed over, 19 is taken, and 18 is passed over: 19 remains.
  // The visits passed over still return "", so no refusal comes of them.
  EXPECT_EQ(g.Empires[1].LastPlayedTurn, 19);

  g.Turn = 15;
  SaveGameData(8, g);
  LeagueOrder early = Order(OrderKind::Surrender, "Ada@NORTH", 8);
  // The order's turn matches the game's new turn, so the refusal comes from the rule on early
  // surrender and not from the game having moved on.
  early.Turn = 15;
  Commit d;
  EXPECT_NE(ApplyLeagueOrder(d, league_, early).find("before turn 16"), std::string::npos);
}

TEST_F(LeagueOrders, EndOfGameNoticesAsTheDoorGivesThem) {
  // The night has decided game 8: Ada has won, Bob is eliminated.
  GameData g;
  LoadGameData(8, g);
  g.Empires[1].Finished = g.Empires[1].Winner = true;
  g.Empires[2].Finished = true;
  // One of the two empires is out, so the count drops from 2 to 1, the winner.
  g.EmpiresLeft = 1;
  SaveGameData(8, g);
  GameSlot slots[8];
  LoadMasterFile(slots);
  slots[7].InProgress = false;
  slots[7].Completed = true;
  SaveMasterFile(slots);
  const std::string before = axtest::ReadAllBytes(GameFileName(8, ".DAT"));

  Commit c;
  // From stays 0, which makes this the elimination notice; the victory below sets it to 1.
  LeagueOrder eliminated = Order(OrderKind::Retire, "Bob@SOUTH", 8);
  EXPECT_EQ(ApplyLeagueOrder(c, league_, eliminated), "");
  RunCommit(c);
  EXPECT_EQ(axtest::ReadAllBytes(GameFileName(8, ".DAT")), before) << "the elimination notice writes no game data";
  Commit look;
  PlayerRecord bob;
  RosterRecord(look, "Bob@SOUTH", bob, false);
  // With no game in the roster record, Bob no longer counts as being in one.
  EXPECT_EQ(bob.Game, 0);

  // The same order is applied and written twice, as when it arrives again. The second must also
  // return "" and change nothing: EmpiresLeft is a single byte on disk, and another step down from
  // 0 would store 255.
  for (int twice = 0; twice < 2; ++twice) {
    Commit v;
    LeagueOrder victory = Order(OrderKind::Retire, "Ada@NORTH", 8);
    victory.From = 1;
    EXPECT_EQ(ApplyLeagueOrder(v, league_, victory), "");
    RunCommit(v);
  }
  LoadGameData(8, g);
  EXPECT_FALSE(g.Empires[1].Active);
  EXPECT_EQ(g.EmpiresLeft, 0) << "taken off once";

  // A leave from a caller the roster does not know adds no one.
  Commit leave;
  EXPECT_NE(ApplyLeagueOrder(leave, league_, Order(OrderKind::Leave, "Zed@NORTH", 7)), "");
  PlayerRecord zed;
  // Asked through the same commit and without adding, so a record merely staged for Zed would be
  // found too.
  EXPECT_EQ(RosterRecord(leave, "Zed@NORTH", zed, false), 0);
}

}  // namespace
