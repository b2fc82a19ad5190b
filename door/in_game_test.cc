// Tests of the in-game screens: answer conversion, status screen, commands.
#include "door/in_game.h"

#include <gtest/gtest.h>

#include <climits>

#include "door/game_test_support.h"

TEST(ConvertAnswer, AcceptsSpacesSignAndHexadecimal) {
  struct Case {
    const char* answer;
    bool ok;
    int32_t value;
  } cases[] = {
      {"7", true, 7},
      {"   45", true, 45},
      {"+12", true, 12},
      {"-5", true, -5},
      {"0", true, 0},
      {"$2D", true, 45},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"  $7FFFFFFF", true, INT32_MAX},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"000000000000000012", true, 12},
      {"", false, 0},
      {"   ", false, 0},
      {"abc", false, 0},
      {"12 ", false, 0},
      {"1 2", false, 0},
      {"+-3", false, 0},
      {"--3", false, 0},
      {"+", false, 0},
      {"$", false, 0},
      {"$G", false, 0},
      {"1A", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"4.5", false, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    ASSERT_EQ(ConvertAnswer(c.answer, value), c.ok) << '"' << c.answer << '"';
    if (c.ok) {
      ASSERT_EQ(value, c.value) << '"' << c.answer << '"';
    }
  }
}

namespace {

using gametest::GameScreenTest;
using gametest::SmallGame;

class StatusScreenTest : public GameScreenTest {};

TEST_F(StatusScreenTest, MemberSeesOwnShipsAndTheTableInThreeColumns) {
  GameData g = SmallGame();
  g.Empires[1].ShipsInSpace = 1;
  g.Empires[1].FleetsInSpace = 1;
  StartVisit(g, true, 1);
  ShowStatusScreen();
  EXPECT_EQ(Line(1), "This is turn 7.  You have 1 ship in 1 fleet in deep space.");
  EXPECT_EQ(Line(2), "Planet Cont Prod Ships    Planet Cont Prod Ships    Planet Cont Prod Ships");
  std::string row1 = "     1    1   10    25";
  row1 += std::string(4, ' ') + "    16    0" + std::string(15, ' ') + "    31    0";
  EXPECT_EQ(Line(3), row1);
  // Another empire's planet shows what was reported, not what is there.
  EXPECT_EQ(Line(4).substr(0, 22), "     2    2   10     8");
  EXPECT_EQ(Line(17).substr(52), "    45    0");
  EXPECT_EQ(Line(18), "[S]end Fleet [M]ap [P]layers [W]orld Data [T]ime [I]nstructions [L]og [Q]uit");

  // Colours: owners in their empire's colour; column 2's unowned planets
  // brown for a member, column 3's in the Null empire's yellow.
  EXPECT_EQ(Attr(1, 3), 6);
  EXPECT_EQ(Attr(11, 3), 11);
  EXPECT_EQ(Attr(11, 4), 10);
  EXPECT_EQ(Attr(11, 5), 12);
  EXPECT_EQ(Attr(32, 3), 14);  // planet number, column 2
  EXPECT_EQ(Attr(37, 3), 6);
  EXPECT_EQ(Attr(58, 3), 6);   // planet number, column 3
  EXPECT_EQ(Attr(63, 3), 14);
  EXPECT_EQ(Attr(14, 1), 14);  // the turn number
  EXPECT_EQ(Attr(27, 1), 11);  // ships in space

  // Menu: key letters bright where available; no time limit, so T is plain.
  const struct { int column; uint8_t attr; } keys[] = {
      {1, 6}, {2, 15}, {3, 6}, {15, 15}, {21, 15}, {31, 15}, {44, 6}, {51, 15}, {66, 15}, {72, 15}};
  for (const auto& k : keys) ASSERT_EQ(Attr(k.column, 18), k.attr) << "column " << k.column;
}

TEST_F(StatusScreenTest, ZeroPluralsObserverLineAndUnavailableEntries) {
  GameData g = SmallGame();
  StartVisit(g, true, 2);
  ShowStatusScreen();
  EXPECT_EQ(Line(1), "This is turn 7.  You have Zero ships in Zero fleets in deep space.");

  g.Empires[2].SurrenderPending = true;
  g.Turn = 1;
  StartVisit(g, true, 2);
  TimeLimited = true;
  ShowStatusScreen();
  EXPECT_EQ(Attr(2, 18), 6);   // no [S]end Fleet after a surrender request
  EXPECT_EQ(Attr(44, 18), 15); // [T]ime with a time limit
  EXPECT_EQ(Attr(66, 18), 6);  // no [L]og on turn 1

  StartVisit(SmallGame(), false, 0);
  ShowStatusScreen();
  EXPECT_EQ(Line(1), "This is turn 7.");
  EXPECT_EQ(Line(3).substr(0, 22), "     1    1   10    20");
  EXPECT_EQ(Attr(37, 3), 14);  // an observer sees column 2's unowned planets in yellow
  EXPECT_EQ(Attr(2, 18), 6);   // the Null empire sends no fleets
}

TEST_F(StatusScreenTest, MonochromeBrightensOnlyTheMembersOwnEmpire) {
  LocalColour = false;
  StartVisit(SmallGame(), true, 1);
  ShowStatusScreen();
  EXPECT_EQ(Attr(11, 3), 15);
  EXPECT_EQ(Attr(11, 4), 7);
  EXPECT_EQ(Attr(14, 1), 15);
  EXPECT_EQ(Attr(1, 18), 7);
  EXPECT_EQ(Attr(2, 18), 15);
}

TEST_F(StatusScreenTest, EmpireColoursInColourAndMonochrome) {
  StartVisit(SmallGame(), true, 3);
  const uint8_t colours[20] = {14,  11,  10,  12,  13,  9,   3,   2,   4,   5,
                               142, 139, 138, 140, 141, 137, 131, 130, 132, 133};
  for (int e = 0; e < 20; ++e) {
    SetColour(1);
    EmpireColour(e);
    ASSERT_EQ(GetAttributes() >> 8, colours[e]) << "empire " << e;
  }
  SetColour(1);
  EmpireColour(20);
  EXPECT_EQ(GetAttributes() >> 8, 1);  // outside the table: unchanged
  LocalColour = false;
  EmpireColour(3);
  EXPECT_EQ(GetAttributes() >> 8, 15);
  EmpireColour(1);
  EXPECT_EQ(GetAttributes() >> 8, 7);
  InGameMember = false;
  EmpireColour(3);
  EXPECT_EQ(GetAttributes() >> 8, 7);
}

}  // namespace
