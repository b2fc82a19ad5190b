#include "daily/turn_processing.h"

#include <functional>

#include "daily/daily_test_support.h"
#include "daily/galaxy_news.h"
#include "records/turn_log.h"

namespace {

class TurnTest : public DailyDirTest {
 protected:
  void Start(int n, uint16_t turn) {
    SaveRunningGame(n, turn);
    Night.Slots[0].InProgress = true;
    for (int e = 1; e <= n; ++e) Night.Slots[0].Players[e] = static_cast<uint16_t>(e);
    SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  }
};

// Every production branch, with the draws it makes replayed from the seed:
// the planet's growth and the number of draws must both match.
TEST_F(TurnTest, ProductionBranches) {
  struct Case {
    const char* name;
    uint16_t turn;
    int owner;            // 0 neutral, else empire 1
    uint16_t lastPlayed;  // empire 1's LastPlayedTurn
    uint16_t fleets;      // empire 1's FleetsInSpace
    uint16_t production;
    // Expected growth from the replayed draws of the same seed.
    std::function<int32_t(uint16_t)> growth;
  } cases[] = {
      {"neutral before turn 25", 24, 0, 0, 0, 7, [](uint16_t p) { return int32_t(Random(p)); }},
      {"neutral from turn 25", 25, 0, 0, 0, 7, [](uint16_t) { return 0; }},
      {"neutral with production 1", 5, 0, 0, 0, 1, [](uint16_t p) { return int32_t(Random(p)); }},
      {"played 5 turns ago", 20, 1, 15, 0, 7, [](uint16_t p) { return int32_t(p); }},
      {"played 6 turns ago, fleet out", 20, 1, 14, 1, 7, [](uint16_t p) { return int32_t(p); }},
      {"played 10 turns ago, no fleet", 20, 1, 10, 0, 7, [](uint16_t p) { return int32_t(Random(p)); }},
      {"played 11 turns ago", 20, 1, 9, 1, 7, [](uint16_t) { return 0; }},
      {"played 15 turns ago", 20, 1, 5, 1, 7, [](uint16_t) { return 0; }},
      {"no production, long gone", 40, 1, 0, 0, 0, [](uint16_t) { return 0; }},
  };
  for (const Case& c : cases) {
    Start(4, c.turn);
    for (int p = 1; p <= 45; ++p) Night.Game.Planets[p].Production = 0;
    Night.Game.Planets[6].Owner = static_cast<uint8_t>(c.owner);
    Night.Game.Planets[6].Production = c.production;
    Night.Game.Empires[1].LastPlayedTurn = c.lastPlayed;
    Night.Game.Empires[1].FleetsInSpace = c.fleets;
    Night.Game.Empires[1].PlanetCount = c.owner ? 2 : 1;
    for (uint64_t seed : {11u, 12u, 13u}) {
      RandomizeWith(seed);
      int32_t growth = c.growth(c.production);
      double after = RandomFraction();
      Night.Game.Planets[6].Ships = 20;
      RandomizeWith(seed);
      RunProduction();
      EXPECT_EQ(Night.Game.Planets[6].Ships, 20 + growth) << c.name;
      EXPECT_EQ(RandomFraction(), after) << c.name;
      EXPECT_TRUE(Night.Game.Empires[1].Active) << c.name;
    }
  }
}

// An admiral gone more than 15 turns abdicates on a draw of 5 or more for a
// producing planet; the rest of the pass treats the planets as neutral.
TEST_F(TurnTest, LongAbsenceCanSetOffAnAbdicationMidPass) {
  for (bool abdicates : {false, true}) {
    Start(4, 20);
    for (int p = 1; p <= 45; ++p) Night.Game.Planets[p].Production = 0;
    Night.Game.Planets[1].Production = 10;
    Night.Game.Planets[6].Owner = 1;
    Night.Game.Planets[6].Ships = 30;
    Night.Game.Planets[6].Production = 4;
    Night.Game.Empires[1].PlanetCount = 2;
    Night.Game.Empires[1].LastPlayedTurn = 4;  // 16 turns ago
    // Without an abdication both planets draw below 5; with one, the home
    // planet's draw sets it off.
    uint64_t seed = 1;
    for (;; ++seed) {
      RandomizeWith(seed);
      bool first = Random(10) >= 5;
      if (abdicates ? first : !first && Random(10) < 5) break;
    }
    RandomizeWith(seed);
    Random(10);
    int32_t home = 100, six = 30;
    if (abdicates) {
      home = 40 + static_cast<int32_t>(Random(60));
      Random(5);                               // the quotation
      six += static_cast<int32_t>(Random(4));  // planet 6 now grows as a neutral one
    }
    RandomizeWith(seed);
    OpenTurnLog(1);
    RunProduction();
    CloseTurnLog();
    EXPECT_EQ(Night.Game.Empires[1].Finished, abdicates);
    EXPECT_EQ(Night.Game.Planets[1].Ships, home);
    if (abdicates) {
      EXPECT_EQ(Night.Game.Planets[6].Ships, six);
      EXPECT_EQ(Night.Game.Planets[6].Owner, 0);
      EXPECT_EQ(ReadPlayerRecord(1).Game, 0);
    } else {
      EXPECT_EQ(Night.Game.Planets[1].Owner, 1);
    }
  }
}

TEST_F(TurnTest, ATurnWritesItsSectionAndSavesEverything) {
  Start(4, 10);
  std::remove("AXGAME1.LOG");  // a missing turn log is created
  Night.Game.Planets[6].Ships = 0;
  Night.Game.Planets[1].Ships = 500;
  LaunchInGame1(Night.Game, 1, 1, 6, 300);
  SaveGameData(1, Night.Game);
  uint64_t seed = 1;
  for (;; ++seed) {  // a quiet turn: no strike
    RandomizeWith(seed);
    if (RandomFraction() >= 0.01) break;
  }
  RandomizeWith(seed);
  OpenDailyLog();
  ProcessTurn(1);
  CloseDailyLog();
  std::vector<std::string> daily = {"1", ""};
  EXPECT_EQ(ReadLines("AXDAILY.LOG"), daily);
  auto log = ReadLines("AXGAME1.LOG");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "---11");
  EXPECT_EQ(log[1], "mk0Fleet Admiral ");
  EXPECT_EQ(log.back(), "nl1");
  GameData saved;
  LoadGameData(1, saved);
  EXPECT_EQ(saved.Turn, 11);
  EXPECT_EQ(saved.Planets[6].Owner, 1);
  EXPECT_EQ(saved.Planets[6].Ships, 300);
  EXPECT_EQ(saved.Planets[1].Ships, 210);  // production of 10
  for (int p = 1; p <= 45; ++p) EXPECT_EQ(saved.Planets[p].ReportedShips, saved.Planets[p].Ships);
  EXPECT_EQ(saved.FleetCount, 0);
  EXPECT_EQ(saved.Empires[1].PlanetCount, 2);
  EXPECT_FALSE(Exists("AXGAME1.FLT"));
}

