// Text pages and the display-mode menu, seen through the real axbbs: a page
// is shown with I from the main menu, the display mode is chosen at the
// start of every run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/text_pages.h"
#include "testing/screen_process.h"

using screen_test::ScreenProcess;
using screen_test::Terminal;
using screen_test::TestDirectory;

namespace {

// The tests take this text as the sign that a page has ended and the main menu is back, and send
// the next menu key after it.
constexpr char kMenuPrompt[] = "Your Selection : ";

// Starts a remote caller and goes to the main menu with display mode `mode`.
::testing::AssertionResult ToMainMenu(ScreenProcess& p, const TestDirectory& d, char mode) {
  if (!p.Start(d.path, {d.Program("axbbs"), "/N:Reader", "/C:1"}, ScreenProcess::kRemote))
    return ::testing::AssertionFailure() << "start";
  // The || chain stops at the first prompt that fails to appear, so the dump shows the screen the
  // run got stuck on. The keys are sent one prompt at a time: display mode, then the title page,
  // then the menu.
  if (!p.SendAfter("pick a display mode", std::string(1, mode)) ||
      !p.SendAfter("Press almost any key to begin. ", "x") || !p.WaitForText(kMenuPrompt))
    return ::testing::AssertionFailure() << p.screen.Dump();
  return ::testing::AssertionSuccess();
}

TEST(TextPage, HexDigits) {
  // Letters go through (code mod 16) + 9: 'A' is 65, which gives 1 + 9 = 10, and 'a' is 97 with
  // the same result. 'G' is 71 and gives 7 + 9 = 16, which pins that values past F are not
  // clamped.
  struct {
    char c;
    int value;
  } cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}, {'G', 16}, {'g', 16}};
  for (const auto& c : cases) EXPECT_EQ(HexDigit(c.c), c.value) << c.c;
}

TEST(TextPage, LineCommandsColoursAndComments) {
  TestDirectory d;
  // Text starts at column 8, so the "+" line of seven characters writes just a line break, while
  // the empty line writes nothing. The "-" line leaves the cursor where it is and the next "+"
  // line continues it. "xB" is a comment because column 1 alone chooses the command.
  axtest::WriteAllBytes(d.File("AXMAIN.INS"),
                             "* a comment line\r\n"
                             "; another comment\r\n"
                             "C 07 7\r\n"
                             "+ 0E F Title line\r\n"
                             "+      \r\n"
                             "\r\n"
                             "- 0A 2 first part\r\n"
                             "+      , second part\r\n"
                             "+ 4a 2 red background\r\n"
                             "xB this line is a comment as well\r\n"
                             "+ 07 7 after comment\r\n"
                             "E\r\n");
  // An attribute is background times 16 plus text colour. The line "+ 4a 2" has background 4 and
  // the pair 10 and 2, so mode 1 shows 0x4A and mode 2 shows 0x42.
  struct {
    char mode;
    uint8_t title, first, red;
  } cases[] = {{'1', 0x0E, 0x0A, 0x4A}, {'2', 0x0F, 0x02, 0x42}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("display mode ") + c.mode);
    ScreenProcess p;
    ASSERT_TRUE(ToMainMenu(p, d, c.mode));
    p.Send("i");
    ASSERT_TRUE(p.WaitForText("Press almost any key to continue game.")) << p.screen.Dump();
    const Terminal& s = p.screen;
    // The second row comes from the "+" line without text, the sixth from the line break that "E"
    // writes before its prompt. The empty line and the comments leave no row.
    std::vector<std::string> expect = {
        "Title line", "", "first part, second part", "red background", "after comment", "",
        "Press almost any key to continue game."};
    for (size_t i = 0; i < expect.size(); ++i)
      EXPECT_EQ(s.TrimmedLine(static_cast<int>(i) + 1), expect[i]) << "line " << i + 1;
    EXPECT_EQ(s.AttributeOf("Title line"), c.title);
    EXPECT_EQ(s.AttributeOf("first part"), c.first);
    // This part's own columns 3 to 6 are blank, so the colours of the "-" line before it must
    // still hold.
    EXPECT_EQ(s.AttributeOf(", second part"), c.first);
    EXPECT_EQ(s.AttributeOf("red background"), c.red);
    // Both colours of the pair are 7 here, so the result is the same in either mode; it also shows
    // that the red background was replaced.
    EXPECT_EQ(s.AttributeOf("after comment"), 0x07);
    p.Send("x");
    ASSERT_TRUE(p.WaitForText(kMenuPrompt)) << s.Dump();
    p.Send("q");
    EXPECT_EQ(p.WaitExit(), 0);
  }
}

