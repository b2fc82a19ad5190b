// The player listing, the screen map with its blinking highlight and the
// printer map, on the console view.
#include "door/maps.h"

#include <gtest/gtest.h>

#include "door/door_state.h"
#include "door/game_test_support.h"
#include "kit/multitasker.h"
#include "testing/fake_clock.h"

namespace {

using gametest::GameScreenTest;
using gametest::SmallGame;

// Starts every test inside a visit to SmallGame, a game of three empires, seen by empire 1. Tests
// that need another game or viewer call StartVisit again.
class MapsTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    StartVisit(SmallGame(), true, 1);
  }
};

TEST_F(MapsTest, PlayerListingSitsMidScreenWithCountsAndOutcomes) {
  GameData g = SmallGame();
  g.PlayerCount = 9;
  // With 39 characters the gap is 42 - 39 = 3 blanks, followed by the count in five places: six
  // blanks and "27" in the expected line.
  const std::string longName(39, 'Z');
  for (int e = 4; e <= 9; ++e) {
    g.Empires[e].Name = e == 9 ? longName : std::string(1, static_cast<char>('A' + e));
    g.Empires[e].PlanetCount = static_cast<uint8_t>(e * 3);
  }
  // Empire 2 has both flags set, which shows that "winner" is tested before "dead".
  g.Empires[2].Winner = g.Empires[2].Finished = true;
  g.Empires[3].Finished = true;
  StartVisit(g, true, 1);
  WithKeys('x', [] { ShowPlayers(); });
  // 24 lines and 9 empires give (24 - 9 + 1) / 2 - 2 = 6 for the title line.
  EXPECT_EQ(Line(6), "Player Listing") << Dump();
  EXPECT_EQ(Line(7), "");
  EXPECT_EQ(Line(8), "Number   Player                                                 Planets");
  EXPECT_EQ(Line(9), "    1    Fleet Admiral Ann" + std::string(39, ' ') + "    1");
  EXPECT_EQ(Line(10), "    2    Fleet Admiral Bob" + std::string(39, ' ') + " winner");
  EXPECT_EQ(Line(11), "    3    Fleet Admiral Cy" + std::string(40, ' ') + "  dead");
  EXPECT_EQ(Line(12), "    4    Fleet Admiral E" + std::string(41, ' ') + "   12");
  EXPECT_EQ(Line(17), "    9    Fleet Admiral " + longName + "      27");
  EXPECT_EQ(Line(24), "Press almost any key to continue.");
  EXPECT_EQ(Attr(5, 9), 14);   // the viewer's own number
  EXPECT_EQ(Attr(5, 10), 6);
  EXPECT_EQ(Attr(10, 9), 11);  // names in their empire's colour
  EXPECT_EQ(Attr(10, 10), 10);
  // The number takes 5 columns, the blanks and title 18, name and gap 42, the count 5: its last
  // digit stands in column 70.
  EXPECT_EQ(Attr(70, 9), 14);  // the count in the number's colour
  EXPECT_EQ(Attr(70, 12), 6);

  g.PlayerCount = 4;
  StartVisit(g, true, 1);
  WithKeys('x', [] { ShowPlayers(); });
  // With four empires (24 - 4 + 1) / 2 - 2 is 10 - 2 = 8, the halving rounding down.
  EXPECT_EQ(Line(8), "Player Listing");

  // A short screen starts the listing on its first line, not off the screen.
  g.PlayerCount = 9;
  StartVisit(g, true, 1);
  Kit.session.ScreenLines = 10;
  const std::string stream = CaptureLocal("x", [] { ShowPlayers(); });
  EXPECT_NE(stream.find("\x1b[1;1HPlayer Listing"), std::string::npos) << stream;
}

TEST_F(MapsTest, ScreenMapPlacesPlanetsInOwnerColoursAndMovesTheBlink) {
  WithKeys('x', [] { ShowMap(); });
  std::string ruler = "   ";
  for (int c = 1; c <= 20; ++c) ruler += (c < 10 ? "  " : " ") + std::to_string(c);
  EXPECT_EQ(Line(1), ruler) << Dump();
  EXPECT_EQ(Line(2).substr(0, 6), "  1  1");
  // Planet 2 in grid column 5 is written at screen column 3 * 5 + 2 = 17, two places wide, so its
  // digit stands in column 18.
  EXPECT_EQ(Line(2).substr(15, 3), "  2");
  EXPECT_EQ(Line(21), " 20");
  EXPECT_EQ(Line(23), "Press player number or almost other any key to continue.");
  // Planet 1 at row 1, column 1; planet 2 at column 5; planet 6 at row 3.
  EXPECT_EQ(Attr(6, 2), 11);
  EXPECT_EQ(Attr(18, 2), 10);
  EXPECT_EQ(Attr(6, 4), 14);
  EXPECT_EQ(ConsoleCellAt(6, 4).ch, '6');

  EXPECT_TRUE(MapKey('2'));
  // Blinking adds 128 to the attribute: 138 is empire 2's 10 with the blink bit.
  EXPECT_EQ(Attr(18, 2), 138);
  EXPECT_EQ(Attr(6, 2), 11);
  // MapKey must put the cursor back at the prompt after drawing among the planets.
  EXPECT_EQ(ConsoleCursorLine(), 23);
  EXPECT_TRUE(MapKey('0'));  // the unowned planets blink, empire 2's are plain again
  EXPECT_EQ(Attr(6, 4), 142);
  EXPECT_EQ(Attr(18, 2), 10);
  // Empire 0 is highlighted already, so the key redraws nothing but still keeps the map open.
  EXPECT_TRUE(MapKey('0'));
  EXPECT_EQ(Attr(6, 4), 142);
  Door.InGameData.Empires[3].PlanetCount = 0;
  EXPECT_TRUE(MapKey('3'));  // no planets: nothing changes, the map stays
  EXPECT_EQ(Attr(6, 4), 142);
  // Planet 3, in grid column 9, still has its owner in the planet table; only the empire's count
  // was set to 0, and that count is what MapKey tests.
  EXPECT_EQ(Attr(30, 2), 12);
  EXPECT_FALSE(MapKey('4'));  // above the number of players
  EXPECT_FALSE(MapKey('x'));
}