TEST_F(TurnTest, StrikeStopsAllProductionAndNoFleetsNoFleetLines) {
  Start(4, 10);
  uint64_t seed = 1;
  for (;; ++seed) {
    RandomizeWith(seed);
    if (RandomFraction() < 0.01) break;
  }
  RandomizeWith(seed);
  OpenDailyLog();
  ProcessTurn(1);
  CloseDailyLog();
  auto log = ReadLines("AXGAME1.LOG");
  ASSERT_EQ(log.size(), 10u);  // header, the strike news, closing line
  EXPECT_EQ(log[3], "nl1Galaxy-Wide workers strike by the United");
  GameData saved;
  LoadGameData(1, saved);
  for (int p = 1; p <= 45; ++p) EXPECT_EQ(saved.Planets[p].Ships, p <= 4 ? 100 : 5);
}

TEST_F(TurnTest, LastAdmiralsLeavingTogetherLeaveTheGalaxyToTheNullEmpire) {
  // Two empires, both away for 20 turns, one planet each: each planet's
  // draw may set off its admiral's abdication.
  for (int leaving : {1, 2}) {
    uint64_t seed = 1;
    for (;; ++seed) {
      RandomizeWith(seed);
      if (RandomFraction() < 0.01) continue;  // strike
      int count = 0;
      if (Random(10) >= 5) { ++count; Random(60); Random(5); }
      if (Random(10) >= 5) { ++count; Random(60); Random(5); }
      if (count == leaving) break;
    }
    Start(2, 30);
    Night.Game.Empires[1].LastPlayedTurn = Night.Game.Empires[2].LastPlayedTurn = 10;
    Night.Game.Planets[2].Ships = 1000;
    LaunchInGame1(Night.Game, 2, 2, 1, 900);
    SaveGameData(1, Night.Game);
    RandomizeWith(seed);
    OpenDailyLog();
    ProcessTurn(1);
    CloseDailyLog();
    auto log = ReadLines("AXGAME1.LOG");
    GameData saved;
    LoadGameData(1, saved);
    GameSlot slots[8];
    LoadMasterFile(slots);
    EXPECT_TRUE(slots[0].Completed);
    EXPECT_FALSE(slots[0].InProgress);
    EXPECT_EQ(saved.EndTurn, 31);
    EXPECT_EQ(saved.EmpiresLeft, 2 - leaving);
    // The fleet step is skipped once one empire or none is left.
    EXPECT_EQ(saved.FleetCount, 1);
    EXPECT_TRUE(Exists("AXGAME1.FLT"));
    std::string conquest = log[log.size() - 3];
    if (leaving == 2) {
      EXPECT_EQ(log[log.size() - 4], "mk0           Galaxy-NEWS: Fleet Admiral Null");
    } else {
      int winner = saved.Empires[1].Finished && !saved.Empires[1].Winner ? 2 : 1;
      EXPECT_TRUE(saved.Empires[winner].Winner);
      EXPECT_EQ(log[log.size() - 4], EmpirePrefix(winner) + saved.Empires[winner].Name);
    }
    EXPECT_EQ(conquest, "nl1 has conquered this");
    ClearDirectory();
  }
}

}  // namespace
