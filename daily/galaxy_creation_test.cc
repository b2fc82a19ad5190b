/*
 * Draws galaxies, runs the READY check and starts games, then holds Night.Game and the written
 * files to the rules. The galaxy and map tests bypass slots and player records: PrepareEmpires
 * sets the player count, a fixed seed makes the draw repeatable, and CreateGalaxy fills the grid
 * that WriteMapFile prints. The game start tests go through slots and player records instead, and
 * read results back from disk, which shows the staged changes were committed. All work on the
 * global Night, so its slots or counts must be set before the call under test.
 */
#include "daily/galaxy_creation.h"

#include "daily/daily_test_support.h"
#include "records/galaxy_geometry.h"

namespace {

class GalaxyTest : public DailyDirTest {
 protected:
  void PrepareEmpires(int n) {
    Night.Game = GameData{};
    // CreateGalaxy takes the number of homes from PlayerCount alone, so names and Active flags can
    // stay blank.
    Night.Game.PlayerCount = Night.Game.EmpiresLeft = static_cast<uint8_t>(n);
  }
};

TEST_F(GalaxyTest, EveryGalaxyDrawnKeepsTheRules) {
  double productionSum = 0;
  int neutrals = 0;
  for (int n = 4; n <= 9; ++n) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
      PrepareEmpires(n);
      // The seed differs for each pair of seed and n (seed 2 with 5 players gives 2005), and a
      // failure can be repeated.
      RandomizeWith(seed * 1000 + n);
      int attempts = CreateGalaxy(1);
      ASSERT_GE(attempts, 1);
      int cells = 0;
      for (int r = 1; r <= 20; ++r)
        for (int c = 1; c <= 20; ++c)
          if (int p = Night.Game.Grid[r][c]) {
            ++cells;
            ASSERT_EQ(Night.Game.Planets[p].Row, r);
            ASSERT_EQ(Night.Game.Planets[p].Column, c);
          }
      // Fewer than 45 would mean one planet overwrote another's cell. A home put on a random cell
      // after 2000 tries can do that, which is why such a draw must be refused.
      ASSERT_EQ(cells, 45);
      int32_t lowest = 1 << 30, highest = 0;
      for (int p = 1; p <= n; ++p) {
        const PlanetRecord& home = Night.Game.Planets[p];
        EXPECT_EQ(home.Owner, p);
        EXPECT_EQ(home.Production, 10);
        EXPECT_GE(home.Ships, 50);
        EXPECT_EQ(home.Ships, std::max<int32_t>(50, static_cast<int32_t>(HomeFleetScore(p))));
        EXPECT_EQ(home.ReportedShips, home.Ships);
        lowest = std::min(lowest, home.Ships);
        highest = std::max(highest, home.Ships);
        // Each pair of homes is compared once. The bound is strict: with 4 players a squared
        // distance of 81 fails and 82 passes.
        for (int k = 1; k < p; ++k)
          EXPECT_GT(PlanetDistanceSquared(Night.Game, p, k), MinSeparation(n)) << n << " players, seed " << seed;
      }
      // The returned count includes the accepted draw, so this is the threshold that draw met: 4
      // players on draw 1 need 0.94 - 0.05 - 0.0001 = 0.8899.
      EXPECT_GE(double(lowest) / highest, 0.94 - n / 80.0 - attempts / 10000.0);
      for (int p = n + 1; p <= 45; ++p) {
        const PlanetRecord& planet = Night.Game.Planets[p];
        EXPECT_EQ(planet.Owner, 0);
        // The ships sum starts at -1 and ends on a fraction above 0.78, which adds over 2.1, so at
        // least 1 is left after truncation.
        EXPECT_GE(planet.Ships, 1);
        EXPECT_EQ(planet.ReportedShips, 0);
        productionSum += planet.Production;
        ++neutrals;
      }
    }
  }
  // Each production draw above 0.45 adds one until a draw below 0.3:
  // (0.7 / 0.3) draws on average go on, 0.55 / 0.7 of them adding one.
  double mean = productionSum / neutrals;
  // The tolerance is statistical: over 2772 neutral planets the mean's standard error is about
  // 0.043, so 0.15 is roughly 3.5 of them.
  EXPECT_NEAR(mean, 0.55 / 0.3, 0.15);
  EXPECT_EQ(MinSeparation(4), 81);
  EXPECT_EQ(MinSeparation(5), 64);
  EXPECT_EQ(MinSeparation(8), 25);
  EXPECT_EQ(MinSeparation(9), 25);
}