TEST_F(MapsTest, MonochromeMapBlinksTheViewersPlanets) {
  // Without colour the attributes tell only owned (15) from free (7), and blinking (128 more)
  // marks the highlighted empire.
  Kit.output.LocalColour = false;
  WithKeys('x', [] { ShowMap(); });
  EXPECT_EQ(Attr(6, 2), 143);
  EXPECT_EQ(Attr(18, 2), 15);
  EXPECT_EQ(Attr(6, 4), 7);
  EXPECT_TRUE(MapKey('1'));  // already blinking
  EXPECT_EQ(Attr(6, 2), 143);
  EXPECT_TRUE(MapKey('2'));
  // Moving the highlight must also redraw the old empire's planets plain, or two empires would
  // blink at once.
  EXPECT_EQ(Attr(6, 2), 15);
  EXPECT_EQ(Attr(18, 2), 143);
  EXPECT_TRUE(MapKey('0'));
  EXPECT_EQ(Attr(6, 4), 135);
  EXPECT_EQ(Attr(18, 2), 15);

  // Viewer 0 is an observer, for whom the free planets blink from the start.
  StartVisit(SmallGame(), false, 0);
  WithKeys('x', [] { ShowMap(); });
  EXPECT_EQ(Attr(6, 4), 135);
  EXPECT_EQ(Attr(6, 2), 15);
}

TEST_F(MapsTest, PrinterMapIsPlainTextOfTheGrid) {
  // PrinterMap waits in a loop until TickCount has moved on by five seconds; the fake clock stands
  // in for the real one during the call.
  axtest::UseFakeClock(0, 40);
  const std::string stream = CaptureLocal("x", [] { PrinterMap(); });
  axtest::UseRealClock();
  const size_t mapStart = stream.find("Galaxy Map for Fleet Admiral");
  const size_t mapEnd = stream.find("Please press almost any key to return to the game. ");
  ASSERT_NE(mapStart, std::string::npos);
  ASSERT_NE(mapEnd, std::string::npos);
  // The range runs from the grid's title to the closing prompt. The coloured notice and the
  // redrawn status screen lie outside it and may hold escape sequences.
  EXPECT_EQ(stream.substr(mapStart, mapEnd - mapStart).find('\x1b'), std::string::npos);

  std::string expect =
      "Galaxy Map for your printer -\r\n\r\nNote:  This will send a copy of the map to you.  "
      "This map is designed to be\r\ncaptured by your printer, or in a log.\r\n\r\n"
      "Please set up your printer, or open your log now.\r\n"
      "Please press almost any key to start...\r\n\r\n"
      "Galaxy Map for Fleet Admiral Ann\r\n\r\n       ";
  for (int c = 1; c <= 20; ++c) expect += (c < 10 ? "  " : " ") + std::to_string(c);
  expect += "\r\n";
  for (int r = 1; r <= 20; ++r) {
    std::string row = (r < 10 ? "      " : "     ") + std::to_string(r);
    for (int c = 1; c <= 20; ++c) {
      // Planets lie on the odd rows 1 to 17, in columns 1, 5, 9, 13 and 17.
      const int p = r % 2 == 1 && r <= 17 && c % 4 == 1 ? (r - 1) / 2 * 5 + (c - 1) / 4 + 1 : 0;
      // Row 3, column 5 gives (3 - 1) / 2 * 5 + (5 - 1) / 4 + 1 = 7, so planet 7 is expected
      // there.
      row += p == 0 ? "  ." : (p < 10 ? "  " : " ") + std::to_string(p);
    }
    // Seven places for the row number and 20 cells of three make 67.
    ASSERT_EQ(row.size(), 67u);
    expect += row + "\r\n";
  }
  expect += "\r\nThe map is finished.\r\nPlease press almost any key to return to the game. ";
  const std::string text = Plain(stream);
  EXPECT_NE(text.find(expect), std::string::npos) << text;
  // The status screen is drawn again at the end.
  EXPECT_NE(stream.find("\x1b[2J", mapEnd), std::string::npos);
  EXPECT_NE(text.find("This is turn 7.", mapEnd), std::string::npos);
}

}  // namespace
