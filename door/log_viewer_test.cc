// The turn log viewer: the first turn of each choice, the colour markup,
// the stop at a damaged header and the paging. The local side runs in ANSI
// into a file, and the listing (everything before the status screen is
// drawn again) is read back through a terminal emulator.
#include "door/log_viewer.h"

#include <gtest/gtest.h>

#include <cctype>

#include "door/door_state.h"
#include "door/game_test_support.h"
#include "testing/screen_reader.h"
#include "testing/temp_dir.h"

using axtest::Terminal;

namespace {

using axtest::FileBytes;
using gametest::GameScreenTest;
using gametest::SmallGame;

class LogViewerTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    StartVisit(SmallGame(), true, 1);
    Kit.output.LocalDisplay = DisplayMode::Ansi;  // the prompt's window is recorded for the ANSI side too
  }

  void WriteLog(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    axtest::WriteAllBytes(Path("AXGAME1.LOG"), text);
  }

  // Runs the viewer from the prompt with every key wait answered by key;
  // returns what the local side was sent.
  std::string View(char key) {
    ShowPrompt();
    return CaptureLocal(std::string(1, key), [] { ViewTurnLog(); });
  }

  // The listing: what was sent after the choice line and before the status
  // screen was cleared again.
  static std::string Listing(const std::string& stream) {
    const std::string prompt = "[L,S,C,1..9,Q] \r\n";
    size_t from = stream.find(prompt);
    if (from == std::string::npos) return "";
    from += prompt.size();
    const size_t to = stream.find("\x1b[2J", from);
    return stream.substr(from, to == std::string::npos ? std::string::npos : to - from);
  }

  // What the local side was sent before the status screen was drawn again.
  static std::string Shown(const std::string& stream) {
    return stream.substr(0, stream.find("\x1b[2J"));
  }

  static int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(LogViewerTest, FirstTurnOfEachChoice) {
  Door.InGameData.Turn = 7;
  Door.InGameData.Empires[1].LastPlayedTurn = 4;
  const struct {
    char choice;
    uint16_t first;
  } member[] = {{'C', 0}, {'L', 7}, {'1', 7}, {'3', 5}, {'7', 1}, {'8', 1}, {'9', 1}, {'S', 5}};
  for (const auto& c : member) ASSERT_EQ(FirstTurnToShow(c.choice), c.first) << c.choice;

  Door.InGameMember = false;
  Door.ViewerEmpire = 0;
  EXPECT_EQ(FirstTurnToShow('S'), 7);  // EndTurn 1: the current turn
  Door.InGameData.EndTurn = 5;
  EXPECT_EQ(FirstTurnToShow('S'), 7);
  Door.InGameData.EndTurn = 6;
  EXPECT_EQ(FirstTurnToShow('S'), 6);
}

TEST_F(LogViewerTest, MissingLogIsReported) {
  const std::string stream = View('x');
  EXPECT_NE(stream.find("Daily Log file not found.\r\n\r\nPress almost any key to continue. "),
            std::string::npos);
}

#if AX_HAVE_VTERM
// The row of the emulated screen that shows text, 0 when none does.
int RowOf(const Terminal& vt, const std::string& text) {
  for (int y = 1; y <= 25; ++y) {
    if (vt.Text(y).find(text) != std::string::npos) return y;
  }
  return 0;
}

TEST_F(LogViewerTest, MarkupSetsColoursAndJoinsPiecesIntoLines) {
  WriteLog({"nl1before the first header", "---1", "mk1 Map available in AXGAME1.MAP.", "nl1",
            "---03", "mk0Fleet Admiral ", "ak0Ann", "nl1 has reinforced", "zz1odd colour", "x",
            "ab", "mk0", "nl1tail"});
  for (bool colour : {true, false}) {
    Kit.output.LocalColour = colour;
    const std::string stream = View('C');
    const std::string listing = Plain(Listing(stream));
    Terminal vt;
    vt.Feed(Shown(stream));
    const int header1 = RowOf(vt, "Daily Log for turn 1");
    ASSERT_GT(header1, 1) << listing;
    EXPECT_EQ(vt.Text(header1 - 1).substr(0, 26), "before the first header   ");
    EXPECT_EQ(vt.Text(header1 + 1).substr(0, 31), " Map available in AXGAME1.MAP. ");
    EXPECT_EQ(vt.Text(header1 + 2), std::string(80, ' '));
    EXPECT_EQ(vt.Text(header1 + 3).substr(0, 22), "Daily Log for turn 03 ");
    const int fleet = header1 + 4;
    EXPECT_EQ(vt.Text(fleet).substr(0, 33), "Fleet Admiral Ann has reinforced ");
    EXPECT_EQ(vt.Text(fleet + 1).substr(0, 11), "odd colour ");
    EXPECT_EQ(vt.Text(fleet + 2), std::string(80, ' '));  // "x": too short for markup
    EXPECT_EQ(vt.Text(fleet + 3), std::string(80, ' '));  // "ab"
    EXPECT_EQ(vt.Text(fleet + 4).substr(0, 5), "tail ");
    const std::string end = "End Report.  Press almost any key to continue ";
    EXPECT_EQ(vt.Text(fleet + 6).substr(0, end.size() + 1), end + " ");

    EXPECT_EQ(vt.Attr(1, header1), colour ? 6 : 7);
    EXPECT_EQ(vt.Attr(20, header1), colour ? 14 : 15);
    EXPECT_EQ(vt.Attr(2, header1 + 1), colour ? 14 : 15);
    EXPECT_EQ(vt.Attr(1, fleet), colour ? 14 : 15);
    EXPECT_EQ(vt.Attr(15, fleet), colour ? 11 : 15);
    EXPECT_EQ(vt.Attr(19, fleet), colour ? 6 : 7);
    EXPECT_EQ(vt.Attr(1, fleet + 1), 7);
    EXPECT_EQ(vt.Attr(1, fleet + 4), colour ? 6 : 7);
    // More than two counted lines: the status screen is drawn again.
    EXPECT_NE(stream.find("\x1b[2J", stream.find("End Report")), std::string::npos);
  }
}

