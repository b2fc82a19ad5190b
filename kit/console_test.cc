// The console view: the direct screen's window, cursor and scrolling, the
// AVATAR interpreter, the drawing on a terminal (checked on a terminal
// emulator), plain lines without a terminal, and the choice of the sysop's
// terminal and its restoring at the end, on a pseudo-terminal.
#include "kit/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "testing/run_program.h"
#include "testing/screen_reader.h"
#include "testing/temp_dir.h"

using axtest::ReadAvailable;
using axtest::Terminal;

namespace {

std::string B(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(sink_, O_CLOEXEC), 0);
    fcntl(sink_[0], F_SETFL, O_NONBLOCK);
    ResetStartUp();  // local mode, no echo
    Kit.output.LocalDisplay = DisplayMode::Direct;
    ConsoleResetForTest();
    ConsoleUseSink(sink_[1], true);
  }
  void TearDown() override {
    ConsoleUseSink(-1, false);
    ConsoleResetForTest();
    Kit.output.LocalDisplay = DisplayMode::Direct;
    close(sink_[0]);
    close(sink_[1]);
  }
  std::string Sink() {
    ConsoleFlush();
    return ReadAvailable(sink_[0]);
  }
  int sink_[2];
};

TEST_F(ConsoleTest, DirectScreenWrapsAndScrollsInsideItsWindow) {
  ConsoleWrite("top");
  ConsoleSetWindow(11, 5, 20, 7);
  EXPECT_EQ(ConsoleCursorColumn(), 11);
  EXPECT_EQ(ConsoleCursorLine(), 5);
  ConsoleSetTextAttr(0x1E);
  ConsoleWrite("0123456789abc\r\nline2\r\nline3\r\nline4");
  // Lines 5-7 of columns 11-20 hold the last three lines; nothing else moved.
  EXPECT_EQ(ConsoleLineText(5).substr(10, 10), "line2     ");
  EXPECT_EQ(ConsoleLineText(6).substr(10, 10), "line3     ");
  EXPECT_EQ(ConsoleLineText(7).substr(10, 10), "line4     ");
  EXPECT_EQ(ConsoleLineText(1).substr(0, 4), "top ");
  EXPECT_EQ(ConsoleLineText(4), std::string(80, ' '));
  EXPECT_EQ(ConsoleLineText(8), std::string(80, ' '));
  EXPECT_EQ(ConsoleCellAt(10, 5).attr, 0x07);
  EXPECT_EQ(ConsoleCellAt(20, 5).attr, 0x07);
  EXPECT_EQ(ConsoleCellAt(20, 6).attr, 0x1E);  // scrolled-in blank in the text attribute
  EXPECT_EQ(ConsoleWhereX(), 6);
  EXPECT_EQ(ConsoleWhereY(), 3);
  // BS moves left without erasing; positions outside the window are ignored.
  ConsoleWrite("\b\bX");
  EXPECT_EQ(ConsoleLineText(7).substr(10, 10), "linX4     ");
  ConsoleGotoXY(11, 1);
  EXPECT_EQ(ConsoleWhereX(), 5);
  ConsoleGotoXY(2, 1);
  ConsoleClearToEndOfLine();
  EXPECT_EQ(ConsoleLineText(5).substr(10, 10), "l         ");
  ConsoleClearWindow();
  EXPECT_EQ(ConsoleLineText(6).substr(10, 10), std::string(10, ' '));
  EXPECT_EQ(ConsoleCursorColumn(), 11);
  // An inverted window is ignored; one beyond the screen is cut to it.
  ConsoleSetWindow(30, 10, 20, 12);
  int l, t, r, b;
  ConsoleGetWindow(l, t, r, b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({11, 5, 20, 7}));
  ConsoleSetWindow(1, 19, 120, 30);
  ConsoleGetWindow(l, t, r, b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({1, 19, 80, 25}));
  // Writing the last cell of the screen scrolls it.
  ConsoleGotoXY(80, 7);
  ConsoleWrite("Z");
  EXPECT_EQ(ConsoleCellAt(80, 24).ch, 'Z');
  EXPECT_EQ(ConsoleCursorLine(), 25);
}