TEST_F(GalaxyTest, MapFileShowsTheGridAndTheLogGetsItsFirstSection) {
  PrepareEmpires(4);
  RandomizeWith(42);
  CreateGalaxy(3);
  WriteMapFile(3);
  auto lines = ReadLines("AXGAME3.MAP");
  ASSERT_EQ(lines.size(), 42u);
  // 7 spaces, then each number right-aligned in 6.
  EXPECT_EQ(lines[0],
            "            1     2     3     4     5     6     7     8     9    10"
            "    11    12    13    14    15    16    17    18    19    20");
  // Even lines hold 7 + 20 * 6 = 127 characters; odd ones are the blank spacers.
  for (int i = 0; i < 42; ++i) EXPECT_EQ(lines[i].size(), i % 2 ? 0u : 127u) << i;
  for (int r = 1; r <= 20; ++r) {
    const std::string& line = lines[2 * r];
    char label[8];
    snprintf(label, sizeof label, "%7d", r);
    EXPECT_EQ(line.substr(0, 7), label);
    for (int c = 1; c <= 20; ++c) {
      // Column 1 starts at offset 7 and column 20 at 121.
      std::string cell = line.substr(7 + 6 * (c - 1), 6);
      int p = Night.Game.Grid[r][c];
      char expected[8];
      snprintf(expected, sizeof expected, "%6d", p);
      EXPECT_EQ(cell, p ? std::string(expected) : "   ...");
    }
  }
  std::vector<std::string> log = {"---1", "mk1 Map available in AXGAME3.MAP.", "nl1"};
  EXPECT_EQ(ReadLines("AXGAME3.LOG"), log);
}

TEST_F(GalaxyTest, CheckPlayersUpgradesFromFourPlayers) {
  for (int players : {1, 3, 4, 9}) {
    // Without this reset, the Ready flag set in the round of 4 players would carry over and prove
    // nothing for 9.
    for (GameSlot& s : Night.Slots) s = GameSlot{};
    Night.Slots[1].Open = true;
    for (int i = 1; i <= players; ++i) Night.Slots[1].Players[i] = static_cast<uint16_t>(i);
    // CheckPlayers writes the master file only on an upgrade, so with 1 or 3 players the file
    // loaded below is this one.
    SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
    OpenDailyLog();
    CheckPlayers(2);
    CloseDailyLog();
    auto log = ReadLines("AXDAILY.LOG");
    std::remove("AXDAILY.LOG");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "");
    if (players >= 4) {
      EXPECT_EQ(log[0], "2 Game 2's status has been upgraded to READY.");
      EXPECT_TRUE(Night.Slots[1].Ready);
    } else {
      EXPECT_EQ(log[0], "2 Game 2 needs more players to begin.");
      EXPECT_FALSE(Night.Slots[1].Ready);
    }
    GameSlot saved[8];
    LoadMasterFile(saved);
    EXPECT_EQ(saved[1].Ready, players >= 4);
    EXPECT_TRUE(saved[1].Open);
  }
}

