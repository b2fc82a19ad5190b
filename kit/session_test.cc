// The caller's session: keys from both sides, the idle bell and time-out,
// carrier loss, the sysop's keys, line input and the status line. Time is
// the test's clock; waits move it instead of sleeping.
#include "kit/session.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "kit/runtime.h"
#include "kit/session_test_support.h"
#include "kit/ticks.h"
#include "testing/run_program.h"
#include "testing/screen_reader.h"

using namespace session_test;
using axtest::Terminal;

namespace {

// A minute in ticks, signed as the time left is.
constexpr int32_t kMinute = kTicksPerMinute;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartCallersSession();
    Kit.session.StatusLineState = 0;
    Kit.session.UserName = "Alice";
    Kit.session.UserNameKnown = true;
    Kit.line.CommInfo = " Standard I/O";
    ConsoleResetForTest();
    ConsoleUseSink(local_.w, false);
    SetLineDescriptors(toDoor_.r, fromDoor_.w);
    SetLocalKeyboard(keyboard_.r);
    ResetClock();
    SetTicksLeft(kDefaultTicksLeft);
    GuardAgainstHalt();
  }
  void TearDown() override {
    RealClock();
    SetLocalKeyboard(kUseConsoleKeyboard);
    SetLineDescriptors(-1, -1);
    Kit.session.StatusLineState = 0;
    EndCallersSession();
  }
  void Caller(const std::string& s) { WriteAll(toDoor_.w, s); }
  void Sysop(const std::string& s) { WriteAll(keyboard_.w, s); }
  std::string Received() { return ReadAvailable(fromDoor_.r); }
  std::string LocalScreen() { return ReadAvailable(local_.r); }

  Pipe toDoor_;    // the caller's keys
  Pipe fromDoor_;  // what the caller sees
  Pipe keyboard_;  // the sysop's keys
  Pipe local_;     // the sysop's screen, as plain lines
};

int g_reportFd = -1;
void ReportExitTick() { WriteAll(g_reportFd, std::to_string(FakeTicks())); }

// Runs GetKey in a child that is expected to end the program; the tick at
// which it ended is written to report. The child starts once parent() has
// run.
int GetKeyInChild(Pipe& report, std::function<void()> parent = [] {}) {
  return RunChildAfter(
      [&] {
        g_reportFd = report.w;
        AddExitProc(ReportExitTick);
        GetKey();
      },
      parent);
}

TEST_F(SessionTest, CallerKeyComesBeforeTheSysopsAndEitherSatisfiesGetKey) {
  Caller("a");
  Sysop("b");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 'b');
  EXPECT_FALSE(KeyWaiting());
  Sysop("c");
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_EQ(g_hookCalls, 0);  // nothing had to be waited for
}

TEST_F(SessionTest, EveryFormOfEnterIsOneCarriageReturn) {
  const struct {
    std::string in, keys;
  } cases[] = {
      {"\r\nx", "\rx"},  {std::string("\r\0x", 3), "\rx"}, {"\nx", "\rx"},
      {"\rx", "\rx"},    {"\r\rx", "\r\rx"},               {"\n\nx", "\r\rx"},
      {"\r\n\nx", "\r\rx"},
  };
  for (bool local : {false, true}) {
    for (const auto& c : cases) {
      if (local) {
        Sysop(c.in);
      } else {
        Caller(c.in);
      }
      std::string got;
      while (got.size() < c.keys.size()) got += GetKey();
      ASSERT_EQ(got, c.keys) << (local ? "sysop " : "caller ") << testing::PrintToString(c.in);
      ASSERT_FALSE(KeyWaiting());
    }
  }
  // The LF of a CR LF that arrives on its own later is still dropped, and
  // does not count as a waiting key (a listing would stop for it).
  Caller("\r");
  EXPECT_EQ(GetKey(), '\r');
  Caller("\n");
  EXPECT_FALSE(KeyWaiting());
  Caller("y");
  EXPECT_EQ(GetKey(), 'y');
}

