// Tests of the in-game screens: answer conversion, status screen, commands.
#include "door/in_game.h"

#include <gtest/gtest.h>

#include <climits>

#include "door/door_state.h"
#include "door/game_screen.h"
#include "door/game_test_support.h"
#include "door/key_input.h"
#include "kit/multitasker.h"
#include "kit/ticks.h"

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
  Kit.session.TimeLimited = true;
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
  Kit.output.LocalColour = false;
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
    SetColour(Colour::Blue);
    EmpireColour(e);
    ASSERT_EQ(GetAttributes() >> 8, colours[e]) << "empire " << e;
  }
  SetColour(Colour::Blue);
  EmpireColour(20);
  EXPECT_EQ(GetAttributes() >> 8, 1);  // outside the table: unchanged
  Kit.output.LocalColour = false;
  EmpireColour(3);
  EXPECT_EQ(GetAttributes() >> 8, 15);
  EmpireColour(1);
  EXPECT_EQ(GetAttributes() >> 8, 7);
  Door.InGameMember = false;
  EmpireColour(3);
  EXPECT_EQ(GetAttributes() >> 8, 7);
}

}  // namespace

namespace {

using axtest::FileBytes;
using gametest::GameScreenTest;
using gametest::SmallGame;

class CommandLoopTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    WritePlayers({"Ann", "Bob", "Cy"});
    Door.CurrentPlayer = PlayerOnDisk(1);
    for (GameSlot& s : Door.DoorSlots) s = GameSlot();
    Door.DoorSlots[0].InProgress = true;
    Door.DoorSlots[1].InProgress = true;
  }
  void TearDown() override {
    Kit.session.TimeLimited = false;
    GameScreenTest::TearDown();
  }
};

TEST_F(CommandLoopTest, MemberLeavingRecordsTheTurnAndObserverWritesNothing) {
  SaveGameData(1, SmallGame(), kModeWriteDenyAll, 1);
  SaveGameData(2, SmallGame(), kModeWriteDenyAll, 1);
  // "q" asks, "n" stays, then "q" "y" leaves; the feeder repeats the keys.
  WithKeys("qnqy", [] { PlayGame(1); });
  GameData expect = SmallGame();
  expect.Empires[1].LastPlayedTurn = 7;
  EXPECT_EQ(Encoded(OnDisk(1)), Encoded(expect));

  const std::vector<uint8_t> before = FileBytes(Path("AXGAME2.DAT"));
  WithKeys("qy", [] { PlayGame(2); });  // not the caller's game: an observer
  EXPECT_FALSE(Door.InGameMember);
  EXPECT_EQ(Door.ViewerEmpire, 0);
  EXPECT_EQ(FileBytes(Path("AXGAME2.DAT")), before);
}

TEST_F(CommandLoopTest, LeavingKeepsWhatOthersWroteMeanwhile) {
  StartVisit(SmallGame(), true, 1);
  GameData other = SmallGame();  // another member's launch, and a new turn
  other.FleetCount = 1;
  other.Planets[2].Ships = 1;
  other.Empires[2].FleetsInSpace = 1;
  other.Empires[2].ShipsInSpace = 9;
  other.Turn = 8;
  SaveGameData(1, other, kModeWriteDenyAll);
  StoreLastPlayedTurn();
  GameData expect = other;
  expect.Empires[1].LastPlayedTurn = 7;  // the turn the caller saw
  EXPECT_EQ(Encoded(OnDisk()), Encoded(expect));

  // Without changes by others the visit's own copy is what is written.
  StartVisit(SmallGame(), true, 1);
  Door.InGameData.Planets[1].Ships = 3;
  StoreLastPlayedTurn();
  EXPECT_EQ(OnDisk().Planets[1].Ships, 3);
  EXPECT_EQ(OnDisk().Empires[1].LastPlayedTurn, 7);
}

TEST_F(CommandLoopTest, TimeWarningsAndTheEndOfTheCallersTime) {
  StartVisit(SmallGame(), true, 1);
  Kit.session.TimeLimited = true;
  SetTicksLeft(3 * kTicksPerMinute + 500);
  ShowPrompt();
  EXPECT_EQ(Line(19), "You have less than 3 minutes left.");
  EXPECT_EQ(Line(20), "");
  EXPECT_EQ(Line(21), "Fleet Admiral Ann [1] enter your move >");
  EXPECT_FALSE(Kit.session.SessionOver);
  Type("T");
  WithKeys('x', [] { DoCommand(); });
  EXPECT_EQ(Line(19), "You have less than 3 minutes remaining.");
  EXPECT_EQ(Line(23), "Press almost any key to continue.");

  SetTicksLeft(5 * kTicksPerMinute + 500);
  ShowPrompt();
  EXPECT_EQ(Line(19), "Fleet Admiral Ann [1] enter your move >");

  // No time left: the game is left at the next prompt, and saved as on Q.
  SaveGameData(1, SmallGame(), kModeWriteDenyAll, 1);
  SetTicksLeft(0);
  PlayGame(1);
  EXPECT_TRUE(Kit.session.SessionOver);
  EXPECT_EQ(Line(19), "Your time limit has expired.  Game is being exited.");
  EXPECT_EQ(OnDisk().Empires[1].LastPlayedTurn, 7);

  Kit.session.TimeLimited = false;
  Kit.session.SessionOver = false;
  ShowPrompt();
  Type("t");
  WithKeys('x', [] { DoCommand(); });
  EXPECT_EQ(Line(19), "This function is not operational.");
}

TEST_F(CommandLoopTest, InvalidKeysRingAndCommandsEchoAsTyped) {
  StartVisit(SmallGame(), true, 1);
  ShowPrompt();
  Type("z?c");
  const std::string stream = CaptureLocal("x", [] { DoCommand(); });
  EXPECT_NE(Plain(stream).find("\a\ac\r\n"), std::string::npos) << stream;
  EXPECT_FALSE(Kit.output.LocalColour);  // C toggled the colour flag in use
  EXPECT_EQ(Line(19), "Fleet Admiral Ann [1] enter your move >");
  ShowPrompt();
  Type("C");
  DoCommand();
  EXPECT_TRUE(Kit.output.LocalColour);
  EXPECT_EQ(Line(19), "Fleet Admiral Ann [1] enter your move > C");
  EXPECT_EQ(Attr(41, 19), 15);

  // With a caller the flag in use is the caller's.
  Kit.session.LocalMode = false;
  Kit.output.RemoteColour = false;
  ToggleColourInUse();
  EXPECT_TRUE(Kit.output.RemoteColour);
  EXPECT_TRUE(Kit.output.LocalColour);
  Kit.session.LocalMode = true;

  ShowPrompt();
  Type("Qn");
  DoCommand();
  EXPECT_EQ(Line(20), "Do you really want to quit? [Y/N] No");
}

}  // namespace
