// The launch dialogue's checks and file effects, and the distance
// calculator, run in-process on the console view.
#include "door/fleet_launch.h"

#include <gtest/gtest.h>

#include "door/door_guard.h"
#include "door/door_state.h"
#include "door/game_screen.h"
#include "door/game_test_support.h"

namespace {

using axtest::FileBytes;
using gametest::GameScreenTest;
using gametest::SmallGame;

// Each test starts from the same visit: empire 1 is the caller's, the turn is 7 and planet 1 holds
// 25 ships. The tests' numbers build on these values.
class LaunchTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    StartVisit(SmallGame(), true, 1);
    // LaunchFleet repaints only the top line and one ship cell, so the table must already be on
    // the screen for the row checks to find the rest of a row.
    ShowStatusScreen();
  }
};

TEST_F(LaunchTest, LaunchAppendsTheFleetSavesTheGameAndRedrawsTwoCells) {
  // Planet 2 is on row (2 - 1) % 15 + 3 = 4; its row is kept to show that a launch from planet 1
  // leaves the neighbour alone.
  const std::string row2 = Line(4);
  Type("1\r16\r5\r");
  LaunchFleet();  // a launch waits for no key

  std::vector<uint8_t> fleets = FileBytes(Path("AXGAME1.FLT"));
  // One record is nine bytes: from 1, to 16, the turn 7 in two bytes, empire 1, then the 5 ships
  // in four bytes, low byte first.
  EXPECT_EQ(fleets, (std::vector<uint8_t>{1, 16, 7, 0, 1, 5, 0, 0, 0}));
  GameData disk = OnDisk();
  EXPECT_EQ(disk.FleetCount, 1);
  EXPECT_EQ(disk.Planets[1].Ships, 20);
  EXPECT_EQ(disk.Planets[1].Owner, 1);
  EXPECT_EQ(disk.Empires[1].FleetsInSpace, 1);
  EXPECT_EQ(disk.Empires[1].ShipsInSpace, 5);
  EXPECT_EQ(Encoded(disk), Encoded(Door.InGameData));

  EXPECT_EQ(Line(1), "This is turn 7.  You have 5 ships in 1 fleet in deep space.");
  // The cell of planet 1 starts at column 0 / 15 * 26 + 17 = 17 and is six wide, so it ends at
  // column 22, with 25 - 5 = 20 ships.
  EXPECT_EQ(Line(3).substr(0, 22), "     1    1   10    20");
  EXPECT_EQ(Attr(22, 3), 11);
  EXPECT_EQ(Line(4), row2);

  // All the rest, to the planet itself: a valid fleet; then the planet is empty.
  Type(" 1\r+1\r$14\r");
  // The answers also cover the number forms accepted: a leading blank, a plus sign and $ for
  // hexadecimal. $14 is 20, just what the first launch left.
  LaunchFleet();
  fleets = FileBytes(Path("AXGAME1.FLT"));
  ASSERT_EQ(fleets.size(), 18u);
  EXPECT_EQ(std::vector<uint8_t>(fleets.begin(), fleets.begin() + 9),
            (std::vector<uint8_t>{1, 16, 7, 0, 1, 5, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(fleets.begin() + 9, fleets.end()),
            (std::vector<uint8_t>{1, 1, 7, 0, 1, 20, 0, 0, 0}));
  EXPECT_EQ(Line(1), "This is turn 7.  You have 25 ships in 2 fleets in deep space.");
  EXPECT_EQ(Line(3).substr(16, 6), "     0");
  disk = OnDisk();
  EXPECT_EQ(disk.Planets[1].Ships, 0);
  // An emptied planet keeps its owner, which is why the next attempt is refused for lack of ships
  // and not for lack of control.
  EXPECT_EQ(disk.Planets[1].Owner, 1);
  EXPECT_EQ(disk.FleetCount, 2);

  // One answer is enough: the origin is checked before the destination is asked for. The x then
  // answers the key wait of the error screen, which a successful launch doesn't have.
  Type("1\r");
  WithKeys('x', [] { LaunchFleet(); });
  EXPECT_EQ(Line(20), "You have no ships on that planet.") << Dump();
  EXPECT_EQ(FileBytes(Path("AXGAME1.FLT")).size(), 18u);
}

TEST_F(LaunchTest, OneShipIsSingularAndAFullCountIsStoredInFull) {
  Door.InGameData.Planets[3].Owner = 1;
  Door.InGameData.Planets[3].Ships = 70000;
  StoreGameData();
  Type("3\r45\r70000\r");
  LaunchFleet();
  std::vector<uint8_t> fleets = FileBytes(Path("AXGAME1.FLT"));
  ASSERT_EQ(fleets.size(), 9u);
  // 70000 is 112 + 17 * 256 + 1 * 65536, so a count cut to 16 bits would show up here.
  EXPECT_EQ(std::vector<uint8_t>(fleets.begin() + 5, fleets.end()), (std::vector<uint8_t>{112, 17, 1, 0}));
  EXPECT_EQ(Line(1), "This is turn 7.  You have 70000 ships in 1 fleet in deep space.");
  EXPECT_EQ(Line(5).substr(16, 6), "     0");

  Type("1\r2\r1\r");
  LaunchFleet();
  EXPECT_EQ(Line(1), "This is turn 7.  You have 70001 ships in 2 fleets in deep space.");
  // The totals are cleared in memory only. The launch must build on them, giving 1 ship in 1
  // fleet; totals taken from the file would give 70002 ships in 3 fleets.
  Door.InGameData.Empires[1].ShipsInSpace = 0;
  Door.InGameData.Empires[1].FleetsInSpace = 0;
  Type("1\r2\r1\r");
  LaunchFleet();
  EXPECT_EQ(Line(1), "This is turn 7.  You have 1 ship in 1 fleet in deep space.");
}

TEST_F(LaunchTest, EveryInvalidAnswerCancelsWithItsReasonAndChangesNothing) {
  Door.InGameData.Planets[4].Owner = 1;
  Door.InGameData.Planets[4].Ships = 0;
  Door.InGameData.Planets[5].Owner = 1;
  Door.InGameData.Planets[5].Ships = -3;
  StoreGameData();
  // The rows follow the order of the checks. 256 and 301 would become 0 and 45 in a byte, so the
  // range must be tested before the order is narrowed for the fleet record. 4294967297 would wrap
  // to 1 in 32 bits, and 2147483648 is one above the int32_t maximum. $1A is 26, one ship more
  // than planet 1 has. A trailing blank is refused although a leading one is accepted.
  const struct {
    const char* answers;
    const char* reason;
  } cases[] = {
      {"abc\r", "abc must be a number."},
      {"\r", " must be a number."},
      {"1 \r", "1  must be a number."},
      {"0\r", "Planets are numbered from 1 to 45."},
      {"46\r", "Planets are numbered from 1 to 45."},
      {"256\r", "Planets are numbered from 1 to 45."},
      {"301\r", "Planets are numbered from 1 to 45."},
      {"-1\r", "Planets are numbered from 1 to 45."},
      {"4294967297\r", "4294967297 must be a number."},
      {"2\r", "You do not control that planet."},
      {"16\r", "You do not control that planet."},
      {"4\r", "You have no ships on that planet."},
      {"5\r", "You have no ships on that planet."},
      {"1\rxyz\r", "xyz must be a number."},
      {"1\r\r", " must be a number."},
      {"1\r46\r", "Planets are numbered from 1 to 45."},
      {"1\r301\r", "Planets are numbered from 1 to 45."},
      {"1\r2\r0\r", "You don't have that many ships."},
      {"1\r2\r-5\r", "You don't have that many ships."},
      {"1\r2\r26\r", "You don't have that many ships."},
      {"1\r2\r$1A\r", "You don't have that many ships."},
      {"1\r2\rten\r", "ten must be a number."},
      {"1\r2\r2147483648\r", "2147483648 must be a number."},
  };
  // Both copies are taken once, before the loop, so a change left by one case also fails the cases
  // after it.
  const std::vector<uint8_t> fileBefore = FileBytes(Path("AXGAME1.DAT"));
  const std::vector<uint8_t> memoryBefore = Encoded(Door.InGameData);
  for (const auto& c : cases) {
    Type(c.answers);
    WithKeys('x', [] { LaunchFleet(); });
    const int heading = FindLine("Input Error - Fleet Launch Cancelled", 19);
    ASSERT_EQ(heading, 19) << c.answers << Dump();
    ASSERT_EQ(Line(20), c.reason) << c.answers;
    ASSERT_EQ(Line(21), "Press almost any key to continue.") << c.answers;
    // 140 is light red (12) plus 128 for blinking. The heading's first part is 12 characters long,
    // so column 13 is where the steady colour starts.
    ASSERT_EQ(Attr(1, 19), 140);
    ASSERT_EQ(Attr(13, 19), 12);
    ASSERT_EQ(Attr(1, 20), 14);
    ASSERT_EQ(FileBytes(Path("AXGAME1.DAT")), fileBefore) << c.answers;
    ASSERT_EQ(Encoded(Door.InGameData), memoryBefore) << c.answers;
    ASSERT_FALSE(std::filesystem::exists(Path("AXGAME1.FLT"))) << c.answers;
  }
}

TEST_F(LaunchTest, LaunchIsCheckedAgainWhenTheGameChangedMeanwhile) {
  // Another node's launch from planet 1 (20 of its 25 ships) in the same
  // turn: this node's launch is checked against the file and keeps it.
  GameData other = Door.InGameData;
  other.Planets[1].Ships = 5;
  other.FleetCount = 1;
  // Only the file changes; Door.InGameData still shows 25 ships. An order for 10 therefore passes
  // the dialogue's checks and is refused in CommitLaunch, after the refresh brings in the 5.
  SaveGameData(1, other, kModeWriteDenyAll);
  Type("1\r2\r10\r");
  WithKeys('x', [] { LaunchFleet(); });
  EXPECT_EQ(Line(20), "You don't have that many ships.") << Dump();
  EXPECT_FALSE(std::filesystem::exists(Path("AXGAME1.FLT")));
  EXPECT_EQ(Encoded(OnDisk()), Encoded(other));

  Type("1\r2\r5\r");
  LaunchFleet();
  GameData disk = OnDisk();
  EXPECT_EQ(disk.Turn, 7);
  // The other node's fleet was entered only in the game data's count, so the count reaches 2 while
  // the fleet file holds this launch alone.
  EXPECT_EQ(disk.FleetCount, 2);
  EXPECT_EQ(disk.Planets[1].Ships, 0);
  EXPECT_EQ(FileBytes(Path("AXGAME1.FLT")), (std::vector<uint8_t>{1, 2, 7, 0, 1, 5, 0, 0, 0}));
}

TEST_F(LaunchTest, ALaunchGivenBeforeANightIsNotSentIntoTheNewTurn) {
  // The daily event has run turn 8 since the screen was drawn: the caller is
  // told, nothing is written, and the status screen shows the new galaxy.
  GameData night = Door.InGameData;
  night.Turn = 8;
  // 35 ships would cover the order for 10, so only the change of turn can stop this launch.
  night.Planets[1].Ships = 35;
  SaveGameData(1, night, kModeWriteDenyAll);
  Type("1\r2\r10\r");
  // The whole output is captured because the status screen is redrawn after the notice. The
  // searches below start at the notice to prove that order.
  const std::string shown = Plain(CaptureLocal("x", [] { LaunchFleet(); }));
  EXPECT_FALSE(std::filesystem::exists(Path("AXGAME1.FLT")));
  EXPECT_EQ(Encoded(OnDisk()), Encoded(night));
  // Nothing was launched, but the refresh has already brought the new turn into memory.
  EXPECT_EQ(Encoded(Door.InGameData), Encoded(night));
  const size_t notice = shown.find("The galaxy has moved on to turn 8 meanwhile.");
  ASSERT_NE(notice, std::string::npos) << shown;
  EXPECT_NE(shown.find("Nothing has been changed.", notice), std::string::npos);
  const size_t redrawn = shown.find("This is turn 8.  You have Zero ships in Zero fleets", notice);
  ASSERT_NE(redrawn, std::string::npos) << shown;
  EXPECT_NE(shown.find("    1    1   10    35", redrawn), std::string::npos);
  EXPECT_EQ(shown.find("Launch Cancelled"), std::string::npos);
}

TEST_F(LaunchTest, SendCommandWithoutPlanetsOrAfterSurrender) {
  Door.InGameData.Empires[1].SurrenderPending = true;
  // CommandAreaNotice sets no window itself and writes from row 1 of the current one, so the
  // prompt comes first to put that row at screen row 19.
  ShowPrompt();
  WithKeys('x', [] { SendFleetCommand(); });
  EXPECT_EQ(Line(19), "Your ships and planets no longer respond to your controls.  They are waiting");
  EXPECT_EQ(Line(20), "for Fleet Admiral Null to take over.  You are now powerless.");
  EXPECT_EQ(Attr(5, 20), 14);
  EXPECT_EQ(Attr(1, 20), 11);
  EXPECT_EQ(Line(23), "Press almost any key to continue.");

  // The flag must be cleared first, since SendFleetCommand tests for surrender before it looks at
  // the planet count.
  Door.InGameData.Empires[1].SurrenderPending = false;
  Door.InGameData.Empires[1].PlanetCount = 0;
  ShowPrompt();
  WithKeys('x', [] { SendFleetCommand(); });
  EXPECT_EQ(Line(19), "You don't currently have any planets.  You better hope that your ships out");
  EXPECT_EQ(Line(20), "in hyperspace capture a planet.  Just sit back, relax, and DON'T PANIC!!!!");
  EXPECT_EQ(Line(23), "Press almost any key to continue.");
  EXPECT_FALSE(std::filesystem::exists(Path("AXGAME1.FLT")));
}

TEST_F(LaunchTest, DistanceCalculatorShowsDistanceAndTurns) {
  // The calculator reads Door.InGameData directly, without a refresh, so these positions needn't
  // be stored. Planet 45 is 3 rows and 3 columns away: the root of 18, shown as 4.24.
  Door.InGameData.Planets[45].Row = 4;  // planet 1 is at row 1, column 1
  Door.InGameData.Planets[45].Column = 4;
  Door.InGameData.Planets[44].Row = 1;
  Door.InGameData.Planets[44].Column = 2;
  Door.InGameData.Planets[43].Row = 20;
  Door.InGameData.Planets[43].Column = 20;
  const struct {
    const char* answers;
    const char* result;
  } cases[] = {
      {"1\r45\r", "The planets are 4.24 spaces apart.  It would take 2 turns to travel that far."},
      {"1\r44\r", "The planets are 1.00 spaces apart.  It would take 1 turn to travel that far."},
      {"1\r1\r", "The planets are 0.00 spaces apart.  It would take 1 turn to travel that far."},
      {"43\r1\r", "The planets are 26.87 spaces apart.  It would take 10 turns to travel that far."},
  };
  for (const auto& c : cases) {
    Type(c.answers);
    // Unlike a launch, the calculator waits for a key after a good result too.
    WithKeys('x', [] { DistanceCalculator(); });
    ASSERT_EQ(Line(19), "Planet to Planet Distance Calculator");
    ASSERT_EQ(Line(22), c.result) << Dump();
    ASSERT_EQ(Line(23), "Press almost any key to continue.");
    ASSERT_EQ(Attr(17, 22), 15);  // the distance
  }
  Door.InGameData.Planets[45].Column = 4;  // 3 columns and 4 rows apart
  Door.InGameData.Planets[45].Row = 5;
  Type("1\r45\r");
  WithKeys('x', [] { DistanceCalculator(); });
  // Unequal differences on both axes: the root of 3 * 3 + 4 * 4 is exactly 5.
  EXPECT_EQ(Line(22), "The planets are 5.00 spaces apart.  It would take 2 turns to travel that far.");

  const struct {
    const char* answers;
    const char* reason;
  } errors[] = {
      {"x\r", "x must be a number."},
      {"46\r", "Planets are numbered from 1 to 45."},
      {"1\r\r", " must be a number."},
      {"1\r0\r", "Planets are numbered from 1 to 45."},
  };
  for (const auto& c : errors) {
    Type(c.answers);
    WithKeys('x', [] { DistanceCalculator(); });
    ASSERT_EQ(Line(19), "Computer Error - Calculation Sequence Cancelled") << c.answers << Dump();
    ASSERT_EQ(Line(20), c.reason) << c.answers;
    ASSERT_EQ(Attr(1, 19), 140);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("AXGAME1.FLT")));
}

}  // namespace