TEST_F(SessionTest, OneBellAfterAnIdleMinute) {
  const struct {
    uint32_t keyAt;
    size_t bells;
  } cases[] = {{1, 0}, {500, 0}, {kMinute - 1, 0}, {kMinute + 1, 1}, {1600, 1}, {2 * kMinute - 1, 1}};
  for (const auto& c : cases) {
    ResetClock();
    g_schedule.push_back(Delivery{c.keyAt, toDoor_.w, "k", nullptr});
    ASSERT_EQ(GetKey(), 'k') << c.keyAt;
    std::string sent = Received();
    ASSERT_EQ(static_cast<size_t>(std::count(sent.begin(), sent.end(), '\a')), c.bells) << c.keyAt;
    ASSERT_EQ(sent.size(), c.bells) << c.keyAt;  // the bell alone, no line break
    ASSERT_EQ(g_ticks, c.keyAt);
  }
}

TEST_F(SessionTest, TwoIdleMinutesEndTheProgramWithABell) {
  Pipe report;
  EXPECT_EQ(GetKeyInChild(report), 0);
  EXPECT_EQ(ReadAvailable(report.r), std::to_string(2 * kMinute));
  EXPECT_EQ(Received(), "\a\a\r\n");  // the minute's bell, then the time-out's
  std::string screen = LocalScreen();
  EXPECT_NE(screen.find("Program timeout.  No input for 2 minutes."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Returning control to BBS."), std::string::npos) << screen;
}

TEST_F(SessionTest, CarrierLossEndsTheWaitWithoutABell) {
  Pipe report;
  toDoor_.CloseWrite();
  EXPECT_EQ(GetKeyInChild(report), 0);
  EXPECT_EQ(ReadAvailable(report.r), "0");
  EXPECT_EQ(Received(), "");
  std::string screen = LocalScreen();
  EXPECT_NE(screen.find("Program timeout.  Carrier Dropped."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("No input"), std::string::npos) << screen;

  // The caller hangs up 30 seconds into the wait: the child holds the only
  // write end of the caller's stream and closes it then.
  Pipe toDoor, fromDoor;
  SetLineDescriptors(toDoor.r, fromDoor.w);
  ResetClock();
  g_schedule.push_back(Delivery{kMinute / 2, -1, "", &toDoor.w});
  EXPECT_EQ(GetKeyInChild(report, [&] { toDoor.CloseWrite(); }), 0);
  EXPECT_EQ(ReadAvailable(report.r), std::to_string(kMinute / 2));
  EXPECT_EQ(ReadAvailable(fromDoor.r), "");
  EXPECT_NE(LocalScreen().find("Carrier Dropped."), std::string::npos);
  SetLineDescriptors(toDoor_.r, fromDoor_.w);
}

TEST_F(SessionTest, KeysTypedBeforeTheHangUpAreStillRead) {
  Caller("qr");
  toDoor_.CloseWrite();
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_EQ(GetKey(), 'r');
  Pipe report;
  EXPECT_EQ(GetKeyInChild(report), 0);
  EXPECT_NE(LocalScreen().find("Carrier Dropped."), std::string::npos);
}

TEST_F(SessionTest, WithoutCarrierCheckOnlyTheIdleLimitEndsTheProgram) {
  Kit.session.CarrierCheck = false;
  toDoor_.CloseWrite();
  Pipe report;
  EXPECT_EQ(GetKeyInChild(report), 0);
  EXPECT_EQ(ReadAvailable(report.r), std::to_string(2 * kMinute));
  EXPECT_NE(LocalScreen().find("No input for 2 minutes."), std::string::npos);
}

TEST_F(SessionTest, SysopFunctionKeysAreActedOnAndNeverReachTheProgram) {
  const int32_t ten = 10 * kMinute;
  const struct {
    std::string keys;
    int32_t ticksLeft;
    uint8_t statusState;
  } cases[] = {
      {"\x1b[18~", ten - kMinute, 0},  // F7
      {"\x1b[19~", ten + kMinute, 0},  // F8
      {"\x1b[19~\x1b[19~", ten + 2 * kMinute, 0},
      {"\x1bOQ", ten, 1},           // F2, xterm
      {"\x1b[12~", ten, 1},         // F2, the ESC [1x~ form
      {"\x1b[[B", ten, 1},          // F2, Linux console
      {"\x1bOQ\x1bOQ\x1bOQ", ten, 0},
      {"\x1b[A", ten, 0},           // a cursor key: taken, ignored
      {"\x1b[1;5Q", ten, 0},        // Ctrl-F2 is not F2
      {"\x1b[17~", ten, 0},         // F6
  };
  Kit.session.TimeLimited = true;
  for (const auto& c : cases) {
    SetTicksLeft(ten);
    Kit.session.StatusLineState = 0;
    Sysop(c.keys + "x");
    ASSERT_EQ(GetKey(), 'x') << testing::PrintToString(c.keys);
    ASSERT_EQ(TicksLeft(), c.ticksLeft) << testing::PrintToString(c.keys);
    ASSERT_EQ(Kit.session.StatusLineState, c.statusState) << testing::PrintToString(c.keys);
  }
  // The keys act whenever input is looked at, and each redraws the status line.
  g_ticks = 300;
  SetTicksLeft(ten);
  Kit.session.StatusTick = 0;
  Sysop("\x1b[18~");
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(TicksLeft(), ten - kMinute);
  EXPECT_EQ(Kit.session.StatusTick, 300u);
  Sysop("\x1b[19~");
  FlushInput();
  EXPECT_EQ(TicksLeft(), ten);

  // Without a time limit F7 and F8 do nothing; in local mode F2 does nothing.
  Kit.session.TimeLimited = false;
  Sysop("\x1b[18~\x1b[19~x");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(TicksLeft(), ten);
  Kit.session.LocalMode = true;
  Sysop("\x1bOQx");
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_EQ(Kit.session.StatusLineState, 0);
}

TEST_F(SessionTest, LoneEscapeIsTheEscKey) {
  Sysop("\x1b");
  EXPECT_EQ(GetKey(), 27);
  Sysop("\x1bx");  // Alt-x
  EXPECT_EQ(GetKey(), 27);
  EXPECT_EQ(GetKey(), 'x');
  Sysop("\x1b[");  // never completed
  EXPECT_EQ(GetKey(), 27);
  EXPECT_EQ(GetKey(), '[');
  Caller("\x1b[A");  // the caller's keys are the program's, sequences and all
  EXPECT_EQ(GetKey(), 27);
  EXPECT_EQ(GetKey(), '[');
  EXPECT_EQ(GetKey(), 'A');
}

TEST_F(SessionTest, TimeLeftInWholeMinutes) {
  const struct {
    int32_t ticks;
    int16_t minutes;
  } cases[] = {{5 * kMinute + 3, 5}, {kMinute, 1}, {kMinute - 1, 0}, {1, 0}, {0, -1}, {-5, -1}};
  for (const auto& c : cases) {
    SetTicksLeft(c.ticks);
    ASSERT_EQ(MinutesLeft(), c.minutes) << c.ticks;
  }
  // F7 with less than a minute left leaves none; F8 then gives one back.
  Kit.session.TimeLimited = true;
  SetTicksLeft(500);
  SysopKey(kKeyF7);
  EXPECT_EQ(TicksLeft(), 500 - kMinute);
  EXPECT_EQ(MinutesLeft(), -1);
  SysopKey(kKeyF8);
  SysopKey(kKeyF8);
  EXPECT_EQ(TicksLeft(), 500 + kMinute);
  EXPECT_EQ(MinutesLeft(), 1);
}

TEST_F(SessionTest, F9SendsNoiseAndABellThenHangsUp) {
  for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    Pipe toDoor, fromDoor;
    SetLineDescriptors(toDoor.r, fromDoor.w);
    RandomizeWith(seed);
    int code = RunChild([&] { SysopKey(kKeyF9); }, [&] { fromDoor.CloseWrite(); });
    ASSERT_EQ(code, 0);
    std::string noise = ReadToEnd(fromDoor.r);  // ends: the line was dropped
    ASSERT_GE(noise.size(), 9u) << seed;
    ASSERT_LE(noise.size(), 23u) << seed;
    ASSERT_EQ(noise.back(), '\a');
    for (size_t i = 0; i + 1 < noise.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(noise[i]);
      ASSERT_TRUE(c >= 33 && c <= 254) << int(c);
    }
    SetLineDescriptors(toDoor_.r, fromDoor_.w);
  }
  // In local mode it only ends the program.
  Kit.session.LocalMode = true;
  EXPECT_EQ(RunChild([&] { SysopKey(kKeyF9); }), 0);
  EXPECT_EQ(Received(), "");
}

TEST_F(SessionTest, F10ClearsTellsAndEnds) {
  Kit.session.LocalEcho = true;
  Sysop("\x1b[21~");
  EXPECT_EQ(RunChild([&] { GetKey(); }), 0);
  std::string sent = Received();
  const std::string text =
      "The SysOp has terminated this program.\r\nPlease standby as control returns to the BBS.";
  ASSERT_GE(sent.size(), text.size());
  EXPECT_EQ(sent.substr(sent.size() - text.size()), text);
  EXPECT_NE(sent.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(LocalScreen().find("The SysOp has terminated this program."), std::string::npos);
}

TEST_F(SessionTest, ReadLineEditsAndEchoes) {
  const struct {
    std::string keys, line, echo;
  } cases[] = {
      {"ab\x01" "c\bd\r", "abd", "abc\b \bd\r\n"},  // BS space BS: the character goes
      {"\b\bx\r", "x", "x\r\n"},                       // BS on an empty line echoes nothing
      {"a\x7f\x7f" "b\r\n", "b", "a\b \bb\r\n"},       // DEL works as BS
      {"q\n", "q", "q\r\n"},
      {"\x1b\t\x7fz\r", "z", "z\r\n"},                 // other controls are ignored
  };
  for (const auto& c : cases) {
    Caller(c.keys);
    std::string s = "old";
    ReadLine(s);
    FlushOutput();  // the line end goes out with the next wait
    ASSERT_EQ(s, c.line) << testing::PrintToString(c.keys);
    ASSERT_EQ(Received(), c.echo) << testing::PrintToString(c.keys);
  }
  Caller(std::string(300, 'a') + "\r");
  std::string s;
  ReadLine(s);
  FlushOutput();
  EXPECT_EQ(s, std::string(255, 'a'));
  EXPECT_EQ(Received(), std::string(255, 'a') + "\r\n");
}

TEST_F(SessionTest, ReadLineInLocalModeReadsTheSysopsKeyboard) {
  Kit.session.LocalMode = true;
  Sysop("ab\x7f" "c\x1b[19~d\r");
  std::string s;
  ReadLine(s);
  EXPECT_EQ(s, "acd");
  EXPECT_EQ(ConsoleLineText(1).substr(0, 4), "acd ");
  EXPECT_EQ(Received(), "");
}

TEST_F(SessionTest, StatusLineText) {
  const std::string longName(70, 'N');
  struct Case {
    std::string name;
    bool known;
    std::string location;
    bool limited;
    int32_t ticks;
    uint8_t state;
    DisplayMode remote;
    std::string expect;
  };
  auto pad = [](std::string s) {
    s.resize(79, ' ');
    return s;
  };
  const Case cases[] = {
      {"Alice", true, "", false, 0, 0, DisplayMode::Ansi, pad("Player: Alice")},
      {"Alice", false, "", false, 0, 0, DisplayMode::Ansi, pad("Player: Unknown")},
      {"Bob", true, "Reno, NV", true, 12 * kMinute + kMinute / 2, 0, DisplayMode::Ansi,
       pad("Player: Bob, Reno, NV").substr(0, 67) + "Time:   12.5"},
      {longName, true, "Somewhere", true, kMinute, 0, DisplayMode::Ansi,
       ("Player: " + longName + ", Somewhere").substr(0, 67) + "Time:    1.0"},
      {"Alice", true, "", false, 0, 1, DisplayMode::Ansi, pad("Player: Alice").substr(0, 66) + " Standard I/O"},
      {"Alice", true, "", true, kMinute, 2, DisplayMode::Avatar, pad("Player: Alice").substr(0, 58) + " Remote Video: AVATAR"},
      {"Alice", true, "", false, 0, 2, DisplayMode::Ascii, pad("Player: Alice").substr(0, 59) + " Remote Video: ASCII"},
      {"Alice", true, "", false, 0, 2, DisplayMode{9},  // a number that is no mode
       pad("Player: Alice").substr(0, 57) + " Remote Video: Unknown"},
  };
  for (const auto& c : cases) {
    Kit.session.UserName = c.name;
    Kit.session.UserNameKnown = c.known;
    Kit.session.UserLocation = c.location;
    Kit.session.UserLocationKnown = !c.location.empty();
    Kit.session.TimeLimited = c.limited;
    SetTicksLeft(c.ticks);
    Kit.session.StatusLineState = c.state;
    Kit.output.RemoteDisplay = c.remote;
    std::string line = StatusLineText();
    ASSERT_EQ(line.size(), 79u);
    ASSERT_EQ(line, c.expect) << c.name << " state " << int(c.state);
  }
}

TEST_F(SessionTest, StatusLineIsDrawnLocallyOnLine25Only) {
  Kit.session.TimeLimited = true;
  SetTicksLeft(3 * kMinute);
  Kit.session.LocalEcho = true;  // else the local attribute is only recorded, not used
  SetLocalAttribute(Attribute(Colour::LightRed));
  ConsoleSetWindow(1, 19, 80, 24);
  ConsoleGotoXY(5, 2);
  g_ticks = 777;
  ShowStatusLine();
  EXPECT_EQ(ConsoleLineText(25).substr(0, 79), StatusLineText());
  EXPECT_EQ(ConsoleCellAt(1, 25).attr, 0x0E);
  EXPECT_EQ(ConsoleCursorColumn(), 5);
  EXPECT_EQ(ConsoleCursorLine(), 20);
  int l, t, r, b;
  ConsoleGetWindow(l, t, r, b);
  EXPECT_EQ(t, 19);
  EXPECT_EQ(b, 24);
  EXPECT_EQ(GetAttributes() >> 8, 0x0C);
  EXPECT_EQ(ConsoleTextAttr(), 0x0C);
  EXPECT_EQ(Kit.session.StatusTick, 777u);
  FlushOutput();
  EXPECT_EQ(Received(), "");  // the caller sees nothing of it

  // On an ANSI local screen: saved cursor, line 25, restored cursor.
  Kit.output.LocalDisplay = DisplayMode::Ansi;
  ShowStatusLine();
  ConsoleFlush();
  EXPECT_NE(LocalScreen().find("\x1b[s\x1b[25;1H" + StatusLineText() + "\x1b[u"), std::string::npos);

  // In local mode nothing is drawn; only the time of drawing is kept.
  Kit.session.LocalMode = true;
  g_ticks = 900;
  ShowStatusLine();
  ConsoleFlush();
  EXPECT_EQ(LocalScreen().find("Player:"), std::string::npos);
  EXPECT_EQ(Kit.session.StatusTick, 900u);
}

TEST_F(SessionTest, EndOfTheSysopsKeyboardEndsTheProgramAfterItsKeys) {
  Kit.session.LocalMode = true;
  Sysop("a");
  keyboard_.CloseWrite();
  int code = RunChild([&] {
    if (GetKey() != 'a') _exit(5);
    GetKey();
    _exit(6);
  });
  EXPECT_EQ(code, 0);
  // No keyboard at all: nothing could ever be typed.
  SetLocalKeyboard(-1);
  EXPECT_EQ(RunChild([&] { GetKey(); }), 0);
}

// When the caller's output goes: a look for a key sends only what has
// waited a tick (so a screen drawn between such looks leaves whole), a wait
// for a key sends everything first, and a full buffer goes at once.
TEST_F(SessionTest, OutputGoesBeforeAWaitOrOnceItHasWaitedATick) {
  const size_t writes = LineWriteCount();
  for (int line = 0; line < 20; ++line) {
    WriteText("line " + std::to_string(line), true);
    EXPECT_FALSE(KeyWaiting());
  }
  EXPECT_EQ(Received(), "");  // all of it drawn within one tick
  EXPECT_EQ(LineWriteCount(), writes);
  g_ticks += 1;
  EXPECT_FALSE(KeyWaiting());
  std::string screen = Received();
  EXPECT_EQ(screen.substr(0, 8), "line 0\r\n");
  EXPECT_EQ(screen.size(), 20 * 8 + 10 * 1u);
  EXPECT_EQ(LineWriteCount(), writes + 1);

  // The age counts from the oldest unsent byte, not from the last flush.
  WriteText("prompt", false);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(Received(), "");
  Caller("k");
  EXPECT_EQ(GetKey(), 'k');  // the wait sent it first
  EXPECT_EQ(Received(), "prompt");
  EXPECT_EQ(LineWriteCount(), writes + 2);

  // A buffer's worth goes out without any wait or look.
  SendRemote(std::string(kLineBufferSize + 5, 'x'));
  EXPECT_EQ(Received().size(), kLineBufferSize);
  FlushOutput();
  EXPECT_EQ(Received().size(), 5u);
}

TEST_F(SessionTest, WaitingForInputSendsWhatIsPendingAndFlushInputDropsBothSides) {
  for (char c : std::string("prompt")) SendChar(c);
  g_ticks += 1;  // a look for a key sends only what has waited a tick
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(Received(), "prompt");
  Caller("abc");
  Sysop("de");
  EXPECT_TRUE(KeyWaiting());
  FlushInput();
  EXPECT_FALSE(KeyWaiting());
  Caller("f");
  EXPECT_EQ(GetKey(), 'f');
}

}  // namespace

// ---- The session in a real process: the caller on pipes, the sysop on a
// pseudo-terminal ----------------------------------------------------------

namespace {

struct Door {
  pid_t pid = -1;
  int toDoor = -1;    // the caller's keys (remote)
  int fromDoor = -1;  // what the caller sees (remote)
  int master = -1;    // the sysop's terminal
  std::string caller, screen;
};

Door StartDoor(bool local, const char* limit) {
  Door d;
  int slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  if (openpty(&d.master, &slave, nullptr, nullptr, &ws) != 0) return d;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return d;
  axtest::Launch launch;
  launch.argv = {"session_door", local ? "local" : "remote", limit};
  launch.program = AX_BINARY_DIR "/session_door";
  launch.ctty = slave;
  launch.in = local ? slave : in[0];
  launch.out = local ? slave : out[1];
  launch.err = slave;
  launch.closeOthers = true;
  d.pid = axtest::StartProgram(launch);
  close(slave);
  close(in[0]);
  close(out[1]);
  d.toDoor = in[1];
  d.fromDoor = out[0];
  if (local) {
    close(d.toDoor);
    close(d.fromDoor);
    d.toDoor = d.fromDoor = -1;
  }
  return d;
}

// The sysop's screen as a terminal shows it after the bytes drawn on it.
std::string ShownText(const std::string& drawn) {
#if AX_HAVE_VTERM
  Terminal vt;
  vt.Feed(drawn);
  std::string text;
  for (int y = 1; y <= 25; ++y) text += vt.Text(y) + "\n";
  return text;
#else
  return drawn;
#endif
}

// Reads fd into acc until it holds pattern (true) or 10 seconds pass.
bool WaitFor(int fd, std::string& acc, const std::string& pattern, size_t from = 0) {
  for (int i = 0; i < 1000; ++i) {
    if (acc.find(pattern, from) != std::string::npos) return true;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) acc.append(buf, static_cast<size_t>(n));
      if (n <= 0 && !(p.revents & POLLIN)) break;
      if (n <= 0) break;
    }
  }
  return acc.find(pattern, from) != std::string::npos;
}

// Reads the sysop's terminal into acc until the screen shows pattern.
bool WaitForShown(int fd, std::string& acc, const std::string& pattern) {
  for (int i = 0; i < 1000; ++i) {
    if (ShownText(acc).find(pattern) != std::string::npos) return true;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      acc.append(buf, static_cast<size_t>(n));
    }
  }
  return ShownText(acc).find(pattern) != std::string::npos;
}

