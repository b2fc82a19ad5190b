/*
 * Checks distances, travel turns and the arrival rule on pairs of planets placed in memory. A
 * table pins chosen offsets to their results; a sweep over row and column offsets 0 to 19 then
 * holds TravelTurns to the turn in which FleetArrived first answers true, so the two formulas
 * cannot drift apart. The last test follows one fleet turn by turn.
 */
#include "records/galaxy_geometry.h"

#include <gtest/gtest.h>

namespace {

GameData TwoPlanets(int r1, int c1, int r2, int c2) {
  GameData g;
  g.Planets[1].Row = static_cast<uint8_t>(r1);
  g.Planets[1].Column = static_cast<uint8_t>(c1);
  g.Planets[2].Row = static_cast<uint8_t>(r2);
  g.Planets[2].Column = static_cast<uint8_t>(c2);
  return g;
}

TEST(GalaxyGeometryTest, DistancesAndTravelTurns) {
  struct Case {
    int r1, c1, r2, c2, squared, turns;
  } cases[] = {
      {1, 1, 4, 5, 25, 2},     // d = 5 exactly
      {7, 7, 7, 7, 0, 1},      // the same planet still takes a turn
      {3, 3, 3, 4, 1, 1},      // neighbours
      {3, 3, 4, 4, 2, 1},      // diagonal neighbours
      {5, 5, 7, 5, 4, 1},      // d = 2
      {1, 1, 2, 3, 5, 2},      // d = 2.236
      {1, 1, 9, 1, 64, 3},     // d = 8
      {1, 1, 6, 7, 61, 3},     // d = 7.81
      {2, 2, 11, 2, 81, 4},    // d = 9
      {1, 1, 20, 20, 722, 10},  // opposite corners
      {20, 1, 1, 20, 722, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r1 << "," << c.c1 << " to " << c.r2 << "," << c.c2);
    GameData g = TwoPlanets(c.r1, c.c1, c.r2, c.c2);
    ASSERT_EQ(PlanetDistanceSquared(g, 1, 2), c.squared);
    ASSERT_EQ(PlanetDistanceSquared(g, 2, 1), c.squared);
    // For d = 5 the sum is 6 / 3 + 0.999 = 2.999, cut to 2; d = 7.81 gives 3.936, cut to 3.
    ASSERT_EQ(TravelTurns(PlanetDistance(g, 1, 2)), c.turns);
  }
  EXPECT_EQ(PlanetDistance(TwoPlanets(1, 1, 4, 5), 1, 2), 5.0);
  EXPECT_NEAR(PlanetDistance(TwoPlanets(1, 1, 20, 20), 1, 2), 26.870, 0.001);
}

// The turns shown by the door equal the turns the arrival rule takes, for
// every offset planets on the grid can have.
TEST(GalaxyGeometryTest, TravelTurnsAgreeWithTheArrivalRule) {
  for (int dr = 0; dr <= 19; ++dr) {
    for (int dc = 0; dc <= 19; ++dc) {
      GameData g = TwoPlanets(1, 1, 1 + dr, 1 + dc);
      FleetRecord f;
      f.From = 1;
      f.To = 2;
      f.LaunchTurn = 100;
      // In the launch turn itself the left side of the rule is -1, below any distance, so the
      // search can start one turn later.
      int arrival = 101;
      while (!FleetArrived(g, f, arrival)) ++arrival;
      ASSERT_EQ(arrival - 100, TravelTurns(PlanetDistance(g, 1, 2))) << dr << "," << dc;
    }
  }
}

TEST(GalaxyGeometryTest, FleetOfTurnSevenOverFiveArrivesInTurnNine) {
  GameData g = TwoPlanets(1, 1, 4, 5);
  FleetRecord f;
  f.From = 1;
  f.To = 2;
  f.LaunchTurn = 7;
  // With d = 5, turn 8 gives 3 * 1 - 1 = 2, too little; turn 9 gives 3 * 2 - 1 = 5, just enough.
  EXPECT_FALSE(FleetArrived(g, f, 7));
  EXPECT_FALSE(FleetArrived(g, f, 8));
  EXPECT_TRUE(FleetArrived(g, f, 9));
  f.To = 1;
  EXPECT_TRUE(FleetArrived(g, f, 8));
}

}  // namespace