TEST_F(LogViewerTest, ChoiceSelectsTheSectionsShown) {
  std::vector<std::string> log;
  for (int t = 1; t <= 7; ++t) {
    log.push_back("---" + std::to_string(t));
    log.push_back("nl1events of turn " + std::to_string(t));
  }
  WriteLog(log);
  const struct {
    char key;
    int first;
  } cases[] = {{'3', 5}, {'9', 1}, {'S', 5}, {'C', 1}, {'1', 7}};
  Door.InGameData.Empires[1].LastPlayedTurn = 4;
  for (const auto& c : cases) {
    const std::string listing = Plain(Listing(View(c.key)));
    for (int t = 1; t <= 7; ++t) {
      const bool shown = t >= c.first;
      ASSERT_EQ(listing.find("Daily Log for turn " + std::to_string(t) + "\r\n") != std::string::npos, shown)
          << c.key << " turn " << t;
      ASSERT_EQ(listing.find("events of turn " + std::to_string(t)) != std::string::npos, shown)
          << c.key << " turn " << t;
    }
  }
  // The last turn alone is a short report: the status screen stays as it is.
  const std::string stream = View('L');
  EXPECT_NE(Plain(stream).find("Daily Log for turn 7\r\nevents of turn 7\r\n\r\nEnd Report"),
            std::string::npos);
  EXPECT_NE(stream.find("events of turn 7"), std::string::npos);
  EXPECT_EQ(stream.find("events of turn 6"), std::string::npos);
  EXPECT_NE(stream.find("End Report"), std::string::npos);
  EXPECT_EQ(stream.find("\x1b[2J"), std::string::npos);
}

TEST_F(LogViewerTest, DamagedHeaderEndsTheReportQuietly) {
  for (const char* bad : {"---x", "---", "---1 ", "---$"}) {
    WriteLog({"---1", "nl1first", bad, "nl1never", "---3", "nl1third"});
    const std::string stream = View('C');
    EXPECT_NE(stream.find("first"), std::string::npos) << bad;
    EXPECT_EQ(stream.find("never"), std::string::npos) << bad;
    EXPECT_EQ(stream.find("third"), std::string::npos) << bad;
    EXPECT_EQ(stream.find("End Report"), std::string::npos) << bad;
    EXPECT_EQ(stream.find("\x1b[2J"), std::string::npos) << bad;
  }
  // A header number keeps its low 16 bits; leading spaces, a sign and "$" count.
  WriteLog({"--- +$10", "nl1hex", "---65543", "nl1wrapped"});
  Door.InGameData.Turn = 16;
  const std::string stream = View('1');
  EXPECT_NE(stream.find("Daily Log for turn "), std::string::npos);
  EXPECT_NE(Plain(stream).find("Daily Log for turn  +$10\r\nhex"), std::string::npos);
  EXPECT_NE(stream.find("hex"), std::string::npos);
  EXPECT_EQ(stream.find("wrapped"), std::string::npos);  // 65543 is turn 7
}

TEST_F(LogViewerTest, PagesPauseAfterAScreenOfCountedLines) {
  std::vector<std::string> log = {"---1"};
  for (int i = 1; i <= 60; ++i) {
    log.push_back("nl0piece ");
    log.push_back("nl1line " + std::to_string(i));
  }
  WriteLog(log);
  const std::string stream = View('C');
  const std::string listing = Plain(Listing(stream));
  const std::string pause = "--- Pause ([Q]uit) ---";
  ASSERT_EQ(Count(listing, pause), 2);
  // 24 lines on the screen: a pause after every 23 counted lines; the pieces
  // without a line break count nothing.
  const size_t first = listing.find(pause);
  EXPECT_EQ(Count(listing.substr(0, first), "\r\n"), 23);
  const size_t second = listing.find(pause, first + 1);
  EXPECT_EQ(Count(listing.substr(first, second - first), "\r\n"), 23);
  EXPECT_NE(listing.find("piece line 22\r\n" + pause), std::string::npos);
  // The pause line is erased and the listing goes on where it was.
  EXPECT_NE(stream.find(pause + "\x1b[79D\x1b[K"), std::string::npos);
  EXPECT_NE(listing.find(pause + "piece line 23"), std::string::npos);
  EXPECT_NE(listing.find("line 60\r\n\r\nEnd Report"), std::string::npos);
  EXPECT_NE(stream.find("\x1b[2J", stream.find("End Report")), std::string::npos);

  // A longer screen pages later.
  Kit.session.ScreenLines = 30;
  EXPECT_EQ(Count(Listing(View('C')), pause), 2);
  Kit.session.ScreenLines = 40;
  EXPECT_EQ(Count(Listing(View('C')), pause), 1);
}
#endif

}  // namespace