TEST_F(GalaxyTest, StartGameCreatesTheGameAndNumbersTheEmpires) {
  WritePlayers({"Zed", "Anna Lee", "Bo", "Cy", "Dee"}, 0);
  // StartGame does not read these flags; they are set so that the saved slot can show them
  // cleared.
  Night.Slots[4].Open = Night.Slots[4].Ready = true;
  // Deliberately unsorted, with record 3 left out: empire 1 is record 2, empire 2 is record 5, and
  // so on.
  const uint16_t entries[] = {2, 5, 1, 4};
  for (int i = 0; i < 4; ++i) Night.Slots[4].Players[i + 1] = entries[i];
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  OpenDailyLog();
  StartGame(5);
  CloseDailyLog();

  std::vector<std::string> log = {"5 Game 5 is being initialized.",
                                  "5 Player records being updated.",
                                  "5 Game information being updated.",
                                  "5 Galaxy being created.",
                                  "5 A text map for this game is available as AXGAME5.MAP.",
                                  "5 Game Data File created.",
                                  ""};
  EXPECT_EQ(ReadLines("AXDAILY.LOG"), log);
  std::string bytes = ReadFile("AXGAME5.DAT");
  ASSERT_EQ(bytes.size(), 1782u);
  // Turn and EndTurn take two bytes each, low byte first.
  const uint8_t expectedCounters[] = {1, 0, 4, 4, 1, 0, 1};  // Turn, PlayerCount, EmpiresLeft, EndTurn, reserved
  for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<uint8_t>(bytes[1167 + i]), expectedCounters[i]) << i;
  // Empire 0's name is stored as a length byte, 4, followed by its characters.
  EXPECT_EQ(bytes.substr(1177, 5), std::string("\4Null", 5));
  GameData g;
  LoadGameData(5, g);
  for (int e = 1; e <= 4; ++e) {
    EXPECT_EQ(g.Empires[e].PlayerRecordNumber, entries[e - 1]);
    EXPECT_EQ(g.Empires[e].Name, ReadPlayerRecord(entries[e - 1]).Name);
    EXPECT_TRUE(g.Empires[e].Active);
    EXPECT_EQ(g.Empires[e].PlanetCount, 1);
    EXPECT_EQ(ReadPlayerRecord(entries[e - 1]).PlayerNumber, e);
  }
  EXPECT_EQ(g.Empires[0].PlanetCount, 41);
  EXPECT_EQ(ReadPlayerRecord(3).PlayerNumber, 3);  // not a player: untouched
  GameSlot saved[8];
  LoadMasterFile(saved);
  EXPECT_TRUE(saved[4].InProgress);
  EXPECT_FALSE(saved[4].Open || saved[4].Ready || saved[4].Full);
  EXPECT_EQ(ReadLines("AXGAME5.MAP").size(), 42u);
  EXPECT_EQ(ReadLines("AXGAME5.LOG").front(), "---1");
}

// The lobby keeps the entries contiguous; should a slot have a gap, the
// empires are still numbered 1 to n in the order of the entries, each
// player record pointing at its own empire.
TEST_F(GalaxyTest, EmpiresAreNumberedInEntryOrderEvenAcrossAGap) {
  WritePlayers({"P1", "P2", "P3", "P4", "P5"}, 0);
  // The zero is the gap: record 3 sits in entry 3 but must become empire 2.
  const uint16_t entries[] = {1, 0, 3, 4, 5};
  for (int i = 0; i < 5; ++i) Night.Slots[0].Players[i + 1] = entries[i];
  InitialiseGameData(1);
  CommitGameChange();  // the records change with the game's start
  EXPECT_EQ(Night.Game.PlayerCount, 4);
  const uint16_t players[] = {1, 3, 4, 5};
  for (int e = 1; e <= 4; ++e) {
    EXPECT_EQ(Night.Game.Empires[e].PlayerRecordNumber, players[e - 1]);
    EXPECT_EQ(Night.Game.Empires[e].Name, "P" + std::to_string(players[e - 1]));
    EXPECT_EQ(ReadPlayerRecord(players[e - 1]).PlayerNumber, e);
  }
  EXPECT_FALSE(Night.Game.Empires[5].Active);
  EXPECT_EQ(Night.Game.Empires[0].PlanetCount, 41);
}

}  // namespace
