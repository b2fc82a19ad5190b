#include "daily/fleets.h"

#include <cmath>
#include <map>
#include <set>

#include "daily/daily_test_support.h"
#include "records/battle_odds.h"
#include "records/galaxy_geometry.h"
#include "testing/snapshot.h"

namespace {

// The exact chance that the attackers win, worked out exchange by exchange
// from the volley rules: the defence fires min(D, 110, max(2A, 10)) shots,
// then the attack min(A, 100, max(2D, 10)), each shot hitting with
// max(A, D) / (A + D) / 2.5 + 0.02 for the forces at that moment.
class ExactBattle {
 public:
  double AttackersWin(int a, int d) {
    auto key = std::make_pair(a, d);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    // Distribution of one whole exchange's outcome.
    std::map<std::pair<int, int>, double> after;  // forces after the exchange
    double won = 0;                                // attackers won inside it
    std::map<int, double> attackers{{a, 1.0}};
    int shots = std::min({d, 110, std::max(2 * a, 10)});
    for (int s = 0; s < shots; ++s) {
      std::map<int, double> next;
      for (auto [left, pr] : attackers) {
        if (left == 0) { next[0] += pr; continue; }
        double p = Hit(left, d);
        next[left - 1] += pr * p;
        next[left] += pr * (1 - p);
      }
      attackers = next;
    }
    for (auto [left, pr] : attackers) {
      if (left == 0) continue;  // defenders won
      std::map<int, double> defenders{{d, pr}};
      int volley = std::min({left, 100, std::max(2 * d, 10)});
      for (int s = 0; s < volley; ++s) {
        std::map<int, double> next;
        for (auto [dl, q] : defenders) {
          if (dl == 0) { next[0] += q; continue; }
          double p = Hit(left, dl);
          next[dl - 1] += q * p;
          next[dl] += q * (1 - p);
        }
        defenders = next;
      }
      for (auto [dl, q] : defenders) {
        if (dl == 0) won += q;
        else after[{left, dl}] += q;
      }
    }
    double stay = after[key];
    after.erase(key);
    double sum = won;
    for (auto [forces, pr] : after) sum += pr * AttackersWin(forces.first, forces.second);
    double result = sum / (1 - stay);
    memo_[key] = result;
    return result;
  }

 private:
  static double Hit(int a, int d) { return std::max(a, d) / double(a + d) / 2.5 + 0.02; }
  std::map<std::pair<int, int>, double> memo_;
};

TEST(Battle, WinChanceMatchesTheVolleyRules) {
  ExactBattle exact;
  // One ship against one: both sides hit with 0.22, the defence first.
  EXPECT_NEAR(exact.AttackersWin(1, 1), 0.78 * 0.22 / (1 - 0.78 * 0.78), 1e-12);
  const int kRuns = 20000;
  const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {2, 5}, {6, 6}};
  RandomizeWith(20240611);
  for (auto [a, d] : cases) {
    int wins = 0;
    for (int i = 0; i < kRuns; ++i) {
      int32_t attackers = a, defenders = d;
      ResolveBattle(attackers, defenders);
      ASSERT_TRUE((attackers == 0) != (defenders == 0)) << a << " vs " << d;
      ASSERT_TRUE(attackers >= 0 && attackers <= a && defenders >= 0 && defenders <= d);
      if (defenders == 0) ++wins;
    }
    double p = exact.AttackersWin(a, d);
    double sigma = std::sqrt(p * (1 - p) / kRuns);
    EXPECT_NEAR(double(wins) / kRuns, p, 4.5 * sigma) << a << " vs " << d;
  }
}

TEST(Battle, DrawsOneFractionPerShotAndNoneAfterTheEnd) {
  for (uint64_t seed : {3u, 17u, 99u}) {
    RandomizeWith(seed);
    int32_t a = 40, d = 25;
    uint64_t shots = ResolveBattle(a, d);
    double next = RandomFraction();
    RandomizeWith(seed);
    for (uint64_t i = 0; i < shots; ++i) RandomFraction();
    EXPECT_EQ(RandomFraction(), next);
    EXPECT_GT(shots, 0u);
  }
  EXPECT_NEAR(HitChance(1, 1), 0.22, 1e-12);
  EXPECT_NEAR(HitChance(1000000, 1), 0.42, 1e-6);
}

