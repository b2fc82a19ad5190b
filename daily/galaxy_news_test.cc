/*
 * Runs the strike, abdication, surrender, rebellion and conquest code against game 1 and compares
 * the turn log and Night.Game with what the rules allow. A test starts a game, adjusts Night.Game,
 * seeds the generator, calls one function and then reads the log back. Random outcomes are pinned
 * by drawing the same numbers beforehand from the same seed, by searching for a seed that gives
 * the wanted draw, or by sweeping seeds until each outcome has turned up. Night and the generator
 * are shared, so a new round needs a fresh Start and a fresh seed.
 */
#include "daily/galaxy_news.h"

#include <functional>
#include <set>

#include "daily/daily_test_support.h"

namespace {

// The first three characters of a log line are the markup handed to TurnLogLine, and the text
// follows directly. In the expected lines nl1 goes with kLogTextEnd and nl0 with kLogText, so a
// piece that should not end its line is told apart from one that should.
const std::vector<std::string> kHeader = {"lk1                            Subspace Communication ",
                                          "mk0           Galaxy-NEWS: "};

class NewsTest : public DailyDirTest {
 protected:
  // A game on disk and in memory, its players in the list, its log open.
  void Start(int n, uint16_t turn) {
    SaveRunningGame(n, turn);
    // The old log has to go before the new one is opened, or lines of an earlier round in the same
    // test could show up in the comparison.
    std::remove("AXGAME1.LOG");
    OpenTurnLog(1);
  }
  // Closes the log before reading it, so call this once per Start and only after the function
  // under test has run.
  std::vector<std::string> Lines() {
    CloseTurnLog();
    return ReadLines("AXGAME1.LOG");
  }
  // The first seed from 1 on whose draws satisfy the test.
  static uint64_t FindSeed(const std::function<bool()>& draws) {
    for (uint64_t seed = 1;; ++seed) {
      RandomizeWith(seed);
      if (draws()) return seed;
    }
  }
  // The first list is taken by value, so kHeader stays untouched and a list can be joined to
  // itself.
  static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST(StrikeChance, RisesFromTheTurnThatDependsOnTheEmpires) {
  // The chance leaves 0.01 at turn 53 - 2.5 * players: 43 for 4 empires, 28 for 10. For 9 empires
  // the limit is 30.5, so turn 30 is still low and turn 31 is the first raised one. Turn 150 gives
  // 0.2 * 150 / 300 = 0.1.
  struct Case { int turn, players; double chance; } cases[] = {
      {2, 4, 0.01}, {42, 4, 0.01}, {43, 4, 0.2 * 43 / 193}, {150, 4, 0.1},
      {27, 10, 0.01}, {28, 10, 0.2 * 28 / 178}, {31, 9, 0.2 * 31 / 181}, {30, 9, 0.01}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(StrikeChance(c.turn, c.players), c.chance) << c.turn;
}

TEST_F(NewsTest, StrikeIsReportedWhenItsOneDrawFalls) {
  Start(4, 10);
  // Turn 10 with 4 empires is below the limit of 43, so the chance to beat is the flat 0.01.
  uint64_t strike = FindSeed([] { return RandomFraction() < 0.01; });
  RandomizeWith(strike);
  EXPECT_TRUE(CheckStrike());
  RandomizeWith(strike + 1);  // the seed after a hit draws no strike
  bool second = CheckStrike();
  auto lines = Lines();
  auto expected = Join(kHeader, {"nl1Galaxy-Wide workers strike by the United",
                                 "nl1           Galactic Ship Builders Union (UGSBU) has halted all inter-",
                                 "nl1           steller fleet construction.  The union pledges to return",
                                 "nl1           to the docks next year, but will not hesitate to strike",
                                 "nl1           again if conditions do not improve.",
                                 "nl1"});
  // The expected text follows what the second call returned, so the comparison checks that news is
  // written exactly when CheckStrike returns true.
  if (second) expected = Join(expected, expected);
  EXPECT_EQ(lines, expected);
}

TEST_F(NewsTest, AbdicationHandsTheEmpireToTheNullEmpire) {
  Start(4, 30);
  Night.Game.Planets[6].Owner = 2;
  // Exactly 50 ships is the edge: the cut applies only above 50, so this planet also uses up no
  // draw.
  Night.Game.Planets[6].Ships = 50;
  Night.Game.Empires[2].PlanetCount = 2;
  Night.Game.Empires[2].FleetsInSpace = 3;
  Night.Game.Empires[2].ShipsInSpace = 70;
  Night.Game.Empires[2].SurrenderPending = true;
  RandomizeWith(77);
  // Predicts Abdicate's draws in their order: first Random(100 - 40) for planet 2, then the
  // quotation. A draw added or moved in Abdicate would break this prediction.
  uint32_t kept = Random(60), quote = Random(5);
  RandomizeWith(77);
  Abdicate(2);
  const char* quotes[] = {"I have no time for fools.", "The weakling just didn't have the stomach for it.",
                          "With this attack, no one will sleep well tonight.", "Get that thing out of my face.",
                          "I'm once more victorious, so what else is new?"};
  auto expected = Join(kHeader, {"mk0Fleet Admiral ", "bk0B", "nl1 has abdicated the",
                                 "nl0           remaining forces of their empire to ", "mk0Fleet Admiral Null",
                                 "nl1.",
                                 "nl1           The news comes as little surprise considering the admiral has",
                                 "nl1           not been sighted in a long time.  In a press release, ",
                                 "mk0           Null", "nl1 's reply was,",
                                 std::string("nl1           \"") + quotes[quote] + "\""});
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(Night.Game.Planets[2].Ships, 40 + static_cast<int32_t>(kept));  // 100 ships: 40 to 99 left
  EXPECT_EQ(Night.Game.Planets[6].Ships, 50);                              // 50 or fewer: all kept
  EXPECT_EQ(Night.Game.Planets[2].Owner, 0);
  EXPECT_EQ(Night.Game.Planets[6].Owner, 0);
  const EmpireRecord& e = Night.Game.Empires[2];
  EXPECT_TRUE(e.Finished);
  EXPECT_FALSE(e.Active || e.SurrenderPending);
  EXPECT_EQ(e.PlanetCount + e.FleetsInSpace + e.ShipsInSpace, 0);
  // The 41 planets the Null empire already counts, plus the two counted for empire 2. Planet 6 was
  // given to empire 2 above without lowering the Null empire's count, so the sum is 43.
  EXPECT_EQ(Night.Game.Empires[0].PlanetCount, 41 + 2);
  EXPECT_EQ(Night.Game.EmpiresLeft, 3);
  PlayerRecord p = ReadPlayerRecord(2);
  EXPECT_EQ(p.Game, 0);
  EXPECT_EQ(p.PlayerNumber, 0);
  EXPECT_EQ(ReadPlayerRecord(1).Game, 1);
  // Loads into a separate record, so the check covers the saved game and not just Night.Game.
  GameData saved;
  LoadGameData(1, saved);
  EXPECT_TRUE(saved.Empires[2].Finished);
  EXPECT_EQ(saved.Turn, 30);
}

TEST_F(NewsTest, SurrenderKeepsTheShipsAndReleasesTheAdmiral) {
  Start(4, 30);
  Night.Game.Empires[3].SurrenderPending = true;
  Night.Game.Empires[3].FleetsInSpace = 1;
  Night.Game.Empires[3].ShipsInSpace = 9;
  Night.Game.Empires[4].SurrenderPending = true;
  Night.Game.Empires[4].Active = false;  // not commanded: nothing to carry out
  RandomizeWith(5);
  // The quotation is the only draw here, because a surrender leaves the ships alone where an
  // abdication cuts them.
  uint32_t quote = Random(5);
  RandomizeWith(5);
  ProcessSurrenders();
  const char* quotes[] = {"It was just a matter of time.", "I had the weakling just where I wanted.",
                          "Only one of many more to come.", "Get that thing out of my face.",
                          "I'm once more victorious, so what else is new?"};
  auto expected = Join(kHeader, {"mk0Fleet Admiral ", "ck0C", "nl1 has surrendered the",
                                 "nl0           tattered remains of their empire to ", "mk0Fleet Admiral Null",
                                 "nl1.", "nl0           In a press release, ", "mk0Null",
                                 "nl1 was indirectly quoted as saying,",
                                 std::string("nl1           \"") + quotes[quote] + "\""});
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(Night.Game.Planets[3].Owner, 0);
  EXPECT_EQ(Night.Game.Planets[3].Ships, 100);
  EXPECT_TRUE(Night.Game.Empires[3].Finished);
  EXPECT_FALSE(Night.Game.Empires[3].Active || Night.Game.Empires[3].SurrenderPending);
  EXPECT_EQ(Night.Game.Empires[3].FleetsInSpace, 0);
  EXPECT_EQ(Night.Game.Empires[3].ShipsInSpace, 0);
  EXPECT_EQ(Night.Game.EmpiresLeft, 3);
  EXPECT_EQ(ReadPlayerRecord(3).Game, 0);
  // Empire 4 asked to surrender but is not active, so it is passed over: not finished, its player
  // still tied to game 1, and EmpiresLeft lowered only once.
  EXPECT_FALSE(Night.Game.Empires[4].Finished);
  EXPECT_EQ(ReadPlayerRecord(4).Game, 1);
  GameData saved;
  LoadGameData(1, saved);
  EXPECT_TRUE(saved.Empires[3].Finished);
}

// Empire 1 holds planets 1, 6 and 7 with 51 ships and production 10 each;
// empire 2 holds only its home.
class RebellionTest : public NewsTest {
 protected:
  void Setup(uint16_t turn, uint16_t production) {
    Start(4, turn);
    for (int p : {1, 6, 7}) {
      Night.Game.Planets[p].Owner = 1;
      // 51 is the smallest count that the uprising cuts: 51 / 2 + 1 + Random(26) leaves 26 to 51
      // ships.
      Night.Game.Planets[p].Ships = 51;
      Night.Game.Planets[p].Production = production;
    }
    Night.Game.Empires[1].PlanetCount = 3;
    for (int e = 3; e <= 4; ++e) Night.Game.Empires[e].Active = false;
  }
  // The planet that rebelled, 0 when none did.
  int Rebel() {
    // Works only after Setup, which gives all three planets to empire 1; an owner of 0 then means
    // that the rebels took it.
    for (int p : {1, 6, 7})
      if (Night.Game.Planets[p].Owner == 0) return p;
    return 0;
  }
};

TEST_F(RebellionTest, EachOutcomeIsReportedAndBoundedAsTheRulesSay) {
  const std::vector<std::string> uprisingTail = {
      "nl1 have overthrown the", "nl0           government of ", "ak0A", "nl1.  The mutineers have pledged",
      "nl0           their full support to", "mk0 Admiral Null", "nl1.  The admirals were",
      "nl1           both unavailable for comment; however, informed sources",
      "nl1           have revealed that the fleet above the planet has in fact",
      "nl0           joined the forces of ", "mk0Fleet Admiral Null", "nl1."};
  const std::vector<std::string> shipyards = {
      "nl1           In further developements, the rebels have announced the",
      "nl1           destruction of the shipyards, vowing that the planet will",
      "nl1           never again be utilized as a tool for violence."};
  const std::vector<std::string> alien = {
      "nl1           Though the rebels claim to be from the world, scattered",
      "nl1           reports indicate the appearance of a large alien fleet",
      "nl1           immediately following the cessation of hostilities.  The",
      "nl1           origin of the fleet is unknown; however, it could be", "nl0           the fleet",
      "mk0 Admiral Null", "nl1 is rumored to have built and"};
  const std::set<std::string> hideouts = {"Gasbag X2 Nebula", "Lower Extremities", "Rigel Zyntro colonies",
                                          "M-33 Super-Cluster", "Parallellegons Region", "the Great Malin Cloud",
                                          "Wolfe 359", "Milliway's", "the Galax gravity tunnel",
                                          "the previous game"};
  int seen[3] = {0, 0, 0};  // plain uprising, shipyards destroyed, alien fleet
  // Each seed is a full round on a new game. Only about one in forty gives an uprising, hence the
  // high limit; the loop stops early once all three outcomes have been seen.
  for (uint64_t seed = 1; seed < 4000 && !(seen[0] && seen[1] && seen[2]); ++seed) {
    Setup(100, 10);
    RandomizeWith(seed);
    CheckRebellion();
    auto lines = Lines();
    int p = Rebel();
    if (p == 0) {
      ASSERT_TRUE(lines.empty());
      continue;
    }
    // The shortest report has 17 lines: 2 of header, 2 naming the world, the 12 of uprisingTail
    // and the closing blank one.
    ASSERT_GE(lines.size(), 17u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), kHeader);
    EXPECT_EQ(lines[2], "nl0Rebel forces at world ");
    EXPECT_EQ(lines[3], "ak0" + std::to_string(p));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 16), uprisingTail);
    EXPECT_EQ(lines.back(), "nl1");
    EXPECT_EQ(Night.Game.Empires[1].PlanetCount, 2);
    EXPECT_EQ(Night.Game.Empires[2].PlanetCount, 1);
    EXPECT_EQ(Night.Game.Planets[2].Owner, 2);  // a lone planet never rebels
    const PlanetRecord& planet = Night.Game.Planets[p];
    // What lies between the fixed part and the closing blank line tells which outcome was drawn.
    std::vector<std::string> rest(lines.begin() + 16, lines.end() - 1);
    if (rest.empty()) {
      ++seen[0];
      EXPECT_GE(planet.Ships, 26);
      EXPECT_LE(planet.Ships, 51);
      EXPECT_EQ(planet.Production, 10);
    } else if (rest == shipyards) {
      ++seen[1];
      // From production 10 the loss is Random(6) + 5, which leaves 0 to 5.
      EXPECT_LE(planet.Production, 5);
      // Ships are cut again only if all 51 survived the uprising. The cut is 4 * Random(17), up to
      // 64, so the result is held at 0.
      EXPECT_GE(planet.Ships, 0);
      EXPECT_LE(planet.Ships, 51);
    } else {
      ++seen[2];
      ASSERT_EQ(rest.size(), 8u);
      EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.begin() + 7), alien);
      const std::string lead = "nl1           kept in hiding in the ";
      ASSERT_EQ(rest[7].rfind(lead, 0), 0u);
      // Cuts off the lead and the final period, leaving the bare name of the hiding place.
      EXPECT_TRUE(hideouts.count(rest[7].substr(lead.size(), rest[7].size() - lead.size() - 1))) << rest[7];
      EXPECT_EQ(rest[7].back(), '.');
      EXPECT_GE(planet.Ships, 26 + 200);  // turn 100: 200 to 899 more
      EXPECT_LE(planet.Ships, 51 + 899);
      EXPECT_EQ(planet.Production, 10);
    }
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