TEST(TextPage, PausesSpaceAndEscape) {
  TestDirectory d;
  // The page has a "B" pause on both sides of the "E" pause, so that ESC can be tried at each
  // kind.
  axtest::WriteAllBytes(d.File("AXMAIN.INS"),
                             "C 07 7\r\n"
                             "+      Line one\r\n"
                             "B\r\n"
                             "+      ABCDEFGH\r\n"
                             "E\r\n"
                             "+      After end pause\r\n"
                             "B\r\n"
                             "+      Never shown\r\n");
  ScreenProcess p;
  ASSERT_TRUE(ToMainMenu(p, d, '1'));
  p.Send("i");
  ASSERT_TRUE(p.WaitForText("Press almost any key to continue.")) << p.screen.Dump();
  // The key that ends the pause, and a space typed ahead: the page stops
  // after the first character of the next line.
  p.Send("x ");
  // A capital A is in neither "Line one" nor the pause prompt, so finding one means the next line
  // has begun.
  ASSERT_TRUE(p.WaitForText("A")) << p.screen.Dump();
  // A page that was not paused would write the rest of the line during this second.
  p.Pump(1000);
  // The text stands on row 2 because "B" clears its prompt and leaves the cursor at the start of
  // that same row.
  EXPECT_EQ(p.screen.TrimmedLine(2), "A") << p.screen.Dump();
  EXPECT_FALSE(p.screen.Contains("continue."));  // the pause prompt was erased
  p.Send("y");
  ASSERT_TRUE(p.WaitForText("Press almost any key to continue game.")) << p.screen.Dump();
  // The key that ends a space pause is dropped and the line goes on with its next character, so
  // nothing is lost or written twice.
  EXPECT_EQ(p.screen.TrimmedLine(2), "ABCDEFGH");
  // ESC at the end-of-page pause is just a key: the page goes on ...
  p.Send("\x1b");
  ASSERT_TRUE(p.WaitForText("After end pause")) << p.screen.Dump();
  ASSERT_TRUE(p.WaitForText("Press almost any key to continue.")) << p.screen.Dump();
  // ... while ESC at a pause ends it.
  p.Send("\x1b");
  ASSERT_TRUE(p.WaitForText(kMenuPrompt)) << p.screen.Dump();
  // The raw output is searched because text that was drawn and then cleared would no longer be on
  // the screen.
  EXPECT_EQ(p.screen.Raw().find("Never shown"), std::string::npos);
  p.Send("q");
  EXPECT_EQ(p.WaitExit(), 0);
}

// A caller who hangs up while a page is paused by space ends the run: the
// pause waits through the session's key input, which watches the line.
TEST(TextPage, HangUpDuringASpacePause) {
  TestDirectory d;
  axtest::WriteAllBytes(d.File("AXMAIN.INS"), "C 07 7\r\nB\r\n+      ABCDEFGH\r\nE\r\n");
  ScreenProcess p;
  ASSERT_TRUE(ToMainMenu(p, d, '1'));
  p.Send("i");
  ASSERT_TRUE(p.WaitForText("Press almost any key to continue.")) << p.screen.Dump();
  p.Send("x ");
  ASSERT_TRUE(p.WaitForText("A")) << p.screen.Dump();
  // The "A" has shown and the space was typed ahead, so the door is now waiting inside the space
  // pause when its input closes.
  p.CloseInput();
  EXPECT_EQ(p.WaitExit(), 0);
  // Had the hang-up been taken as a key, the pause would have ended and the rest of the line been
  // written.
  EXPECT_FALSE(p.screen.Contains("ABCDEFGH"));
}