class FleetStepTest : public DailyDirTest {
 protected:
  // Launches as the door does: the record appended, the ships taken off.
  void Launch(int empire, int from, int to, int32_t ships, uint16_t turn) {
    uint16_t saved = Night.Game.Turn;
    Night.Game.Turn = turn;
    LaunchInGame1(Night.Game, empire, from, to, ships);
    Night.Game.Turn = saved;
  }

  // Runs the fleet step of turn Night.Game.Turn and returns the turn log's lines.
  std::vector<std::string> Step() {
    OpenTurnLog(1);
    ProcessFleets(1);
    CloseTurnLog();
    auto lines = ReadLines("AXGAME1.LOG");
    std::remove("AXGAME1.LOG");
    return lines;
  }

  static std::vector<std::string> AttackLines(const std::string& attacker, const std::string& world,
                                              int32_t a, const std::string& defender, int32_t d) {
    return {"mk0Fleet Admiral ", attacker, "nl0 is attacking", "mk0 World ", world, "nl0 with ",
            "mk0" + std::to_string(a), "nl1 ships.  ", "mk0   Fleet Admiral ", defender,
            "nl0 is defending with ", "mk0" + std::to_string(d), "nl1 ships."};
  }

  static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(FleetStepTest, ReinforcesOwnPlanetAndRemovesTheEmptyFleetFile) {
  MakeRunningGame(4, 10);
  Night.Game.Planets[6].Owner = 1;
  Night.Game.Empires[1].PlanetCount = 2;
  Launch(1, 1, 6, 30, 9);  // distance 2: one turn
  EXPECT_EQ(Night.Game.Planets[1].Ships, 70);
  EXPECT_EQ(ReadFile("AXGAME1.FLT").size(), 9u);
  auto lines = Step();
  std::vector<std::string> expected = {"mk0Fleet Admiral ", "ak0A", "nl1 has reinforced", "mk0   World ",
                                       "ak06", "nl0 with ", "mk030", "nl1 ships."};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(Night.Game.Planets[6].Ships, 35);
  EXPECT_EQ(Night.Game.Empires[1].FleetsInSpace, 0);
  EXPECT_EQ(Night.Game.Empires[1].ShipsInSpace, 0);
  EXPECT_EQ(Night.Game.FleetCount, 0);
  EXPECT_FALSE(Exists("AXGAME1.FLT"));
  // No temporary left: nothing but the commit journal, empty.
  for (const auto& e : std::filesystem::directory_iterator(".")) EXPECT_EQ(e.path().filename(), "AXCOMMIT.JNL");
  EXPECT_FALSE(axtest::JournalHoldsChange("."));
}

TEST_F(FleetStepTest, FleetsInFlightStayInTheFileInOrder) {
  MakeRunningGame(4, 10);
  Launch(1, 1, 45, 5, 10);  // far: stays
  Launch(2, 2, 7, 6, 9);    // distance 2: lands
  Launch(3, 3, 44, 7, 9);   // far: stays
  std::string before = ReadFile("AXGAME1.FLT");
  Night.Game.Turn = 11;
  Step();
  std::string after = ReadFile("AXGAME1.FLT");
  EXPECT_EQ(after, before.substr(0, 9) + before.substr(18, 9));
  EXPECT_EQ(Night.Game.FleetCount, 2);
  EXPECT_EQ(Night.Game.Empires[2].FleetsInSpace, 0);
  EXPECT_EQ(Night.Game.Empires[1].FleetsInSpace, 1);
}

TEST_F(FleetStepTest, CapturesAnUndefendedPlanetAndReinforcesItWithTheNextFleet) {
  MakeRunningGame(4, 10);
  Night.Game.Planets[6].Ships = 0;
  Launch(1, 1, 6, 20, 10);
  Launch(1, 1, 6, 15, 10);
  Night.Game.Turn = 11;
  auto lines = Step();
  auto expected = Join(AttackLines("ak0A", "mk06", 20, "mk0Null", 0),
                       {"mk0   Fleet Admiral ", "ak0A", "nl1 has won without a fight!", "mk0Fleet Admiral ",
                        "ak0A", "nl1 has reinforced", "mk0   World ", "ak06", "nl0 with ", "mk015",
                        "nl1 ships."});
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(Night.Game.Planets[6].Owner, 1);
  EXPECT_EQ(Night.Game.Planets[6].Ships, 35);
  EXPECT_EQ(Night.Game.Empires[1].PlanetCount, 2);
  EXPECT_EQ(Night.Game.Empires[0].PlanetCount, 40);  // recounted
}

TEST_F(FleetStepTest, BattleOutcomesAndEliminations) {
  const std::set<std::string> verbs = {"crushed",   "eliminated",   "erased",    "demolished",
                                       "destroyed", "exterminated", "wiped out", "conquered",
                                       "dissected", "terminated"};
  // An overwhelming attack on empire 2's only planet: captured, and empire 2,
  // with no fleet in flight, is eliminated after the outcome lines.
  MakeRunningGame(4, 10);
  Night.Game.Planets[1].Ships = 200000;
  Launch(1, 1, 2, 100000, 8);
  auto lines = Step();
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 13),
            AttackLines("ak0A", "bk02", 100000, "bk0B", 100));
  EXPECT_EQ(lines[14], "nl0   They have ");
  EXPECT_EQ(lines[16], "nl1 ships left.");
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[13], "kk1   The Attackers are Victorious.");
  EXPECT_EQ(lines[15], "mk0" + std::to_string(Night.Game.Planets[2].Ships));
  EXPECT_GT(Night.Game.Planets[2].Ships, 99000);
  EXPECT_EQ(Night.Game.Planets[2].Owner, 1);
  EXPECT_EQ(lines[17], "bk0B's");
  ASSERT_EQ(lines[18].rfind("kl1 empire has been ", 0), 0u);
  EXPECT_TRUE(verbs.count(lines[18].substr(20, lines[18].size() - 23))) << lines[18];
  EXPECT_EQ(lines[18].substr(lines[18].size() - 3), "!!!");
  EXPECT_TRUE(Night.Game.Empires[2].Finished);
  EXPECT_TRUE(Night.Game.Empires[2].Active);  // the admiral is told on the next visit
  EXPECT_EQ(Night.Game.EmpiresLeft, 3);
  EXPECT_EQ(Night.Game.Empires[1].PlanetCount, 2);

  // A hopeless attack is fought off; the planet keeps the survivors.
  MakeRunningGame(4, 10);
  Launch(3, 3, 2, 1, 8);
  lines = Step();
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[13], "kk1   The Defenders have fought off the Aggressors.");
  EXPECT_EQ(lines[14], "mk0   " + std::to_string(Night.Game.Planets[2].Ships));
  EXPECT_EQ(lines[15], "nl1 ships have survived.");
  EXPECT_EQ(Night.Game.Planets[2].Owner, 2);
  EXPECT_EQ(Night.Game.EmpiresLeft, 4);
}