TEST_F(RebellionTest, WreckedSmallShipyardsProduceNothingAndLateAliensBringThousands) {
  bool wrecked = false, aliens = false;
  for (uint64_t seed = 1; seed < 6000 && !(wrecked && aliens); ++seed) {
    // Both values sit on an edge. Production 5 gives Random(1), which is 0, so 5 - 0 - 5 leaves
    // nothing. Turn 1000 is the first to use the fixed range 2000 + Random(8000) in place of the
    // one that grows with the turn.
    Setup(1000, 5);
    RandomizeWith(seed);
    CheckRebellion();
    auto lines = Lines();
    if (int p = Rebel()) {
      // The outcome is told by length: 17 lines plus 3 for the shipyards make 20, plus 8 for the
      // alien fleet make 25.
      if (lines.size() == 20) {
        wrecked = true;
        EXPECT_EQ(Night.Game.Planets[p].Production, 0);
      } else if (lines.size() == 25) {
        aliens = true;
        EXPECT_GE(Night.Game.Planets[p].Ships, 26 + 2000);
        EXPECT_LE(Night.Game.Planets[p].Ships, 51 + 9999);
      }
    }
  }
  EXPECT_TRUE(wrecked && aliens);
}

TEST_F(RebellionTest, NeedsTheTurnAndEndsWhenTheCountsPromiseAPlanetThatIsNotThere) {
  // Turn 46 - n is too early: nothing is drawn.
  Setup(42, 10);
  RandomizeWith(9);
  CheckRebellion();
  // If CheckRebellion drew nothing, this is still the first number of seed 9, which the reseeded
  // generator must repeat.
  double next = RandomFraction();
  RandomizeWith(9);
  EXPECT_EQ(RandomFraction(), next);
  EXPECT_TRUE(Lines().empty());
  // Empire 1 counts three planets but owns none: the uprising is skipped.
  uint64_t seed = FindSeed([] { return RandomFraction() < 0.025; });
  Setup(100, 10);
  for (int p : {1, 6, 7}) Night.Game.Planets[p].Owner = 0;
  // This seed passes the 0.025 draw, so the call does reach the search for a planet; with another
  // seed the test could pass without getting there.
  RandomizeWith(seed);
  CheckRebellion();
  EXPECT_TRUE(Lines().empty());
  // The search fails before the count is lowered, so it stays at 3.
  EXPECT_EQ(Night.Game.Empires[1].PlanetCount, 3);
}