TEST(TextPage, EscapeDuringTextEndsThePageAtOnce) {
  TestDirectory d;
  axtest::WriteAllBytes(d.File("AXMAIN.INS"),
                             "C 07 7\r\nB\r\n+      ABCDEFGH\r\n+      Never shown\r\nE\r\n");
  ScreenProcess p;
  ASSERT_TRUE(ToMainMenu(p, d, '1'));
  p.Send("i");
  ASSERT_TRUE(p.WaitForText("Press almost any key to continue.")) << p.screen.Dump();
  // The menus before the page contain capital letters too, so their output is dropped before the
  // searches below.
  p.screen.ClearRaw();
  p.Send("x\x1b");
  ASSERT_TRUE(p.WaitForText(kMenuPrompt)) << p.screen.Dump();
  const std::string& raw = p.screen.Raw();
  EXPECT_NE(raw.find('A'), std::string::npos);
  // Waiting keys are read after each character, so the ESC typed ahead is found once "A" is out
  // and before "B" is written.
  EXPECT_EQ(raw.find("AB"), std::string::npos);
  EXPECT_EQ(raw.find("Never shown"), std::string::npos);
  // ESC stops the whole page, not just its current line, so the "E" line is not carried out
  // either.
  EXPECT_EQ(raw.find("continue game"), std::string::npos);
  p.Send("q");
  EXPECT_EQ(p.WaitExit(), 0);
}

TEST(TextPage, MissingPageAndTheShippedPages) {
  TestDirectory d;
  // The shipped main page plays to its end pause.
  {
    ScreenProcess p;
    ASSERT_TRUE(ToMainMenu(p, d, '1'));
    p.Send("i");
    // The number of "B" pauses in the shipped page is left open, up to ten rounds. The awaited
    // text has no full stop, so it matches both prompts; a key is sent only while the end pause is
    // not yet showing, which leaves that prompt up for the checks below.
    for (int pause = 0; pause < 10 && !p.screen.Contains("continue game."); ++pause) {
      ASSERT_TRUE(p.WaitForText("Press almost any key to continue")) << p.screen.Dump();
      if (!p.screen.Contains("continue game.")) p.Send("x");
    }
    EXPECT_TRUE(p.screen.Contains("Press almost any key to continue game.")) << p.screen.Dump();
    EXPECT_TRUE(p.screen.Contains("Surrender, defeat and victory")) << p.screen.Dump();
    p.Send("x");
    ASSERT_TRUE(p.SendAfter(kMenuPrompt, "q"));
    EXPECT_EQ(p.WaitExit(), 0);
  }
  // The block above has ended its run, so the page can be removed for the second one.
  std::remove(d.File("AXMAIN.INS").c_str());
  ScreenProcess p;
  ASSERT_TRUE(ToMainMenu(p, d, '1'));
  p.Send("I");
  ASSERT_TRUE(p.WaitForText("Please notify SysOp.  Press almost any key to continue.")) << p.screen.Dump();
  // The notice gives the bare name, without the data directory, and starts on row 1 because it
  // resets the window and clears the screen first.
  EXPECT_EQ(p.screen.TrimmedLine(1), "Unable to find the file : AXMAIN.INS");
  EXPECT_EQ(p.screen.AttributeOf("Unable to find"), 0x03);
  EXPECT_EQ(p.screen.AttributeOf("AXMAIN.INS"), 0x0F);
  EXPECT_EQ(p.screen.AttributeOf("Please notify"), 0x03);
  p.Send("x");
  ASSERT_TRUE(p.SendAfter(kMenuPrompt, "q"));
  EXPECT_EQ(p.WaitExit(), 0);
}