TEST_F(ConsoleTest, AvatarIsInterpretedIntoTheView) {
  ConsoleAvatar(B({0x16, 8, 3, 5}) + "ab");
  EXPECT_EQ(ConsoleCellAt(5, 3).ch, 'a');
  // Colour, then blink; a sequence split across calls.
  ConsoleAvatar(B({0x16, 1}));
  ConsoleAvatar(B({0x1C, 0x16}));
  ConsoleAvatar(B({2}) + "c");
  EXPECT_EQ(ConsoleCellAt(7, 3).attr, 0x9C);
  // A new colour code clears the blink.
  ConsoleAvatar(B({0x16, 1, 0x0A}) + "d");
  EXPECT_EQ(ConsoleCellAt(8, 3).attr, 0x0A);
  // Repeat a character; clear to the end of the line; cursor left 79 times.
  ConsoleAvatar(B({0x19, '*', 4, 0x16, 7}));
  EXPECT_EQ(ConsoleLineText(3).substr(0, 14), "    abcd****  ");
  ConsoleAvatar(B({0x16, 0x19, 2, 0x16, 5, 0x4F}) + "S");
  EXPECT_EQ(ConsoleCellAt(1, 3).ch, 'S');
  // Clear an area from the cursor with an attribute.
  ConsoleAvatar(B({0x16, 8, 10, 10, 0x16, 0x0C, 0x21, 2, 3}));
  EXPECT_EQ(ConsoleCellAt(12, 11).attr, 0x21);
  EXPECT_EQ(ConsoleCellAt(13, 11).attr, 0x07);
  EXPECT_EQ(ConsoleCellAt(12, 12).attr, 0x07);
  // Windows keep their own cursor: open window 1, write in it, go back.
  ConsoleAvatar(B({0x16, 8, 4, 1}) + "here");
  ConsoleAvatar(B({0x16, 0x16, 1, 0x07, 1, 1, 0x19, 0x50, 0x16, 0x17, 1}));
  ConsoleAvatar(B({0x16, 8, 20, 1}) + "away");
  ConsoleAvatar(B({0x16, 0x17, 0}) + "!");
  EXPECT_EQ(ConsoleLineText(4).substr(0, 6), "here! ");
  EXPECT_EQ(ConsoleLineText(20).substr(0, 5), "away ");
  // Form feed clears the current window in its attribute.
  ConsoleAvatar(B({0x16, 0x16, 9, 0x30, 24, 1, 25, 80, 0x16, 0x17, 9, 0x0C}) + "w9");
  EXPECT_EQ(ConsoleLineText(24).substr(0, 3), "w9 ");
  EXPECT_EQ(ConsoleCellAt(80, 25).attr, 0x30);
  EXPECT_EQ(ConsoleLineText(4).substr(0, 6), "here! ");
}

TEST_F(ConsoleTest, ATerminalNoOneReadsDoesNotHoldTheProgram) {
  fcntl(sink_[1], F_SETFL, O_NONBLOCK);
  std::string fill(65536, 'x');
  while (write(sink_[1], fill.data(), fill.size()) > 0) {
  }
  ConsoleWrite("lost while full");
  auto start = std::chrono::steady_clock::now();
  ConsoleFlush();  // gives up after a while
  ConsoleWrite(" more");
  auto second = std::chrono::steady_clock::now();
  ConsoleFlush();  // skipped at once: the terminal still takes nothing
  auto end = std::chrono::steady_clock::now();
  EXPECT_LT(end - start, std::chrono::seconds(10));
  EXPECT_LT(end - second, std::chrono::milliseconds(500));
  // Once it takes output again, the whole view is drawn.
  while (!ReadAvailable(sink_[0]).empty()) {
  }
  std::string drawn = Sink();
  EXPECT_NE(drawn.find("lost while full more"), std::string::npos);
}