// The door's exit code, or -1 when it did not end within 10 seconds (it is
// then killed).
int WaitExit(Door& d) {
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    if (waitpid(d.pid, &status, WNOHANG) == d.pid) {
      if (d.master >= 0) {  // what the door drew last is still in the terminal
        std::string rest = ReadAvailable(d.master);
        d.screen += rest;
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    if (d.master >= 0) {  // keep the sysop's screen flowing
      char buf[4096];
      pollfd p{d.master, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        ssize_t n = read(d.master, buf, sizeof buf);
        if (n > 0) d.screen.append(buf, static_cast<size_t>(n));
      }
    }
    usleep(10000);
  }
  kill(d.pid, SIGKILL);
  waitpid(d.pid, nullptr, 0);
  return -1;
}

void CloseDoor(Door& d) {
  for (int* fd : {&d.toDoor, &d.fromDoor, &d.master}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// Text with its control characters shown as \xNN, for failure messages.
std::string Visible(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

int MinutesIn(const std::string& text, const std::string& key) {
  size_t at = text.rfind(key + " left ");
  return at == std::string::npos ? -999 : atoi(text.c_str() + at + key.size() + 6);
}

}  // namespace

TEST(SessionProcess, RemoteDoorTakesTheSysopsKeysFromItsTerminal) {
  Door d = StartDoor(false, "limit=10");
  ASSERT_GT(d.pid, 0);
  ASSERT_TRUE(WaitFor(d.fromDoor, d.caller, "ready\r\n"));
  WriteAll(d.toDoor, "a");
  ASSERT_TRUE(WaitFor(d.fromDoor, d.caller, "key 97 left "));
  ASSERT_TRUE(WaitFor(d.fromDoor, d.caller, "\r\n", d.caller.find("key 97")));
  const int minutes = MinutesIn(d.caller, "key 97");
  ASSERT_EQ(minutes, 10);

  WriteAll(d.master, "b");  // a key typed by the sysop
  ASSERT_TRUE(WaitFor(d.fromDoor, d.caller, "key 98 left " + std::to_string(minutes)));
  WriteAll(d.master, "\x1b[19~c");  // F8: a minute more
  ASSERT_TRUE(WaitFor(d.fromDoor, d.caller, "key 99 left " + std::to_string(minutes + 1)));
  WriteAll(d.master, "\x1b[18~\x1b[18~d");  // F7 twice
  ASSERT_TRUE(WaitFor(d.fromDoor, d.caller, "key 100 left " + std::to_string(minutes - 1)));

  WriteAll(d.toDoor, "rhi\r\n");
  ASSERT_TRUE(WaitFor(d.fromDoor, d.caller, "line [hi]\r\n")) << Visible(d.caller);
  WriteAll(d.toDoor, "z");
  size_t line = d.caller.find("line [hi]");
  ASSERT_TRUE(WaitFor(d.fromDoor, d.caller, "key 122", line)) << Visible(d.caller);
  EXPECT_EQ(d.caller.find("key 10 ", line), std::string::npos);  // the LF was not a key

  WriteAll(d.master, "\x1b[21~");  // F10
  EXPECT_TRUE(WaitFor(d.fromDoor, d.caller, "Please standby as control returns to the BBS."));
  EXPECT_EQ(WaitExit(d), 0);
  EXPECT_NE(ShownText(d.screen).find("The SysOp has terminated this program."), std::string::npos);
  EXPECT_EQ(d.caller.find("\x1b[21~"), std::string::npos);
  CloseDoor(d);
}

TEST(SessionProcess, RemoteDoorEndsWhenTheCallerHangsUp) {
  Door d = StartDoor(false, "limit=10");
  ASSERT_GT(d.pid, 0);
  ASSERT_TRUE(WaitFor(d.fromDoor, d.caller, "ready\r\n"));
  close(d.toDoor);
  d.toDoor = -1;
  EXPECT_EQ(WaitExit(d), 0);
  EXPECT_NE(ShownText(d.screen).find("Program timeout.  Carrier Dropped."), std::string::npos)
      << ShownText(d.screen);
  EXPECT_EQ(d.caller.find('\a'), std::string::npos);
  CloseDoor(d);
}

TEST(SessionProcess, LocalDoorReadsTheRawTerminalAndEndsWhenItHangsUp) {
  Door d = StartDoor(true, "");
  ASSERT_GT(d.pid, 0);
  ASSERT_TRUE(WaitForShown(d.master, d.screen, "ready"));
  WriteAll(d.master, "x");
  ASSERT_TRUE(WaitForShown(d.master, d.screen, "key 120 left"));
  WriteAll(d.master, "\x1bOQy");  // F2 does nothing in local mode
  ASSERT_TRUE(WaitForShown(d.master, d.screen, "key 121 left"));
  EXPECT_EQ(ShownText(d.screen).find("key 27 left"), std::string::npos);  // F2 was taken whole
  WriteAll(d.master, "\x1b");
  ASSERT_TRUE(WaitForShown(d.master, d.screen, "key 27 left"));
  WriteAll(d.master, "rhi\x7fo\r");
  ASSERT_TRUE(WaitForShown(d.master, d.screen, "line [ho]"));
  close(d.master);  // the sysop's terminal hangs up
  d.master = -1;
  EXPECT_EQ(WaitExit(d), 0);
  CloseDoor(d);
}
