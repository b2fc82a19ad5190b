// The robot admirals' records and rules: their list and fill settings,
// their numbers and mark, their joins and removals by the rule book, their
// orders through the launch rules, the night's fill.
#include "records/robots.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/runtime.h"
#include "records/byte_coding.h"
#include "records/data_dir_test_support.h"
#include "records/game_view.h"
#include "records/league_file.h"
#include "testing/temp_dir.h"

namespace {

class RobotsTest : public DataDirTest {
 protected:
  RobotsTest() : DataDirTest("robots") {}
  void TearDown() override {
    Records.League = LeagueConfig{};
    DataDirTest::TearDown();
  }

  std::string Bytes(const std::string& name) const { return axtest::ReadAllBytes(dir_ + "/" + name); }

  // Caller `name` in the player list, tied to entry `entry` of game n.
  uint16_t AddCaller(GameSlot slots[kGameSlots], const std::string& name, int game, int entry) {
    Commit c;
    PlayerRecord p;
    p.Name = name;
    p.RecordNumber = static_cast<uint16_t>(Bytes("AXPlayer.Lst").size() / kPlayerRecordSize + 1);
    p.Game = static_cast<uint8_t>(game);
    p.PlayerNumber = static_cast<uint8_t>(entry);
    slots[game - 1].Players[entry] = p.RecordNumber;
    StagePlayer(c, p.RecordNumber, p);
    StageMasterFile(c, slots);
    RunCommit(c);
    return p.RecordNumber;
  }

  Refusal Add(GameSlot slots[kGameSlots], int game, RobotLevel level, const std::string& name, RobotRecord* r = nullptr) {
    Commit c;
    RobotRecord added;
    const Refusal refused = AddRobot(c, slots, game, level, name, added);
    if (refused == Refusal::kNone) RunCommit(c);
    if (r != nullptr) *r = added;
    return refused;
  }

  std::vector<RobotRecord> Robots() {
    std::vector<RobotRecord> robots;
    EXPECT_EQ(ReadRobotList(Commit{}, robots), 0);
    return robots;
  }