// Nested repeats may ask for some 10^12 characters: one command of the
// stream is carried out only up to its bound, and what follows it is shown.
TEST_F(ConsoleTest, AvatarRepeatsAreBoundedPerCommand) {
  // A repeat that fits is shown whole: "ab" 3 times, inside 2 times.
  ConsoleAvatar(B({0x16, 0x19, 7, 0x16, 0x19, 2, 'a', 'b', 3, 'c', 2}));
  EXPECT_EQ(ConsoleLineText(1).substr(0, 15), "abababcabababc ");
  // Four levels of 255 repeats around a repeat of 255 characters.
  const std::string bomb = B({0x16, 0x19, 15, 0x16, 0x19, 11, 0x16, 0x19, 7, 0x16, 0x19, 3,
                              0x19, 'x', 255, 255, 255, 255, 255});
  ConsoleAvatar(B({0x16, 8, 1, 1}) + bomb + B({0x16, 8, 25, 1}) + "after");
  EXPECT_EQ(ConsoleLineText(25).substr(0, 5), "after");
  int shown = 0;
  for (int y = 1; y <= 24; ++y)
    for (char c : ConsoleLineText(y)) shown += c == 'x';
  EXPECT_GT(shown, 1000);  // the view filled with it, scrolled within bounds
  // The same bomb arriving a byte at a time ends just as well.
  for (char c : bomb) ConsoleAvatar(std::string(1, c));
  ConsoleAvatar(B({0x16, 8, 25, 1}) + "again");
  EXPECT_EQ(ConsoleLineText(25).substr(0, 5), "again");
}

TEST_F(ConsoleTest, PlainLinesWithoutATerminal) {
  ConsoleUseSink(sink_[1], false);
  ConsoleClearWindow();
  ConsoleWrite("Banner one\r\nBanner two\r\n");
  ConsoleSetWindow(1, 5, 80, 25);
  ConsoleWrite("\r\nProcessing information for game ");
  ConsoleWrite("1");
  ConsoleGotoXY(1, 10);
  ConsoleWrite("next");
  ConsoleRestoreScreen();
  ConsoleFinish();
  EXPECT_EQ(ReadAvailable(sink_[0]),
            "Banner one\nBanner two\n\nProcessing information for game 1\nnext\n");
}

TEST_F(ConsoleTest, RendererSendsOnlyWhatChangedAndLeavesUntouchedLinesAlone) {
  ConsoleGotoXY(1, 3);
  ConsoleWrite("third line");
  std::string first = Sink();
  EXPECT_NE(first.find("third line"), std::string::npos);
  // Only line 3 was drawn.
  EXPECT_EQ(first.find("\x1b[1;1H"), std::string::npos);
  EXPECT_EQ(first.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(Sink(), "");
  ConsoleGotoXY(7, 3);
  ConsoleWrite("L");
  std::string one = Sink();
  EXPECT_LE(one.size(), 20u) << one;
  EXPECT_NE(one.find('L'), std::string::npos);
}

#if AX_HAVE_VTERM
void ExpectSame(const Terminal& vt, const char* step) {
  for (int line = 1; line <= 25; ++line) {
    for (int column = 1; column <= 80; ++column) {
      ConsoleCell c = ConsoleCellAt(column, line);
      ASSERT_EQ(vt.Char(column, line), static_cast<uint32_t>(c.ch))
          << step << " at " << column << "," << line;
      ASSERT_EQ(vt.Attr(column, line), c.attr) << step << " at " << column << "," << line;
    }
  }
  EXPECT_EQ(vt.CursorColumn(), ConsoleCursorColumn()) << step;
  EXPECT_EQ(vt.CursorLine(), ConsoleCursorLine()) << step;
}

TEST_F(ConsoleTest, TerminalShowsTheViewAfterEveryDrawing) {
  Terminal vt;
  uint32_t seed = 12345;
  auto next = [&](uint32_t k) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % k;
  };
  ConsoleClearWindow();
  for (int step = 0; step < 40; ++step) {
    switch (next(5)) {
      case 0:
        ConsoleSetWindow(1 + next(40), 1 + next(12), 41 + next(40), 13 + next(13));
        break;
      case 1:
        ConsoleClearWindow();
        break;
      default:
        ConsoleGotoXY(1 + next(80), 1 + next(25));
        break;
    }
    int words = 1 + next(6);
    for (int w = 0; w < words; ++w) {
      ConsoleSetTextAttr(static_cast<uint8_t>(next(256)));
      std::string text;
      int len = 1 + next(30);
      for (int i = 0; i < len; ++i) text += static_cast<char>(33 + next(94));
      if (next(4) == 0) text += "\r\n";
      ConsoleWrite(text);
    }
    vt.Feed(Sink());
    ExpectSame(vt, ("step " + std::to_string(step)).c_str());
    if (HasFatalFailure()) return;
  }
}