TEST_F(NewsTest, ConquestEndsTheGame) {
  struct Case {
    int left;
    std::vector<int> finished;
    int winner;  // -1: no conquest
  } cases[] = {{2, {1, 2}, -1}, {1, {1, 2, 4}, 3}, {0, {1, 2, 3, 4}, 0}, {1, {1, 2, 3, 4}, 0}};
  // The last case counts one empire in play although all are finished; the Null empire then wins,
  // as it does when none is left.
  for (const Case& c : cases) {
    Start(4, 20);
    // Clears the slot so that Completed from an earlier case cannot satisfy the check below.
    Night.Slots[0] = GameSlot{};
    Night.Slots[0].InProgress = true;
    Night.TurnGame = 1;
    Night.Game.EmpiresLeft = static_cast<uint8_t>(c.left);
    for (int e : c.finished) Night.Game.Empires[e].Finished = true;
    CheckConquest();
    auto lines = Lines();
    if (c.winner < 0) {
      EXPECT_TRUE(lines.empty());
      EXPECT_TRUE(Night.Slots[0].InProgress);
      continue;
    }
    std::vector<std::string> expected = {kHeader[0]};
    if (c.winner == 0) {
      // A win by the Null empire is logged as one piece, while an empire's name needs its own
      // markup and so splits the line into three.
      expected.push_back("mk0           Galaxy-NEWS: Fleet Admiral Null");
    } else {
      expected = Join(expected, {kHeader[1], "mk0Fleet Admiral ", "ck0C"});
      EXPECT_TRUE(Night.Game.Empires[3].Winner && Night.Game.Empires[3].Finished && Night.Game.Empires[3].Active);
      // The saved game is checked only here because CheckConquest stages the game data only when
      // an empire wins.
      GameData saved;
      LoadGameData(1, saved);
      EXPECT_TRUE(saved.Empires[3].Winner);
      EXPECT_EQ(saved.EndTurn, 20);
    }
    expected = Join(expected, {"nl1 has conquered this",
                               "nl1           galaxy, and was last seen moving to another one."});
    EXPECT_EQ(lines, expected) << c.left;
    EXPECT_EQ(Night.Game.EndTurn, 20);
    EXPECT_FALSE(Night.Slots[0].InProgress);
    EXPECT_TRUE(Night.Slots[0].Completed);
    // With winner 0 or no named empire, this demands that none of the four is marked as winner.
    for (int e = 1; e <= 4; ++e) EXPECT_EQ(Night.Game.Empires[e].Winner, e == c.winner);
  }
}

}  // namespace