  PlayerRecord Player(uint16_t r) {
    PlayerRecord p;
    EXPECT_EQ(ReadPlayerIn(Commit{}, ListHolding(PlayerListName(), r), r, p), 0);
    return p;
  }
};

// A game in progress at turn 20: empire 1 a caller (record 1), empires 2
// to 4 robots (records 1 to 3 of the robots' list), each holding worlds in
// a row of the grid.
GameData RunningGame() {
  GameData g;
  g.Turn = 20;
  g.EndTurn = 1;
  g.Reserved1173 = 1;
  g.PlayerCount = g.EmpiresLeft = 4;
  g.Empires[0].Name = "Null";
  for (int p = 1; p <= kPlanetCount; ++p) {
    PlanetRecord& planet = g.Planets[p];
    planet.Row = static_cast<uint8_t>((p - 1) / 5 * 2 + 1);
    planet.Column = static_cast<uint8_t>((p - 1) % 5 * 4 + 1);
    g.Grid[planet.Row][planet.Column] = static_cast<uint8_t>(p);
    planet.Owner = p <= 8 ? static_cast<uint8_t>((p - 1) % 4 + 1) : 0;
    planet.Production = p <= 8 ? 10 : 3;
    planet.Ships = p <= 8 ? 120 + 10 * p : 8;
    planet.ReportedShips = planet.Ships - 5;
  }
  for (int e = 1; e <= 4; ++e) {
    EmpireRecord& empire = g.Empires[e];
    empire.Name = e == 1 ? "Ann" : RobotName("Bot " + std::to_string(e));
    empire.PlayerRecordNumber = e == 1 ? 1 : RobotNumber(static_cast<size_t>(e - 1));
    empire.Active = true;
    empire.PlanetCount = 2;
    empire.LastPlayedTurn = 19;
  }
  g.Empires[0].PlanetCount = kPlanetCount - 8;
  return g;
}

// Writes game 1 in progress as RunningGame has it, with its players'
// records (the robots' of the levels given).
void WriteRunningGame(GameSlot slots[kGameSlots], const GameData& g, const std::vector<RobotLevel>& levels) {
  Commit c;
  slots[0] = GameSlot{};
  slots[0].InProgress = true;
  std::vector<RobotRecord> robots;
  for (int e = 1; e <= 4; ++e) {
    slots[0].Players[e] = g.Empires[e].PlayerRecordNumber;
    PlayerRecord p;
    p.Name = g.Empires[e].Name;
    p.RecordNumber = g.Empires[e].PlayerRecordNumber;
    p.Game = 1;
    p.PlayerNumber = static_cast<uint8_t>(e);
    if (e == 1) {
      StagePlayer(c, 1, p);
    } else {
      robots.push_back({p, levels[static_cast<size_t>(e - 2)]});
    }
  }
  CommitWrite(c, RobotListName(), EncodeRobotList(robots));
  StageMasterFile(c, slots);
  StageGameData(c, 1, g);
  RunCommit(c);
}

TEST(RobotRecords, TheListAndTheSettingsRoundTripAndRefuseWhatIsNoneOfThem) {
  std::vector<RobotRecord> robots(3);
  for (size_t i = 0; i < robots.size(); ++i) {
    robots[i].Player.Name = RobotName("R" + std::to_string(i));
    robots[i].Player.RecordNumber = RobotNumber(i + 1);
    robots[i].Player.Game = static_cast<uint8_t>(i);
    robots[i].Player.PlayerNumber = static_cast<uint8_t>(i + 2);
    robots[i].Level = static_cast<RobotLevel>(i + 1);
  }
  const std::string bytes = EncodeRobotList(robots);
  ASSERT_EQ(bytes.size(), 3 * kRobotRecordSize);
  // The first 44 bytes of a record are a player record of the robot's number.
  PlayerRecord p;
  DecodePlayer(BytesAt(bytes, kRobotRecordSize), p);
  EXPECT_EQ(p.Name, "R1 (robot)");
  EXPECT_EQ(p.RecordNumber, kFirstRobotNumber + 1);
  EXPECT_EQ(bytes[kRobotRecordSize + kRobotLevelOffset], 2);
  std::vector<RobotRecord> back;
  ASSERT_TRUE(DecodeRobotList(bytes, back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].Player.Name, "R2 (robot)");
  EXPECT_EQ(back[2].Level, RobotLevel::kHard);
  EXPECT_EQ(EncodeRobotList(back), bytes);

  const struct {
    const char* what;
    std::function<void(std::string&)> spoil;
  } rows[] = {
      {"a torn record", [](std::string& b) { b.pop_back(); }},
      {"a level 0", [](std::string& b) { b[kRobotLevelOffset] = 0; }},
      {"a level 4", [](std::string& b) { b[kRobotLevelOffset] = 4; }},
      {"a number not its place's", [](std::string& b) { b[kPlayerRecordNumberOffset] = 7; }},
      {"a caller's number", [](std::string& b) { PutWord(reinterpret_cast<uint8_t*>(&b[kPlayerRecordNumberOffset]), 1); }},
      {"more than 128 records",
       [](std::string& b) {
         std::vector<RobotRecord> many(kRobotRecordsMax + 1);
         for (size_t i = 0; i < many.size(); ++i) many[i].Player.RecordNumber = static_cast<uint16_t>(kFirstRobotNumber + i);
         b = EncodeRobotList(many);
       }},
  };
  for (const auto& row : rows) {
    std::string spoilt = bytes;
    row.spoil(spoilt);
    EXPECT_FALSE(DecodeRobotList(spoilt, back)) << row.what;
  }

  FillSetting fills[kGameSlots];
  fills[2] = {3, RobotLevel::kHard, 2};
  const std::string f = EncodeFills(fills);
  ASSERT_EQ(f.size(), kFillFileSize);
  EXPECT_EQ(f.substr(2 * kFillRecordSize, kFillRecordSize), std::string("\x03\x03\x02\x00", 4));
  FillSetting read[kGameSlots];
  ASSERT_TRUE(DecodeFills(f, read));
  EXPECT_EQ(read[2].Days, 3);
  EXPECT_EQ(read[2].Waited, 2);
  EXPECT_EQ(EncodeFills(read), f);
  EXPECT_FALSE(DecodeFills(f.substr(1), read));
  std::string badLevel = f;
  badLevel[2 * kFillRecordSize + kFillLevelOffset] = 9;
  EXPECT_FALSE(DecodeFills(badLevel, read));
}

TEST(RobotRecords, TheMarkIsARobotsAndNoCallersToWear) {
  EXPECT_EQ(RobotName("Vega"), "Vega (robot)");
  EXPECT_EQ(RobotName("  Vega\x1b "), "Vega (robot)");
  EXPECT_EQ(RobotName(std::string(50, 'x')).size(), kNameMax);
  EXPECT_TRUE(WearsRobotMark(RobotName(std::string(50, 'x'))));
  EXPECT_EQ(RobotName(""), "");
  EXPECT_EQ(RobotName("Vega (robot)"), "");
  for (const char* name : {"Bob (robot)", "Bob (ROBOT)", "Bob(robot)  ", "(robot)"})
    EXPECT_TRUE(WearsRobotMark(name)) << name;
  for (const char* name : {"Bob", "Robot Bob", "Bob (robot) Smith", "Bob robot"})
    EXPECT_FALSE(WearsRobotMark(name)) << name;
  // A robot's number is above every caller's.
  EXPECT_FALSE(IsRobotNumber(static_cast<uint16_t>(kMaxCallerRecords)));
  EXPECT_TRUE(IsRobotNumber(RobotNumber(1)));
  EXPECT_EQ(RobotNumber(kRobotRecordsMax), 65535);
}

// A robot joins as a caller would, by the same checks, and counts toward
// the 4: its record goes to the robots' list, never to the player list.
TEST_F(RobotsTest, AddingARobotIsAJoinByTheSameChecks) {
  GameSlot slots[kGameSlots];
  slots[0].Open = true;
  const uint16_t ann = AddCaller(slots, "Ann", 1, 1);
  const std::string players = Bytes("AXPlayer.Lst");
  RobotRecord r;
  ASSERT_EQ(Add(slots, 1, RobotLevel::kEasy, "", &r), Refusal::kNone);
  EXPECT_EQ(r.Player.Name, "Vega (robot)");
  EXPECT_EQ(r.Player.RecordNumber, RobotNumber(1));
  EXPECT_EQ(r.Player.PlayerNumber, 2);
  ASSERT_EQ(Add(slots, 1, RobotLevel::kHard, "Nemo"), Refusal::kNone);
  ASSERT_EQ(Add(slots, 1, RobotLevel::kFair, ""), Refusal::kNone);
  GameSlot onDisk[kGameSlots];
  LoadMasterFile(onDisk);
  EXPECT_EQ(CountPlayers(onDisk[0]), 4);
  EXPECT_EQ(onDisk[0].Players[1], ann);
  EXPECT_EQ(onDisk[0].Players[3], RobotNumber(2));
  EXPECT_EQ(Bytes("AXPlayer.Lst"), players);
  const std::vector<RobotRecord> robots = Robots();
  ASSERT_EQ(robots.size(), 3u);
  EXPECT_EQ(robots[1].Player.Name, "Nemo (robot)");
  EXPECT_EQ(robots[1].Level, RobotLevel::kHard);
  EXPECT_EQ(robots[1].Player.Game, 1);
  EXPECT_EQ(robots[1].Player.PlayerNumber, 3);
  EXPECT_EQ(robots[2].Player.Name, "Rigel (robot)");

  // What a join refuses, a robot's refuses; and nothing is written then.
  GameSlot full[kGameSlots];
  full[0].Open = full[0].Full = true;
  for (int i = 1; i <= 9; ++i) full[0].Players[i] = static_cast<uint16_t>(100 + i);
  full[1].InProgress = true;
  full[2].Open = true;
  Records.League.Present = true;
  Records.League.Slot[3] = true;
  const struct {
    int game;
    std::string name;
    Refusal refused;
  } rows[] = {
      {1, "", Refusal::kNoRoom},         // full
      {2, "", Refusal::kNoRoom},         // in progress
      {4, "", Refusal::kNoRoom},         // not collecting players
      {9, "", Refusal::kNoRoom},         // no such game
      {3, "", Refusal::kLeagueGame},     // a league slot
  };
  const std::string before = Bytes("AXROBOTS.LST");
  for (const auto& row : rows) {
    Commit c;
    RobotRecord added;
    EXPECT_EQ(AddRobot(c, full, row.game, RobotLevel::kFair, row.name, added), row.refused) << row.game;
    EXPECT_TRUE(c.changes.empty()) << row.game;
  }
  Records.League = LeagueConfig{};
  slots[1].Open = true;
  EXPECT_EQ(Add(slots, 2, RobotLevel::kFair, "nemo"), Refusal::kNameInUse);
  EXPECT_EQ(Add(slots, 2, RobotLevel::kFair, " \x07 "), Refusal::kBadName);
  EXPECT_EQ(Add(slots, 2, RobotLevel::kFair, "Ann (Robot)"), Refusal::kBadName);
  EXPECT_EQ(Bytes("AXROBOTS.LST"), before);
}

// A record freed from its game is the next robot's; a list of 128 robots
// all in games has no room for another.
TEST_F(RobotsTest, AFreedRecordIsTakenAgainAndTheListEndsAt128) {
  GameSlot slots[kGameSlots];
  slots[0].Open = true;
  slots[1].InProgress = true;
  std::vector<RobotRecord> robots(kRobotRecordsMax);
  for (size_t i = 0; i < robots.size(); ++i) {
    robots[i].Player.Name = RobotName("R" + std::to_string(i));
    robots[i].Player.RecordNumber = RobotNumber(i + 1);
    robots[i].Player.Game = 2;
  }
  robots[40].Player.Game = 0;
  robots[41].Player.Game = 5;  // a slot long free: no game holds it
  axtest::WriteAllBytes(dir_ + "/AXROBOTS.LST", EncodeRobotList(robots));
  RobotRecord r;
  ASSERT_EQ(Add(slots, 1, RobotLevel::kHard, "R40", &r), Refusal::kNone);  // its old name is free too
  EXPECT_EQ(r.Player.RecordNumber, RobotNumber(41));
  ASSERT_EQ(Add(slots, 1, RobotLevel::kHard, "", &r), Refusal::kNone);
  EXPECT_EQ(r.Player.RecordNumber, RobotNumber(42));
  EXPECT_EQ(Robots().size(), kRobotRecordsMax);
  EXPECT_EQ(Add(slots, 1, RobotLevel::kHard, ""), Refusal::kRosterFull);
  EXPECT_EQ(Robots()[41].Player.Game, 1);
}

// Taken out of a game collecting players, a robot leaves as a caller does;
// out of a game in progress it abdicates as the night's absent admirals do.
TEST_F(RobotsTest, RemovingARobotIsALeaveOrAnAbdication) {
  GameSlot slots[kGameSlots];
  slots[0].Open = true;
  AddCaller(slots, "Ann", 1, 1);
  ASSERT_EQ(Add(slots, 1, RobotLevel::kEasy, "Alpha"), Refusal::kNone);
  ASSERT_EQ(Add(slots, 1, RobotLevel::kEasy, "Beta"), Refusal::kNone);
  const uint16_t cy = AddCaller(slots, "Cy", 1, 4);
  ASSERT_EQ(Add(slots, 1, RobotLevel::kEasy, "Gamma"), Refusal::kNone);
  // Alpha leaves entry 2: Gamma, the last, moves into it in the robots' list.
  Commit c;
  RobotRecord removed;
  ASSERT_EQ(RemoveRobot(c, slots, 1, "ALPHA", removed), Refusal::kNone);
  RunCommit(c);
  EXPECT_EQ(removed.Player.Name, "Alpha (robot)");
  EXPECT_EQ(slots[0].Players[2], RobotNumber(3));
  EXPECT_EQ(Player(RobotNumber(3)).PlayerNumber, 2);
  EXPECT_EQ(Player(RobotNumber(1)).Game, 0);
  // Beta leaves entry 3: Cy moves into it in the player list.
  c = Commit{};
  ASSERT_EQ(RemoveRobot(c, slots, 1, "Beta (robot)", removed), Refusal::kNone);
  RunCommit(c);
  EXPECT_EQ(slots[0].Players[3], cy);
  EXPECT_EQ(Player(cy).PlayerNumber, 3);
  c = Commit{};
  EXPECT_EQ(RemoveRobot(c, slots, 1, "Beta", removed), Refusal::kNoSuchRobot);
  EXPECT_EQ(RemoveRobot(c, slots, 2, "Gamma", removed), Refusal::kNoSuchRobot);
  EXPECT_TRUE(c.changes.empty());

  // In progress: the robot's worlds go to the Null admiral, its garrisons
  // above 50 cut as an abdication's, and its record is freed.
  GameData g = RunningGame();
  WriteRunningGame(slots, g, {RobotLevel::kEasy, RobotLevel::kFair, RobotLevel::kHard});
  RandomizeWith(7);
  c = Commit{};
  ASSERT_EQ(RemoveRobot(c, slots, 1, "bot 3", removed), Refusal::kNone);
  RunCommit(c);
  GameData after;
  LoadGameData(1, after);
  RandomizeWith(7);
  GameData expected = g;
  HandToNull(expected, 3, Handover::kAbdication);
  uint8_t a[kGameDataSize], b[kGameDataSize];
  EncodeGameData(after, a);
  EncodeGameData(expected, b);
  EXPECT_EQ(std::string(a, a + kGameDataSize), std::string(b, b + kGameDataSize));
  EXPECT_FALSE(after.Empires[3].Active);
  EXPECT_TRUE(after.Empires[3].Finished);
  EXPECT_EQ(after.EmpiresLeft, 3);
  EXPECT_EQ(after.Planets[3].Owner, 0);
  EXPECT_LE(after.Planets[3].Ships, g.Planets[3].Ships);
  EXPECT_EQ(Player(RobotNumber(2)).Game, 0);
  slots[0].InProgress = false;
  slots[0].Completed = true;
  c = Commit{};
  EXPECT_EQ(RemoveRobot(c, slots, 1, "Bot 2", removed), Refusal::kNotInProgress);
}

// The launch rules refuse a robot's order exactly as a caller's: each row
// through StageLaunch for the caller's empire 1 and the robot's empire 2
// (their worlds alike), with the same refusal and the same changes.
TEST_F(RobotsTest, ARobotsOrdersAreRefusedExactlyWhereACallersWouldBe) {
  const struct {
    const char* what;
    int from, to;  // worlds of empire 1; empire 2's are one further on
    int32_t ships;
    int turn;      // 0: the game's
    bool pending;
    Refusal refused;
  } rows[] = {
      {"a fleet", 1, 9, 50, 0, false, Refusal::kNone},
      {"all its ships", 5, 9, 165, 0, false, Refusal::kNone},
      {"an order of the turn before", 1, 9, 50, 19, false, Refusal::kMovedOn},
      {"no such origin", 0, 9, 50, 0, false, Refusal::kNoSuchPlanet},
      {"no such target", 1, 46, 50, 0, false, Refusal::kNoSuchPlanet},
      {"a surrender pending", 1, 9, 50, 0, true, Refusal::kPowerless},
      {"a rival's world", 3, 9, 50, 0, false, Refusal::kNotYourPlanet},
      {"a Null world", 12, 9, 5, 0, false, Refusal::kNotYourPlanet},
      {"more ships than it has", 1, 9, 131, 0, false, Refusal::kTooManyShips},
      {"no ship", 1, 9, 0, 0, false, Refusal::kTooManyShips},
  };
  GameData g = RunningGame();
  g.Planets[1].Ships = g.Planets[2].Ships = 130;
  g.Planets[5].Ships = g.Planets[6].Ships = 165;
  for (const auto& row : rows) {
    Refusal got[2];
    std::string bytes[2];
    for (int e = 1; e <= 2; ++e) {
      GameData copy = g;
      copy.Empires[e].SurrenderPending = row.pending;
      FleetOrder order;
      order.From = row.from == 0 ? 0 : row.from + e - 1;
      order.To = row.to;
      order.Ships = row.ships;
      order.Turn = static_cast<uint16_t>(row.turn == 0 ? copy.Turn : row.turn);
      Commit c;
      got[e - 1] = StageLaunch(c, 1, copy, e, order);
      for (const FileChange& ch : c.changes) bytes[e - 1] += ch.name + ":" + std::to_string(ch.bytes.size()) + ";";
    }
    EXPECT_EQ(got[0], row.refused) << row.what;
    EXPECT_EQ(got[1], row.refused) << row.what;
    EXPECT_EQ(bytes[0], bytes[1]) << row.what;
  }
}

// Whatever the galaxy, the orders a robot gives pass the launch rules: the
// robot decides from the view alone, and the view shows its own ships.
TEST_F(RobotsTest, NoLevelGivesAnOrderTheRulesRefuse) {
  RandomizeWith(2024);
  int launched = 0;
  for (int round = 0; round < 300; ++round) {
    GameData g = RunningGame();
    g.Turn = static_cast<uint16_t>(1 + Random(320));
    for (int p = 1; p <= kPlanetCount; ++p) {
      PlanetRecord& planet = g.Planets[p];
      planet.Owner = static_cast<uint8_t>(Random(5));
      planet.Ships = static_cast<int32_t>(Random(400));
      planet.ReportedShips = static_cast<int32_t>(Random(400));
      planet.Production = static_cast<uint16_t>(Random(11));
    }
    for (RobotLevel level : {RobotLevel::kEasy, RobotLevel::kFair, RobotLevel::kHard}) {
      GameData copy = g;
      const int e = 2 + static_cast<int>(level) - 1;
      const RobotOrders orders = AdmiralOrders(level, ViewOfEmpire(copy, e), [] { return RandomFraction(); });
      for (const FleetOrder& order : orders.Launches) {
        Commit c;
        ASSERT_EQ(StageLaunch(c, 1, copy, e, order), Refusal::kNone) << RobotLevelName(level) << " round " << round;
        ++launched;
      }
    }
  }
  EXPECT_GT(launched, 300);
}

// Each robot in play gives its orders and visits; a board without robots
// is neither read nor drawn from.
TEST_F(RobotsTest, RobotsInPlayGiveTheirOrdersAndAreNeverAbsent) {
  GameSlot slots[kGameSlots];
  GameData g = RunningGame();
  WriteRunningGame(slots, g, {RobotLevel::kEasy, RobotLevel::kFair, RobotLevel::kHard});
  Commit c;
  std::vector<RobotTurn> turns;
  RandomizeWith(3);
  ASSERT_EQ(StageRobotOrders(c, 1, g, turns), 0);
  ASSERT_EQ(turns.size(), 3u);
  int fleets = 0;
  for (const RobotTurn& t : turns) {
    EXPECT_EQ(g.Empires[t.Empire].LastPlayedTurn, g.Turn) << t.Name;
    EXPECT_EQ(t.Refused, 0);
    EXPECT_TRUE(WearsRobotMark(t.Name));
    fleets += t.Launched;
  }
  EXPECT_EQ(turns[0].Level, RobotLevel::kEasy);
  EXPECT_EQ(turns[0].Launched, 1);  // half its strongest world's ships
  EXPECT_EQ(g.FleetCount, fleets);
  EXPECT_EQ(g.Empires[1].LastPlayedTurn, 19);  // the caller's is the caller's
  RunCommit(c);
  EXPECT_EQ(Bytes("AXGAME1.FLT").size(), static_cast<size_t>(fleets) * kFleetRecordSize);
  // Made again from the same draws, the same orders.
  GameData again = RunningGame();
  Commit c2;
  RandomizeWith(3);
  std::vector<RobotTurn> turns2;
  ASSERT_EQ(StageRobotOrders(c2, 1, again, turns2), 0);
  ASSERT_EQ(turns2.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(turns2[i].Launched, turns[i].Launched);

  // No robot in play: nothing read (the list may even be unreadable), no draw.
  GameData callers = RunningGame();
  for (int e = 2; e <= 4; ++e) callers.Empires[e].PlayerRecordNumber = static_cast<uint16_t>(e);
  axtest::WriteAllBytes(dir_ + "/AXROBOTS.LST", "torn");
  RandomizeWith(11);
  Commit none;
  EXPECT_EQ(StageRobotOrders(none, 1, callers, turns), 0);
  EXPECT_TRUE(none.changes.empty());
  const uint32_t next = Random(1000000);
  RandomizeWith(11);
  EXPECT_EQ(Random(1000000), next);
  // With robots in play, a list that cannot be read is the game's failure.
  EXPECT_EQ(StageRobotOrders(none, 1, again, turns), kIoInvalidData);
}

// A game that has waited its nights with a caller is filled to 4.
TEST_F(RobotsTest, AGameSetToFillTakesRobotsOnceItHasWaitedWithACaller) {
  GameSlot slots[kGameSlots];
  std::vector<RobotRecord> joined;
  slots[0].Open = true;
  slots[2].Open = true;  // no caller: it never counts
  AddCaller(slots, "Ann", 1, 1);
  // Without a setting nothing is staged and no file made.
  for (int n = 1; n <= kGameSlots; ++n) {
    Commit c;
    ASSERT_EQ(StageRobotFill(c, slots, n, joined), 0);
    EXPECT_TRUE(c.changes.empty());
  }
  Commit set;
  ASSERT_EQ(StageFillSetting(set, 1, 2, RobotLevel::kHard), 0);
  ASSERT_EQ(StageFillSetting(set, 3, 1, RobotLevel::kEasy), 0);
  RunCommit(set);
  auto night = [&](int game) {
    Commit c;
    EXPECT_EQ(StageRobotFill(c, slots, game, joined), 0);
    RunCommit(c);
    FillSetting fills[kGameSlots];
    EXPECT_EQ(ReadFills(Commit{}, fills), 0);
    return fills[game - 1].Waited;
  };
  EXPECT_EQ(night(1), 1);
  EXPECT_TRUE(joined.empty());
  EXPECT_EQ(CountPlayers(slots[0]), 1);
  EXPECT_EQ(night(3), 0);
  EXPECT_TRUE(joined.empty());
  EXPECT_EQ(night(1), 2);
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_EQ(joined[0].Level, RobotLevel::kHard);
  GameSlot onDisk[kGameSlots];
  LoadMasterFile(onDisk);
  EXPECT_EQ(CountPlayers(onDisk[0]), 4);
  // Once the game starts, the count begins again for the slot's next game.
  slots[0].Open = false;
  slots[0].InProgress = true;
  EXPECT_EQ(night(1), 0);
  // A broken settings file is the night's failure for the game.
  axtest::WriteAllBytes(dir_ + "/AXROBOTS.DAT", "x");
  Commit c;
  EXPECT_EQ(StageRobotFill(c, slots, 1, joined), kIoInvalidData);
}

}  // namespace