// The options offered: a caller without and with the A+ parameter, the
// sysop alone (local mode) without and with it.
TEST(DisplayModeMenu, OptionsOffered) {
  TestDirectory d;
  struct {
    ScreenProcess::Mode mode;
    std::vector<std::string> args;
    std::string offered;
  } cases[] = {
      {ScreenProcess::kRemote, {"/C:1"}, "Q12"},
      {ScreenProcess::kRemote, {"/C:1", "A+"}, "Q1234"},
      {ScreenProcess::kLocal, {}, "Q12CM"},
      {ScreenProcess::kLocal, {"a+"}, "Q1234CM"},
  };
  // The order is that of the menu, and the texts are written out again here, so a change to the
  // door's own table has to be made in both places.
  const std::pair<char, const char*> options[] = {
      {'Q', "None - Exit game now"}, {'1', "ANSI Color"},           {'2', "ANSI Monochrome"},
      {'3', "AVATAR/1 Color"},       {'4', "AVATAR/1 Monochrome"},  {'C', "Direct Video Color"},
      {'M', "Direct Video Monochrome"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("offered " + c.offered);
    std::vector<std::string> argv = {d.Program("axbbs"), "/N:Sysop"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ScreenProcess p;
    ASSERT_TRUE(p.Start(d.path, argv, c.mode));
    ASSERT_TRUE(p.WaitForText("Before we get started, please pick a display mode: ")) << p.screen.Dump();
    int first = p.screen.FindLine("Before we get started");
    // One blank line separates the heading from the options.
    int y = first + 2;
    for (const auto& [key, text] : options) {
      if (c.offered.find(key) == std::string::npos) {
        EXPECT_FALSE(p.screen.Contains(text)) << text;
        continue;
      }
      EXPECT_EQ(p.screen.TrimmedLine(y), std::string("       \"") + key + "\" " + text);
      // The row advances for offered options alone, so an option left out must not leave a gap.
      // For "Q12CM", C follows directly below 2.
      ++y;
    }
    p.Send("q");
    EXPECT_EQ(p.WaitExit(), 0);
    // Q halts the program inside the menu, before the closing thanks are written.
    EXPECT_FALSE(p.screen.Contains("Thank you."));
    EXPECT_FALSE(d.Exists("AXPLAYER.LST"));  // Q ends the run before the caller lookup
  }
}

// Each option's effect, on the caller's screen and on the sysop's: the
// title's "Astrarch" is drawn in (14,15), so colour shows 14 and
// monochrome 15.
TEST(DisplayModeMenu, EffectOnBothSides) {
  TestDirectory d;
  struct {
    ScreenProcess::Mode mode;
    std::vector<std::string> args;
    char key;
    // The AVATAR rows have 0 for the screen as well: their output is checked as raw bytes instead
    // of by attribute.
    uint8_t screen, console;  // attribute of "Astrarch"; console 0 = none
    std::string bytes;        // expected in the raw output, when not empty (a
                              // colour is sent only when it changes)
  } cases[] = {
      {ScreenProcess::kRemoteWithConsole, {"/C:1"}, '1', 0x0E, 0x0E, ""},
      {ScreenProcess::kRemoteWithConsole, {"/C:1"}, '2', 0x0F, 0x0F, ""},
      {ScreenProcess::kRemote, {"/C:1", "A+"}, '3', 0, 0, "\x16\x01\x0e" "Astrarch"},
      {ScreenProcess::kRemote, {"/C:1", "A+"}, '4', 0, 0, "\x16\x01\x0f" "Thank you."},
      {ScreenProcess::kLocal, {}, '1', 0x0E, 0, "\x1b[00;33;01mAstrarch"},
      {ScreenProcess::kLocal, {}, '2', 0x0F, 0, "\x1b[00;37;01mThank you."},
      {ScreenProcess::kLocal, {}, 'c', 0x0E, 0, ""},
      {ScreenProcess::kLocal, {}, 'M', 0x0F, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("key ") + c.key + " mode " + std::to_string(c.mode));
    std::vector<std::string> argv = {d.Program("axbbs"), "/N:Sysop"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ScreenProcess p;
    ASSERT_TRUE(p.Start(d.path, argv, c.mode));
    ASSERT_TRUE(p.WaitForText("pick a display mode"))
        << p.screen.Dump() << p.console.Dump() << axtest::FileBytes(d.File("stderr.txt")).size();
    p.Send(std::string(1, c.key));
    if (c.screen != 0) {
      ASSERT_TRUE(p.WaitForText("Press almost any key to begin.")) << p.screen.Dump();
      EXPECT_EQ(p.screen.TrimmedLine(1), "Astrarch version 1.05.") << p.screen.Dump();
      EXPECT_EQ(p.screen.AttributeOf("Astrarch"), c.screen);
    } else {
      ASSERT_TRUE(p.WaitForBytes("Press almost any key to begin.")) << p.screen.Raw();
    }
    if (!c.bytes.empty()) {
      // The monochrome AVATAR row looks at "Thank you." because that text is already drawn in 15;
      // the title then needs no new colour and none is sent. In colour, 10 changes to 14 at the
      // title, so the sequence stands right before "Astrarch".
      EXPECT_NE(p.screen.Raw().find(c.bytes), std::string::npos);
    }
    if (c.console != 0) {
      // The console is a second terminal with its own output, so text seen on the caller's screen
      // may not have arrived here yet.
      ASSERT_TRUE(p.WaitForConsoleText("Press almost any key to begin.")) << p.console.Dump();
      EXPECT_EQ(p.console.AttributeOf("Astrarch"), c.console) << p.console.Dump();
    }
    p.Send("x");
    ASSERT_TRUE(c.screen == 0 ? p.WaitForBytes(kMenuPrompt) : p.WaitForText(kMenuPrompt));
    p.Send("q");
    EXPECT_EQ(p.WaitExit(), 0);
  }
}

}  // namespace