TEST_F(FleetStepTest, AnEmpireWithFleetsInFlightOutlivesItsLastPlanet) {
  MakeRunningGame(4, 10);
  Night.Game.Planets[1].Ships = 200000;
  Launch(2, 2, 45, 1, 10);       // empire 2's fleet still in flight next turn
  Launch(1, 1, 2, 100000, 9);    // captures empire 2's home next turn
  Night.Game.Turn = 11;
  Step();
  EXPECT_EQ(Night.Game.Planets[2].Owner, 1);
  EXPECT_FALSE(Night.Game.Empires[2].Finished);
  EXPECT_EQ(Night.Game.Empires[2].PlanetCount, 0);
  // Its last fleet is fought off at planet 45: eliminated in that arrival.
  Night.Game.Planets[45].Ships = 1000;
  Night.Game.Turn = 30;
  auto lines = Step();
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[15], "nl1 ships have survived.");
  EXPECT_EQ(lines[16], "bk0B's");
  EXPECT_TRUE(Night.Game.Empires[2].Finished);
  EXPECT_EQ(Night.Game.EmpiresLeft, 3);
}

TEST_F(FleetStepTest, FleetOfAnAdmiralWhoLeftLandsForTheNullEmpire) {
  MakeRunningGame(4, 10);
  Night.Game.Planets[2].Ships = 200000;
  Launch(2, 2, 1, 100000, 8);
  Launch(2, 2, 7, 50, 8);
  // The admiral abdicated meanwhile: counters cleared, not Active.
  Night.Game.Empires[2].Active = false;
  Night.Game.Empires[2].Finished = true;
  Night.Game.Empires[2].FleetsInSpace = 0;
  Night.Game.Empires[2].ShipsInSpace = 0;
  Night.Game.Planets[2].Owner = 0;
  Night.Game.EmpiresLeft = 3;
  auto lines = Step();
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 13),
            AttackLines("mk0Null", "ak01", 100000, "ak0A", 100));
  EXPECT_EQ(Night.Game.Planets[1].Owner, 0);
  // The second fleet reinforces the Null empire's planet 7.
  std::vector<std::string> reinforce = {"mk0Fleet Admiral ", "mk0Null", "nl1 has reinforced", "mk0   World ",
                                        "mk07", "nl0 with ", "mk050", "nl1 ships."};
  EXPECT_EQ(std::vector<std::string>(lines.end() - 8, lines.end()), reinforce);
  EXPECT_EQ(Night.Game.Planets[7].Ships, 55);
  EXPECT_EQ(Night.Game.Empires[2].FleetsInSpace, 0);
  EXPECT_EQ(Night.Game.Empires[2].ShipsInSpace, 0);
  EXPECT_TRUE(Night.Game.Empires[1].Finished);  // empire 1 lost its only planet
}