TEST_F(ConsoleTest, TerminalShowsPcCharacters) {
  Terminal vt;
  ConsoleWrite(B({0xB0, 0xC4, 0xDB, 0x01, 0x82, 0xE1}));
  vt.Feed(Sink());
  const std::vector<uint32_t> want = {0x2591, 0x2500, 0x2588, 0x263A, 0xE9, 0xDF};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(vt.Char(static_cast<int>(i) + 1, 1), want[i]);
}

TEST_F(ConsoleTest, LocalAvatarModeIsDrawnAfterAByteStreamInterlude) {
  Terminal vt;
  Kit.output.LocalDisplay = DisplayMode::Avatar;
  ConsoleAvatar(B({0x16, 8, 2, 2, 0x16, 1, 0x0B}) + "avatar");
  vt.Feed(Sink());
  EXPECT_EQ(vt.Text(2).substr(1, 6), "avatar");
  EXPECT_EQ(vt.Attr(2, 2), 0x0B);
  // The ANSI byte stream overwrites the terminal; back in a view mode the
  // whole view is drawn again.
  Kit.output.LocalDisplay = DisplayMode::Ansi;
  ConsoleWriteStream("\x1b[2;2HANSI!!");
  vt.Feed(Sink());
  EXPECT_EQ(vt.Text(2).substr(1, 6), "ANSI!!");
  Kit.output.LocalDisplay = DisplayMode::Direct;
  vt.Feed(Sink());
  ExpectSame(vt, "redrawn");
}

// Runs console_probe with the given argument on a new pseudo-terminal that
// is its controlling terminal, in a temporary working directory; the
// probe's standard input and output are the terminal itself or pipes.
// Returns what the terminal received, and what the probe reported on fd 3.
struct ProbeResult {
  std::string terminal, report;
  int status;
  bool canonicalAfter;
};

ProbeResult RunProbe(const std::string& arg, bool stdioOnTerminal) {
  ProbeResult r{};
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  std::string slaveName = ptsname(master);
  // Held open here too, so that the terminal's output stays readable after
  // the probe has ended.
  int parentSlave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  int report[2], callerIn[2], callerOut[2];
  EXPECT_EQ(pipe(report), 0);
  EXPECT_EQ(pipe(callerIn), 0);
  EXPECT_EQ(pipe(callerOut), 0);
  struct winsize ws = {25, 80, 0, 0};
  ioctl(parentSlave, TIOCSWINSZ, &ws);
  axtest::TempDir dir("probe");
  axtest::Launch launch;
  launch.dir = dir.path();
  launch.argv = {std::string(AX_BINARY_DIR) + "/console_probe", arg};
  launch.ctty = parentSlave;
  launch.in = stdioOnTerminal ? parentSlave : callerIn[0];
  launch.out = stdioOnTerminal ? parentSlave : callerOut[1];
  launch.err = parentSlave;
  launch.fds = {{report[1], 3}};
  launch.closeOthers = true;
  pid_t pid = axtest::StartProgram(launch);
  close(report[1]);
  close(callerIn[0]);
  close(callerOut[1]);
  // Read the terminal until the probe has ended and all is read.
  bool ended = false;
  for (int round = 0; round < 200; ++round) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        r.terminal.append(buf, static_cast<size_t>(n));
        continue;
      }
    }
    if (ended) break;
    if (waitpid(pid, &r.status, WNOHANG) == pid) ended = true;
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &r.status, 0);
  }
  struct termios t;
  r.canonicalAfter = tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  r.report = ReadAvailable(report[0]);
  for (int fd : {master, parentSlave, report[0], callerIn[1], callerOut[0]}) close(fd);
  return r;
}

