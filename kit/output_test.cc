// Output on both sides: the exact bytes of every operation in ANSI, AVATAR
// and ASCII, the routing rule, the attribute bookkeeping, and the ANSI
// result on a real terminal emulator.
#include "kit/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/console.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/serial.h"
#include "testing/run_program.h"
#include "testing/screen_reader.h"

using axtest::ReadAvailable;
using axtest::Terminal;

namespace {

std::string Esc(const std::string& s) { return "\x1b" + s; }

std::string B(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// Shows control bytes in failure messages.
std::string Show(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b) {
      out += "ESC";
    } else if (c < 32 || c >= 127) {
      char t[8];
      snprintf(t, sizeof t, "<%02X>", c);
      out += t;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The caller's line and the sysop's output each go into a pipe.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(line_, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(local_, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(input_, O_CLOEXEC), 0);
    fcntl(line_[0], F_SETFL, O_NONBLOCK);
    fcntl(local_[0], F_SETFL, O_NONBLOCK);
    SetLineDescriptors(input_[0], line_[1]);
    ConsoleResetForTest();
    ConsoleUseSink(local_[1], true);
    ResetStartUp();  // local mode, no echo, bells kept, no caller's name, 24 lines
    Kit.output = OutputState{};
    Kit.output.LocalDisplay = DisplayMode::Ansi;
  }
  void TearDown() override {
    FlushLine();
    ConsoleUseSink(-1, false);
    ResetStartUp();
    Kit.output = OutputState{};
    ConsoleResetForTest();
    for (int* p : {line_, local_, input_}) {
      close(p[0]);
      close(p[1]);
    }
  }
  // A caller on the line; the local half only with echo.
  void Caller(DisplayMode remoteMode, bool echo = false) {
    Kit.session.LocalMode = false;
    Kit.session.LocalEcho = echo;
    Kit.output.RemoteDisplay = remoteMode;
  }
  std::string Remote() {
    FlushLine();
    return ReadAvailable(line_[0]);
  }
  std::string Local() {
    ConsoleFlush();
    return ReadAvailable(local_[0]);
  }
  void Discard() {
    Remote();
    Local();
  }
  // Runs op on the caller's side in the given mode and returns its bytes.
  template <typename Op>
  std::string OnRemote(DisplayMode mode, Op op) {
    Caller(mode);
    Discard();
    op();
    EXPECT_EQ(Local(), "");
    return Remote();
  }
  // Runs op on the local side (local mode) in the given mode.
  template <typename Op>
  std::string OnLocal(DisplayMode mode, Op op) {
    Kit.session.LocalMode = true;
    Kit.output.LocalDisplay = mode;
    Discard();
    op();
    EXPECT_EQ(Remote(), "");
    return Local();
  }
  int line_[2], local_[2], input_[2];
};

struct ColourCase {
  uint8_t before;  // attribute in force (background included)
  uint8_t colour;
  std::string ansi;
  std::string avatar;
};

TEST_F(OutputTest, SetColourEmitsTheSequenceOfEachModeOnBothSides) {
  const std::vector<ColourCase> cases = {
      {0x07, 0x04, Esc("[00;31m"), B({0x16, 1, 0x04})},
      {0x07, 0x0E, Esc("[00;33;01m"), B({0x16, 1, 0x0E})},
      {0x07, 0x09, Esc("[00;34;01m"), B({0x16, 1, 0x09})},
      {0x07, 0x83, Esc("[00;36;05m"), B({0x16, 1, 0x03, 0x16, 2})},
      {0x07, 0x8E, Esc("[33;01;05m"), B({0x16, 1, 0x0E, 0x16, 2})},
      {0x07, 0x00, Esc("[00;30m"), B({0x16, 1, 0x00})},
      // The attribute in force emits nothing; the background does not count.
      {0x07, 0x07, "", ""},
      {0x17, 0x07, "", ""},
      {0x0E, 0x1E, "", ""},
      // A background in force is sent again after an ANSI colour.
      {0x17, 0x0E, Esc("[00;33;01m") + Esc("[44m"), B({0x16, 1, 0x0E})},
      {0x47, 0x8A, Esc("[32;01;05m") + Esc("[41m"), B({0x16, 1, 0x0A, 0x16, 2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "before " << int(c.before) << " colour " << int(c.colour));
    auto setUp = [&] {
      ResetOutputForTest();
      SetColour(c.before & 0x8F);
      SetBackground((c.before >> 4) & 7);
    };
    auto op = [&] { SetColour(c.colour); };
    for (DisplayMode mode : {DisplayMode::Ansi, DisplayMode::Avatar}) {
      const std::string& want = mode == DisplayMode::Ansi ? c.ansi : c.avatar;
      Caller(mode);
      setUp();
      EXPECT_EQ(Show(OnRemote(mode, op)), Show(want)) << "remote mode " << int(mode);
      Kit.session.LocalMode = true;
      Kit.output.LocalDisplay = mode;
      setUp();
      if (mode == DisplayMode::Ansi) {
        EXPECT_EQ(Show(OnLocal(mode, op)), Show(want)) << "local ANSI";
      }
    }
    Caller(DisplayMode::Ascii);
    setUp();
    EXPECT_EQ(OnRemote(DisplayMode::Ascii, op), "") << "ASCII";
  }
}

TEST_F(OutputTest, AttributeBookkeepingFollowsEachSideAndMode) {
  // ANSI keeps foreground, blink and background.
  Caller(DisplayMode::Ansi);
  SetBackground(Colour::Blue);
  SetColour(Blinking(Colour::Yellow));
  EXPECT_EQ(GetAttributes() & 0xFF, 0x9E);
  // AVATAR keeps the background but only the foreground of the colour, so
  // the same blinking colour is sent again.
  ResetOutputForTest();
  Caller(DisplayMode::Avatar);
  SetBackground(Colour::Blue);
  SetColour(Blinking(Colour::Yellow));
  EXPECT_EQ(GetAttributes() & 0xFF, 0x1E);
  Discard();
  SetColour(Blinking(Colour::Yellow));
  EXPECT_EQ(Show(Remote()), Show(B({0x16, 1, 0x0E, 0x16, 2})));
  // ASCII sends nothing but records the attribute.
  ResetOutputForTest();
  Caller(DisplayMode::Ascii);
  SetColour(Colour::LightRed);
  SetBackground(Colour::Green);
  EXPECT_EQ(Remote(), "");
  EXPECT_EQ(GetAttributes() & 0xFF, 0x2C);
  // Without a caller the remote attribute stays; the local one is recorded
  // even when the local half does not run.
  ResetOutputForTest();
  Kit.session.LocalMode = true;
  SetColour(Colour::LightGreen);
  EXPECT_EQ(GetAttributes(), 0x0A07);
  Discard();
  ResetOutputForTest();
  Caller(DisplayMode::Ansi, false);
  SetColour(Colour::LightCyan);
  EXPECT_EQ(GetAttributes(), 0x0B0B);
  EXPECT_EQ(Local(), "");
}

TEST_F(OutputTest, SetColourPairTakesColourOrMonochromeBySide) {
  Caller(DisplayMode::Ansi, true);
  Kit.output.LocalDisplay = DisplayMode::Ansi;
  Kit.output.RemoteColour = true;
  Kit.output.LocalColour = false;
  Discard();
  SetColourPair(Colour::LightRed, Colour::White);
  EXPECT_EQ(Remote(), Esc("[00;31;01m"));
  EXPECT_EQ(Local(), Esc("[00;37;01m"));
  EXPECT_EQ(GetAttributes(), 0x0F0C);
}

TEST_F(OutputTest, SetBackgroundEmitsOnlyAChange) {
  Caller(DisplayMode::Ansi);
  Discard();
  SetBackground(Colour::Blue);
  SetBackground(Colour::Blue);
  SetBackground(Colour::LightBlue);  // only the low three bits count
  EXPECT_EQ(Remote(), Esc("[44m"));
  ResetOutputForTest();
  Caller(DisplayMode::Avatar);
  SetColour(Blinking(Colour::LightRed));
  Discard();
  SetBackground(Colour::Cyan);
  EXPECT_EQ(Show(Remote()), Show(B({0x16, 1, 0x3C})));
  EXPECT_EQ(GetAttributes() & 0xFF, 0x3C);
  // On the direct screen the text background follows.
  ResetOutputForTest();
  Kit.session.LocalMode = true;
  Kit.output.LocalDisplay = DisplayMode::Direct;
  SetBackground(Colour::Red);
  EXPECT_EQ(ConsoleTextAttr() & 0x70, 0x40);
  EXPECT_EQ(GetAttributes() >> 8, 0x47);
}

TEST_F(OutputTest, SetAttributesRestoresBothSidesButNotTheRemoteBackground) {
  Caller(DisplayMode::Ansi, true);
  Kit.output.LocalDisplay = DisplayMode::Direct;
  Discard();
  SetAttributes(0x4E1A);  // local yellow on red, remote bright green on blue
  EXPECT_EQ(Remote(), Esc("[00;32;01m"));
  EXPECT_EQ(ConsoleTextAttr(), 0x4E);
  EXPECT_EQ(GetAttributes(), 0x0E0A);
}

TEST_F(OutputTest, CursorAndLineOperationsPerMode) {
  struct Case {
    const char* name;
    void (*op)();
    std::string ansi, avatar;
  };
  const std::vector<Case> cases = {
      {"GotoXY", [] { GotoXY(10, 5); }, Esc("[5;10H"), B({0x16, 8, 5, 10})},
      {"GotoXY in window",
       [] {
         SetWindow(5, 3, 60, 20);
         GotoXY(2, 4);
       },
       Esc("[3;5H") + Esc("[6;6H"), B({0x16, 8, 3, 5, 0x16, 8, 6, 6})},
      {"ClearToEndOfLine", [] { ClearToEndOfLine(); }, Esc("[K"), B({0x16, 7})},
      {"CursorToLineStart", [] { CursorToLineStart(); }, Esc("[79D"),
       B({0x16, 0x19, 2, 0x16, 5, 0x4F})},
      {"SaveCursor twice",
       [] {
         SaveCursor();
         SaveCursor();
       },
       Esc("[s") + Esc("[s"),
       B({0x16, 0x16, 1, 0x07, 1, 1, 0x19, 0x50, 0x16, 0x17, 1, 0x16, 0x16, 2, 0x07, 1, 1, 0x19,
          0x50, 0x16, 0x17, 2})},
      {"Save and restore",
       [] {
         SaveCursor();
         RestoreCursor();
         RestoreCursor();
       },
       Esc("[s") + Esc("[u") + Esc("[u"),
       B({0x16, 0x16, 1, 0x07, 1, 1, 0x19, 0x50, 0x16, 0x17, 1, 0x16, 0x17, 0})},
      {"RestoreCursor at depth 0", [] { RestoreCursor(); }, Esc("[u"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (DisplayMode mode : {DisplayMode::Ascii, DisplayMode::Ansi, DisplayMode::Avatar}) {
      ResetOutputForTest();
      std::string want = mode == DisplayMode::Ansi ? c.ansi : mode == DisplayMode::Avatar ? c.avatar : "";
      EXPECT_EQ(Show(OnRemote(mode, c.op)), Show(want)) << "remote mode " << int(mode);
      ResetOutputForTest();
      if (mode != DisplayMode::Avatar) {
        EXPECT_EQ(Show(OnLocal(mode, c.op)), Show(want)) << "local mode " << int(mode);
      }
    }
  }
}

TEST_F(OutputTest, SetWindowClampsTheRecordAndTheDirectScreen) {
  Caller(DisplayMode::Ansi, true);
  Kit.output.LocalDisplay = DisplayMode::Direct;
  Discard();
  SetWindow(1, 19, 80, 30);
  uint8_t l, t, r, b;
  GetWindowRecord(l, t, r, b);
  EXPECT_EQ(b, 24);
  int cl, ct, cr, cb;
  ConsoleGetWindow(cl, ct, cr, cb);
  EXPECT_EQ(ct, 19);
  EXPECT_EQ(cb, 25);
  EXPECT_EQ(Remote(), Esc("[19;1H"));
  // right below left and bottom below top are raised to them
  SetWindow(10, 12, 5, 3);
  GetWindowRecord(l, t, r, b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({10, 12, 10, 12}));
  // With ASCII on both sides the record stays.
  Discard();
  ResetOutputForTest();
  Caller(DisplayMode::Ascii, true);
  Kit.output.LocalDisplay = DisplayMode::Ascii;
  SetWindow(3, 4, 50, 20);
  GetWindowRecord(l, t, r, b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({1, 1, 80, 24}));
  EXPECT_EQ(Remote() + Local(), "");
}

// The direct screen is the sysop's own console view: a caller's side left
// in it (the door sets None with it, a number may name no mode) sends
// text alone, and no operation of the caller's side reaches the view.
TEST_F(OutputTest, TheCallersSideInNoModeOrTheDirectScreenSendsTextAlone) {
  const struct {
    const char* name;
    void (*op)();
  } ops[] = {
      {"SetColour", [] { SetColour(Attribute(Colour::Yellow, Colour::Blue)); }},
      {"SetBackground", [] { SetBackground(Colour::Red); }},
      {"GotoXY", [] { GotoXY(5, 6); }},
      {"SetWindow", [] { SetWindow(2, 10, 40, 20); }},
      {"ClearScreen", [] { ClearScreen(); }},
      {"ClearToEndOfLine", [] { ClearToEndOfLine(); }},
      {"CursorToLineStart", [] { CursorToLineStart(); }},
      {"SaveCursor", [] { SaveCursor(); }},
      {"RestoreCursor", [] { RestoreCursor(); }},
  };
  for (DisplayMode mode : {DisplayMode::Direct, DisplayMode::None, DisplayMode{9}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ConsoleResetForTest();
    ResetOutputForTest();
    ConsoleWrite("view");
    for (const auto& o : ops) EXPECT_EQ(Show(OnRemote(mode, o.op)), "") << o.name;
    EXPECT_EQ(OnRemote(mode, [] { WriteText("hi", true); }), "hi\r\n");
    EXPECT_EQ(GetAttributes() & 0xFF, 0x4E);  // the caller's attribute is kept all the same
    int l, t, r, b;
    ConsoleGetWindow(l, t, r, b);
    EXPECT_EQ(std::vector<int>({l, t, r, b, ConsoleCursorColumn(), ConsoleCursorLine(), ConsoleTextAttr()}),
              std::vector<int>({1, 1, 80, 25, 5, 1, kNormalAttribute}));
    EXPECT_EQ(ConsoleLineText(1).substr(0, 5), "view ");
  }
}

TEST_F(OutputTest, ClearScreenPerModeAndWindow) {
  auto clearIn = [](uint8_t top, uint8_t bottom) {
    return [=] {
      SetWindow(1, top, 80, bottom);
      ClearScreen();
    };
  };
  auto ansiLines = [](int from, int to, bool local) {
    std::string s;
    for (int line = from; line >= to; --line)
      s += Esc("[" + std::to_string(line) + ";1H") +
           (local && line >= 24 ? std::string(77, ' ') : Esc("[K"));
    return s;
  };
  // ANSI: the whole screen and the cursor home (today's terminals leave it
  // where it was on ESC [2J), or the window's lines from the bottom up.
  EXPECT_EQ(OnRemote(DisplayMode::Ansi, clearIn(1, 24)), Esc("[1;1H") + Esc("[2J") + Esc("[1;1H"));
  EXPECT_EQ(Show(OnRemote(DisplayMode::Ansi, clearIn(19, 24))), Show(Esc("[19;1H") + ansiLines(24, 19, false)));
  EXPECT_EQ(Show(OnLocal(DisplayMode::Ansi, clearIn(19, 24))), Show(Esc("[19;1H") + ansiLines(24, 19, true)));
  Kit.session.ScreenLines = 23;
  EXPECT_EQ(OnRemote(DisplayMode::Ansi, clearIn(1, 23)), Esc("[1;1H") + Esc("[2J") + Esc("[1;1H"));
  Kit.session.ScreenLines = 24;
  // AVATAR: corner, then the area with the attribute (blink removed).
  ResetOutputForTest();
  Caller(DisplayMode::Avatar);
  SetColour(Colour::LightRed);
  SetBackground(Colour::Blue);
  EXPECT_EQ(Show(OnRemote(DisplayMode::Avatar,
                          [] {
                            SetWindow(3, 5, 70, 20);
                            ClearScreen();
                          })),
            Show(B({0x16, 8, 5, 3, 0x16, 8, 5, 3, 0x16, 0x0C, 0x1C, 16, 68})));
  // ASCII: a form feed.
  EXPECT_EQ(OnRemote(DisplayMode::Ascii, [] { ClearScreen(); }), "\x0C");
  EXPECT_EQ(OnLocal(DisplayMode::Ascii, [] { ClearScreen(); }), "\x0C");
}

// The pieces of a screen drawn twice, the window moved between: places
// (one on line 7, whose AVATAR code holds a bell's byte), colours changed,
// kept and blinking, a piece that keeps the colour, a bell in the text and
// line ends.
const TextPiece kPieces[] = {
    {3, 7, true, Attribute(Colour::Yellow), Attribute(Colour::White), "one"},
    {0, 0, true, Attribute(Colour::Yellow), Attribute(Colour::White), " two\a", true},
    {0, 0, false, 0, 0, "kept"},
    {27, 12, true, static_cast<uint8_t>(Attribute(Colour::LightRed) | kBlinkBit), Attribute(Colour::LightGrey), "blink"},
    {0, 0, true, Attribute(Colour::Brown), Attribute(Colour::LightGrey), "", true},
    {1, 18, true, Attribute(Colour::Brown), Attribute(Colour::White), "last"},
};

void DrawPiecesByCalls() {
  for (const TextPiece& p : kPieces) {
    if (p.x != 0) GotoXY(p.x, p.y);
    if (p.recolour) SetColourPair(p.colour, p.mono);
    WriteText(std::string(p.text), p.newline);
  }
}

// Each side's bytes and what the output and the direct screen keep after
// the pieces, drawn by draw twice, the window moved between.
struct PiecesResult {
  std::string remote, local;
  std::vector<int> kept;
};

TEST_F(OutputTest, WritePiecesDrawsWhatTheCallsWouldOnEachSide) {
  const struct {
    DisplayMode remote, local;
    bool remoteColour, localColour, noLocalBells, localSeen;
    bool background = false;  // a background in force: the ANSI colours' longest codes
  } cases[] = {
      {DisplayMode::Ansi, DisplayMode::Ansi, true, true, false, true},
      {DisplayMode::Ansi, DisplayMode::Ansi, false, true, true, true},
      {DisplayMode::Avatar, DisplayMode::Avatar, true, false, true, true},
      {DisplayMode::Avatar, DisplayMode::Direct, false, true, false, true},
      {DisplayMode::Ascii, DisplayMode::Ascii, true, true, true, true},
      {DisplayMode::Ansi, DisplayMode::Direct, true, true, true, true},
      {DisplayMode::None, DisplayMode::Direct, true, false, false, false},
      {DisplayMode::Ansi, DisplayMode::Direct, false, true, true, false},
      {DisplayMode::Ansi, DisplayMode::Avatar, true, true, false, false},
      {DisplayMode::Ansi, DisplayMode::Ansi, true, true, false, true, true},
      {DisplayMode::Avatar, DisplayMode::Ansi, true, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.remote) << " " << static_cast<int>(c.local) << " "
                                    << c.remoteColour << c.localColour << c.noLocalBells << c.localSeen
                                    << c.background);
    const auto run = [&](auto draw) {
      ConsoleResetForTest();
      ResetOutputForTest();
      if (!c.localSeen) ConsoleUseDefaultSink();
      Caller(c.remote, true);
      Kit.output.LocalDisplay = c.local;
      Kit.output.RemoteColour = c.remoteColour;
      Kit.output.LocalColour = c.localColour;
      Kit.session.NoLocalBells = c.noLocalBells;
      Discard();
      if (c.background) SetBackground(Colour::Blue);
      draw();
      SetWindow(1, 5, 80, 24);
      draw();
      PiecesResult r{Remote(), Local(), {}};
      if (!c.localSeen && !r.local.empty()) return r;
      r.kept = {GetAttributes(), ConsoleCursorColumn(), ConsoleCursorLine(), ConsoleTextAttr()};
      for (int line = 1; line <= 25; ++line) r.local += "|" + ConsoleLineText(line);  // the direct screen
      ConsoleUseSink(local_[1], true);
      return r;
    };
    const PiecesResult calls = run(DrawPiecesByCalls);
    if (!c.localSeen && calls.local.find('|') != 0) GTEST_SKIP() << "the test's process has a sysop's terminal";
    const PiecesResult pieces = run([] { WritePieces(kPieces); });
    EXPECT_EQ(Show(pieces.remote), Show(calls.remote));
    EXPECT_EQ(Show(pieces.local), Show(calls.local));
    EXPECT_EQ(pieces.kept, calls.kept);
    EXPECT_NE(calls.remote.find("two"), std::string::npos);
    // The places kept from the first drawing are not those of the second,
    // in its window from line 5.
    if (c.remote == DisplayMode::Ansi) {
      EXPECT_NE(pieces.remote.find(Esc("[7;3H")), std::string::npos);
      EXPECT_NE(pieces.remote.find(Esc("[11;3H")), std::string::npos);
    }
  }
}

TEST_F(OutputTest, RoutingKeepsEachSideToItsOwn) {
  // No caller: nothing reaches the line, whatever is done.
  auto everything = [] {
    WriteText("hello", true);
    SetColour(Colour::LightRed);
    SetBackground(Colour::Green);
    GotoXY(3, 3);
    SetWindow(1, 1, 80, 24);
    ClearScreen();
    ClearToEndOfLine();
    CursorToLineStart();
    SaveCursor();
    RestoreCursor();
  };
  Kit.session.LocalMode = true;
  Kit.output.LocalDisplay = DisplayMode::Ansi;
  Discard();
  everything();
  EXPECT_EQ(Remote(), "");
  EXPECT_NE(Local(), "");
  // A caller without echo: nothing on the sysop's screen.
  ResetOutputForTest();
  Caller(DisplayMode::Ansi, false);
  Discard();
  everything();
  EXPECT_NE(Remote(), "");
  EXPECT_EQ(Local(), "");
  // With echo both get the same stream when both are ANSI.
  ResetOutputForTest();
  Caller(DisplayMode::Ansi, true);
  Discard();
  everything();
  std::string remote = Remote();
  EXPECT_EQ(Show(Local()), Show(remote));
}

TEST_F(OutputTest, WriteTextEndsLinesAndKeepsBellsFromTheSysopOnRequest) {
  Caller(DisplayMode::Ansi, true);
  Kit.session.NoLocalBells = true;
  Discard();
  WriteText("a\ab", true);
  WriteText("\a", false);
  EXPECT_EQ(Remote(), "a\ab\r\n\a");
  EXPECT_EQ(Local(), "ab\r\n");
  Kit.session.NoLocalBells = false;
  WriteText("\a", false);
  EXPECT_EQ(Local(), "\a");
}

TEST_F(OutputTest, LocalAvatarModeDefinesTheStatusWindow) {
  Kit.session.LocalMode = true;
  SetLocalDisplay(DisplayMode::Avatar);
  EXPECT_EQ(LocalAvatarDepth(), 0);
  WriteText("top line", false);
  // The status line as the session draws it in AVATAR.
  WriteLocal(B({0x16, 0x17, 0xFF, 0x0C}) + "Player: Sysop" + B({0x16, 0x17, 0}));
  WriteText("!", false);
  EXPECT_EQ(ConsoleLineText(25).substr(0, 14), "Player: Sysop ");
  EXPECT_EQ(ConsoleCellAt(1, 25).attr, 0x03);
  EXPECT_EQ(ConsoleLineText(1).substr(0, 10), "top line! ");
}

// The blink-on code follows the colour code, so that a blinking colour
// still blinks on a terminal where the colour code sets the whole
// attribute.
TEST_F(OutputTest, AvatarBlinkSurvivesTheColourCode) {
  // A small AVATAR terminal: colour codes set the attribute without blink,
  // the blink code adds it, text takes the attribute.
  auto decode = [](const std::string& s) {
    std::vector<std::pair<char, uint8_t>> cells;
    uint8_t attr = 3;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == 0x16 && i + 1 < s.size()) {
        if (s[i + 1] == 1 && i + 2 < s.size()) {
          attr = s[i + 2] & 0x7F;
          i += 2;
        } else if (s[i + 1] == 2) {
          attr |= 0x80;
          i += 1;
        }
      } else {
        cells.push_back({s[i], attr});
      }
    }
    return cells;
  };
  Caller(DisplayMode::Avatar);
  Discard();
  SetColour(Blinking(Colour::LightRed));
  WriteText("*", false);
  SetColour(Colour::LightGreen);
  WriteText("o", false);
  auto cells = decode(Remote());
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].second, 0x8C);
  EXPECT_EQ(cells[1].second, 0x0A);
}

TEST_F(OutputTest, ClearScreenRedrawsTheStatusLineWhenItReachedIt) {
  Caller(DisplayMode::Ansi, true);
  Kit.session.UserNameKnown = true;
  Kit.session.UserName = "Ann Admiral";
  Kit.output.LocalDisplay = DisplayMode::Direct;
  Kit.session.ScreenLines = 24;
  SetWindow(1, 1, 80, 24);
  ClearScreen();
  EXPECT_EQ(ConsoleLineText(25).substr(0, 8), "        ");
  SetWindow(1, 1, 80, 25);
  ClearScreen();
  EXPECT_EQ(ConsoleLineText(25).substr(0, 19), "Player: Ann Admiral");
  EXPECT_EQ(ConsoleCursorLine(), 1);
}

TEST(NumberText, IntRealAndPadding) {
  EXPECT_EQ(IntToStr(42, 0), "42");
  EXPECT_EQ(IntToStr(-7, 4), "  -7");
  EXPECT_EQ(IntToStr(123456, 3), "123456");
  EXPECT_EQ(IntToStr(INT32_MIN, 0), "-2147483648");
  EXPECT_EQ(RealToStr(3.14159, 6, 1), "   3.1");
  EXPECT_EQ(RealToStr(2.25, 0, 0), "2");
  EXPECT_EQ(RealToStr(1439.99, 6, 1), "1440.0");
  EXPECT_EQ(RealToStr(-0.5, 6, 2), " -0.50");
  EXPECT_EQ(PadLeft("abc", 2), "abc");
  EXPECT_EQ(PadLeft("abc", 5), "  abc");
  EXPECT_EQ(CharToStr('x'), "x");
}

#if AX_HAVE_VTERM
// What the caller's ANSI terminal shows.
TEST_F(OutputTest, AnsiOnATerminalPositionsColoursAndClearsWindows) {
  Caller(DisplayMode::Ansi);
  Discard();
  Terminal vt;
  for (int line = 1; line <= 24; ++line) {
    GotoXY(1, static_cast<uint8_t>(line));
    WriteText(std::string(80, 'x'), false);
  }
  GotoXY(10, 5);
  SetColour(Blinking(Colour::Yellow));
  WriteText("B", false);
  SetBackground(Colour::Blue);
  SetColour(Colour::LightRed);
  WriteText("R", false);
  SetColour(Colour::Green);
  WriteText("g", false);
  vt.Feed(Remote());
  EXPECT_EQ(vt.Char(10, 5), 'B');
  EXPECT_EQ(vt.Attr(10, 5), 0x8E);
  EXPECT_EQ(vt.Attr(11, 5), 0x1C);
  EXPECT_EQ(vt.Attr(12, 5), 0x12);
  // A window clears its own lines only; the cursor ends at its top left.
  SetColour(Colour::LightGrey);
  SetBackground(Colour::Black);
  SetWindow(1, 19, 80, 24);
  ClearScreen();
  SetWindow(5, 10, 40, 12);
  GotoXY(3, 2);
  WriteText("in", false);
  vt.Feed(Remote());
  EXPECT_EQ(vt.Text(18), std::string(80, 'x'));
  for (int line = 19; line <= 24; ++line) EXPECT_EQ(vt.Text(line), std::string(80, ' ')) << line;
  EXPECT_EQ(vt.Char(7, 11), 'i');
  EXPECT_EQ(vt.CursorLine(), 11);
  EXPECT_EQ(vt.CursorColumn(), 9);
  CursorToLineStart();
  vt.Feed(Remote());
  EXPECT_EQ(vt.CursorColumn(), 1);
}
#endif

}  // namespace