// Records the door never writes: no ships, a planet outside 1 to 45, an
// empire outside the table. They are dropped without effect.
TEST_F(FleetStepTest, RecordsTheDoorNeverWritesAreDroppedUnfought) {
  struct Case { int empire, from, to; int32_t ships; } cases[] = {
      {1, 1, 2, 0}, {1, 1, 2, -5}, {1, 1, 46, 10}, {1, 0, 2, 10}, {11, 1, 2, 10}};
  for (const Case& c : cases) {
    MakeRunningGame(4, 10);
    Launch(c.empire, c.from, c.to, c.ships, 9);
    Launch(3, 3, 3, 4, 9);  // a sound fleet behind it still lands
    GameData before = Night.Game;
    auto lines = Step();
    ASSERT_EQ(lines.size(), 8u) << c.ships;
    EXPECT_EQ(lines[2], "nl1 has reinforced");
    EXPECT_EQ(Night.Game.Planets[2].Ships, 100);
    EXPECT_EQ(Night.Game.Planets[2].Owner, 2);
    EXPECT_EQ(Night.Game.Planets[3].Ships, 100);  // 4 sent off and back
    EXPECT_EQ(Night.Game.FleetCount, 0);
    EXPECT_FALSE(Exists("AXGAME1.FLT"));
    EXPECT_EQ(Night.Game.Empires[1].FleetsInSpace, before.Empires[1].FleetsInSpace);
    EXPECT_EQ(Night.Game.Empires[1].ShipsInSpace, before.Empires[1].ShipsInSpace);
    EXPECT_EQ(Night.Game.EmpiresLeft, 4);
  }
}

TEST_F(FleetStepTest, EliminationsNeverCountBelowNoEmpireLeft) {
  MakeRunningGame(4, 10);
  Night.Game.EmpiresLeft = 0;  // inconsistent: every empire already counted out
  OpenTurnLog(1);
  EliminateEmpire(2);
  CloseTurnLog();
  EXPECT_EQ(Night.Game.EmpiresLeft, 0);
  EXPECT_TRUE(Night.Game.Empires[2].Finished);
}

TEST_F(FleetStepTest, TemporaryNameIsDrawnBeforeAnyFleetLands) {
  // The first three draws name the temporary file; the battle draws follow.
  MakeRunningGame(4, 10);
  Launch(1, 1, 2, 90, 8);
  RandomizeWith(5);
  Step();
  GameData first = Night.Game;
  MakeRunningGame(4, 10);
  Launch(1, 1, 2, 90, 8);
  RandomizeWith(5);
  for (int i = 0; i < 3; ++i) Random(26);
  int32_t a = 90, d = 100;
  ResolveBattle(a, d);
  EXPECT_EQ(first.Planets[2].Ships, d == 0 ? a : d);
}

}  // namespace