TEST(ConsoleTerminal, SysopsTerminalIsTheControllingOneOnlyWhenNotTheCallers) {
  ProbeResult apart = RunProbe("remote", false);
  EXPECT_EQ(apart.report, "keyboard 1\n");
  Terminal vt;
  vt.Feed(apart.terminal);
  EXPECT_EQ(vt.Text(3).substr(0, 6), "HELLO ");
  // The caller's stream is the terminal: nothing is drawn there.
  ProbeResult same = RunProbe("remote", true);
  EXPECT_EQ(same.report, "keyboard 0\n");
  EXPECT_EQ(same.terminal.find("HELLO"), std::string::npos);
}

// The local byte stream goes out as it is; a failed write ends the program
// with the run-time error of the failure.
TEST(ConsoleStream, WrittenAsItIsOrARunTimeError) {
  std::string probe = std::string(AX_BINARY_DIR) + "/console_probe";
  axtest::TempDir dir("stream");
  int file = open((dir.path() + "/out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  int readOnly = open("/dev/null", O_RDONLY);
  for (int out : {file, readOnly}) {
    axtest::Launch launch;
    launch.argv = {probe, "stream"};
    launch.out = out;
    launch.newSession = false;
    EXPECT_EQ(axtest::RunProgram(launch), out == file ? 0 : 5);  // -1 after a signal
  }
  lseek(file, 0, SEEK_SET);
  EXPECT_EQ(ReadAvailable(file), "\x1b[00;31;01mred\r\n");
  close(file);
  close(readOnly);
}

TEST(ConsoleTerminal, EveryWayOutRestoresTheScreenAndTheTerminal) {
  for (const char* how : {"halt", "error"}) {
    SCOPED_TRACE(how);
    ProbeResult r = RunProbe(how, true);
    EXPECT_EQ(r.report, "raw 1\n");
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), std::string(how) == "halt" ? 0 : 2);
    EXPECT_TRUE(r.canonicalAfter);
    Terminal vt;
    vt.Feed(r.terminal);
    // The run-time error's message comes last, on line 25, and its line end
    // scrolls the screen up by one.
    bool halt = std::string(how) == "halt";
    int shift = halt ? 0 : 1;
    EXPECT_EQ(vt.Text(10 - shift).substr(0, 14), "    Line ten  ");
    EXPECT_EQ(vt.Attr(5, 10 - shift), 0x0E);
    EXPECT_EQ(vt.Text(20 - shift).substr(0, 7), "bottom ");
    if (halt) {
      // Line 25 cleared, the cursor at its start.
      EXPECT_EQ(vt.Text(25), std::string(80, ' '));
      EXPECT_EQ(vt.CursorLine(), 25);
      EXPECT_EQ(vt.CursorColumn(), 1);
    } else {
      EXPECT_EQ(vt.Text(24).substr(0, 16), "Runtime error 2 ");
    }
    // Colours back to normal at the end.
    size_t reset = r.terminal.rfind("\x1b[0m");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_EQ(r.terminal.find("\x1b[0;", reset), std::string::npos);
  }
  // A time-out and a fatal start-up error give the terminal back as well.
  struct Ending {
    const char* how;
    int code;
    const char* says;
  } endings[] = {{"timeout", 0, "Returning control to BBS."}, {"fatal", 255, "Now returning to BBS."}};
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.how);
    ProbeResult r = RunProbe(e.how, true);
    EXPECT_EQ(r.report, "raw 1\n");
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), e.code);
    EXPECT_TRUE(r.canonicalAfter);
    Terminal vt;
    vt.Feed(r.terminal);
    bool shown = false;
    for (int y = 1; y <= 25; ++y) shown = shown || vt.Text(y).find(e.says) != std::string::npos;
    EXPECT_TRUE(shown) << r.terminal;
    size_t reset = r.terminal.rfind("\x1b[0m");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_EQ(r.terminal.find("\x1b[0;", reset), std::string::npos);
  }
}
#endif

}  // namespace
