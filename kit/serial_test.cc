// The caller's line on the standard-I/O back-end, against real pipes,
// socket pairs and pseudo-terminals.
#include "kit/kit_startup.h"
#include "kit/serial.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>

#include "kit/runtime.h"
#include "kit/serial_device.h"
#include "kit/session_test_support.h"
#include "kit/ticks.h"

using namespace session_test;

namespace {

// Puts the line on two pipes, one for each direction, and the local screen on a third, so a test
// can play both the caller and the sysop.
class LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartCallersSession();
    ConsoleUseSink(local_.w, false);
    SetLineDescriptors(toDoor_.r, fromDoor_.w);
    SetLocalKeyboard(-1);
    GuardAgainstHalt();
  }
  void TearDown() override {
    RealClock();
    // The pipes are members and are destroyed after TearDown, so the line lets go of them while
    // they still exist.
    SetLineDescriptors(-1, -1);
    EndCallersSession();
  }
  // Reading empties the pipe, so each call returns just what has come since the last one.
  std::string Received() { return ReadAvailable(fromDoor_.r); }
  std::string LocalScreen() { return ReadAvailable(local_.r); }

  Pipe toDoor_;    // the caller's keys
  Pipe fromDoor_;  // what the caller sees
  Pipe local_;     // the sysop's screen, as plain lines
};

TEST_F(LineTest, OutputIsCoalescedUntilFlushedOrFull) {
  size_t before = LineWriteCount();
  for (int i = 0; i < 100; ++i) SendChar(static_cast<char>('a' + i % 26));
  // Nothing in the pipe and an unchanged write count show that the 100 characters are still held
  // in the buffer; the flush then sends them in one write.
  EXPECT_EQ(Received(), "");
  EXPECT_EQ(LineWriteCount(), before);
  FlushLine();
  std::string got = Received();
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got.substr(0, 3), "abc");
  EXPECT_EQ(LineWriteCount(), before + 1);

  // A full buffer goes out by itself; the order is kept.
  std::string big;
  // Two full buffers and 904 bytes more: the full ones go out during the loop, two writes, and the
  // rest waits for the flush, the third. The values run from 1 to 251, so no NUL is among them.
  for (size_t i = 0; i < 2 * kLineBufferSize + 904; ++i) big += static_cast<char>(i % 251 + 1);
  before = LineWriteCount();
  for (char c : big) SendChar(c);
  EXPECT_EQ(LineWriteCount(), before + 2);
  FlushLine();
  EXPECT_EQ(LineWriteCount(), before + 3);
  EXPECT_EQ(Received(), big);
}

TEST_F(LineTest, ReceivesInOrderAndAnswersZeroWhenEmpty) {
  EXPECT_FALSE(CharWaiting());
  EXPECT_EQ(ReceiveChar(), 0);
  // The explicit length keeps the NUL and the c after it; a plain literal would end at "ab".
  WriteAll(toDoor_.w, std::string("ab\0c", 4));
  EXPECT_TRUE(CharWaiting());
  EXPECT_EQ(ReceiveChar(), 'a');
  EXPECT_EQ(ReceiveChar(), 'b');
  // This 0 is a real byte, while the 0 at the end means an empty line. The return value cannot
  // tell them apart; CharWaiting can.
  EXPECT_EQ(ReceiveChar(), '\0');
  EXPECT_EQ(ReceiveChar(), 'c');
  EXPECT_FALSE(CharWaiting());
  EXPECT_EQ(ReceiveChar(), 0);
}

TEST_F(LineTest, RingHolds1024AndLosesTheRestUntilRead) {
  std::string sent;
  for (int i = 0; i < 1025; ++i) sent += static_cast<char>(i % 200 + 32);
  WriteAll(toDoor_.w, sent);
  // This look takes the input into the ring: indexes 0 to 1023 fit and index 1024 is dropped.
  // After one read and "XY" the ring holds indexes 1 to 1023 and X, again 1024 bytes.
  ASSERT_TRUE(CharWaiting());
  EXPECT_EQ(ReceiveChar(), sent[0]);
  // Reading one made room for exactly one more.
  WriteAll(toDoor_.w, "XY");
  std::string got;
  while (CharWaiting()) got += ReceiveChar();
  ASSERT_EQ(got.size(), 1024u);
  EXPECT_EQ(got.substr(0, 1023), sent.substr(1, 1023));  // the 1025th was lost
  EXPECT_EQ(got.back(), 'X');                              // Y found the ring full
}

TEST_F(LineTest, PurgeDropsWhatWasReceivedAndWhatIsStillInTheStream) {
  WriteAll(toDoor_.w, "abc");
  // Moves "abc" into the ring, so that the purge meets input in both places: "abc" there and "def"
  // still in the pipe.
  ASSERT_TRUE(CharWaiting());
  WriteAll(toDoor_.w, "def");
  PurgeInput();
  EXPECT_FALSE(CharWaiting());
  WriteAll(toDoor_.w, "g");
  EXPECT_EQ(ReceiveChar(), 'g');
}

TEST_F(LineTest, EndOfInputIsCarrierLossOnceTheRingIsRead) {
  EXPECT_TRUE(CarrierDetect());
  WriteAll(toDoor_.w, "k");
  toDoor_.CloseWrite();
  // The writer has gone, but the unread k still counts as carrier. Only after it is read does the
  // check fail and set CarrierLost.
  EXPECT_TRUE(CarrierDetect());
  EXPECT_FALSE(Kit.line.CarrierLost);
  EXPECT_EQ(ReceiveChar(), 'k');
  EXPECT_FALSE(CarrierDetect());
  EXPECT_TRUE(Kit.line.CarrierLost);

  // /K and local mode always report carrier.
  Kit.session.CarrierCheck = false;
  EXPECT_TRUE(CarrierDetect());
  // Switched on again so that LocalMode alone accounts for the next answer.
  Kit.session.CarrierCheck = true;
  Kit.session.LocalMode = true;
  EXPECT_TRUE(CarrierDetect());
}

TEST_F(LineTest, ReaderGoneIsCarrierLoss) {
  // The input pipe stays open and nothing is sent, so the loss has to be found from the output
  // side without a write.
  fromDoor_.CloseRead();
  EXPECT_FALSE(CarrierDetect());
}

TEST_F(LineTest, SocketAndTerminalHangUpsAreCarrierLoss) {
  {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // One descriptor serves both directions here, unlike the two pipes of the fixture.
    SetLineDescriptors(sv[0], sv[0]);
    SendChar('h');
    FlushLine();
    char c = 0;
    ASSERT_EQ(read(sv[1], &c, 1), 1);
    EXPECT_EQ(c, 'h');
    EXPECT_TRUE(CarrierDetect());
    close(sv[1]);
    EXPECT_FALSE(CarrierDetect());
    // The line goes back to the pipes before sv[0] is closed, so that it does not keep a closed
    // descriptor.
    SetLineDescriptors(toDoor_.r, fromDoor_.w);
    close(sv[0]);
  }
  {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    SetLineDescriptors(slave, slave);
    EXPECT_TRUE(CarrierDetect());
    close(master);
    EXPECT_FALSE(CarrierDetect());
    SetLineDescriptors(toDoor_.r, fromDoor_.w);
    close(slave);
  }
}

TEST_F(LineTest, TerminalIsRawForTheSessionAndRestoredAfter) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  // The terminal must start in line mode, or the raw-mode checks below would prove nothing.
  ASSERT_TRUE(before.c_lflag & ICANON);
  SetLineDescriptors(slave, slave);
  termios during{};
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_iflag & ICRNL);
  EXPECT_FALSE(during.c_oflag & OPOST);

  // A key arrives at once, without a line end, and is not echoed.
  WriteAll(master, "q");
  pollfd k{slave, POLLIN, 0};
  ASSERT_EQ(poll(&k, 1, 2000), 1);
  EXPECT_EQ(ReceiveChar(), 'q');
  SendChar('\n');
  FlushLine();
  char c = 0;
  pollfd p{master, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  // The first byte decides: an echo would put q here, and output processing would put a CR before
  // the LF.
  ASSERT_EQ(read(master, &c, 1), 1);
  EXPECT_EQ(c, '\n');  // no echo of q, and LF not turned into CR LF

  SetLineDescriptors(toDoor_.r, fromDoor_.w);  // the old line is given back
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  // The slave was opened in blocking mode, and whoever uses it after the session must find it so
  // again.
  EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  close(slave);
  close(master);
}

TEST_F(LineTest, DropCarrierSendsWhatIsLeftThenEndsTheStream) {
  for (char c : std::string("bye")) SendChar(c);
  // There is no FlushLine before this, so "bye" arrives only if DropCarrier empties the buffer
  // before it ends the stream.
  DropCarrier();
  EXPECT_TRUE(Kit.line.CarrierLost);
  EXPECT_FALSE(CarrierDetect());
  EXPECT_EQ(ReadToEnd(fromDoor_.r), "bye");  // and then the end of the stream
  EXPECT_FALSE(CharWaiting());
}

TEST_F(LineTest, DropCarrierShutsASocketDown) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // With this copy open, closing sv[0] would not end the stream for sv[1]; ReadToEnd sees an end
  // only if the socket is really shut down.
  int keep = dup(sv[0]);  // another holder of the stream, as the BBS may be
  SetLineDescriptors(sv[0], sv[0]);
  SendChar('z');
  DropCarrier();
  EXPECT_EQ(ReadToEnd(sv[1]), "z");
  SetLineDescriptors(toDoor_.r, fromDoor_.w);
  close(sv[0]);
  close(keep);
  close(sv[1]);
}

TEST_F(LineTest, BrokenStreamEndsTheProgramAsCarrierLoss) {
  fromDoor_.CloseRead();
  // The broken line ends the whole process, so it runs in a child, whose exit code and screen
  // output are checked here.
  int code = RunChild([&] {
    SendChar('x');
    FlushLine();
  });
  EXPECT_EQ(code, 0);
  std::string screen = LocalScreen();
  EXPECT_NE(screen.find("Program timeout.  Carrier Dropped."), std::string::npos) << screen;

  // With /K the output goes into the void and the program goes on.
  Kit.session.CarrierCheck = false;
  code = RunChild([&] {
    SendChar('x');
    FlushLine();
    // Code 42 can be reached only if FlushLine returned in spite of the broken pipe.
    _exit(42);
  });
  EXPECT_EQ(code, 42);
}

// Fills the stream so that it takes nothing more.
void FillStream(int fd) {
  std::string block(4096, '.');
  // The loop ends at the first write that fails, so fd must be non-blocking; a blocking one would
  // hang here once full.
  while (write(fd, block.data(), block.size()) > 0) {
  }
}

// Exit procedures and wait hooks are plain functions without captures, so they find the report
// pipe through this global, set in the child.
int g_reportFd = -1;
void ReportExitTick() {
  std::string t = std::to_string(FakeTicks());
  WriteAll(g_reportFd, t);
}

TEST_F(LineTest, StreamThatTakesNothingForAMinuteEndsTheProgram) {
  Pipe report;
  // Time is simulated: the clock starts at 0 and waits move it on, so the minute passes at once
  // and the tick at exit can be compared exactly.
  ResetClock();
  int code = RunChild([&] {
    g_reportFd = report.w;
    AddExitProc(ReportExitTick);
    FillStream(fromDoor_.w);
    SendChar('x');
    FlushLine();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadAvailable(report.r), std::to_string(kTicksPerMinute));
  std::string screen = LocalScreen();
  EXPECT_NE(screen.find("Program timeout.  No input for 2 minutes."), std::string::npos) << screen;
}

void ReportingHook(int32_t ticks) {
  AdvanceHook(ticks);
  // Written after the clock has moved, with a space before each number, so two waits would show as
  // two numbers and not run together.
  WriteAll(g_reportFd, " " + std::to_string(g_ticks));
}

TEST_F(LineTest, AtTheEndAStalledLineIsGivenUpAfterTwoSeconds) {
  Pipe report;
  ResetClock();
  int code = RunChild([&] {
    g_reportFd = report.w;
    SetWaitHook(ReportingHook);
    FillStream(fromDoor_.w);
    SendChar('x');
    // Ends the program with x still unsent. The final send must give up without changing the exit
    // code 7 or reporting a timeout.
    Halt(7);
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(ReadAvailable(report.r), " 36");  // one wait, to 36 ticks
  EXPECT_EQ(LocalScreen().find("Program timeout"), std::string::npos);
}

int* g_drainFd = nullptr;
std::string g_drained;
void DrainHook(int32_t ticks) {
  // Caps each step at 500 ticks, so a wait for 700 moves the clock by 500. One long wait could
  // otherwise reach the time limit before the reader starts at tick 1000.
  AdvanceHook(ticks > 500 ? 500 : ticks);
  if (g_ticks >= 1000) g_drained += ReadAvailable(*g_drainFd);
}

TEST_F(LineTest, StreamThatRecoversWithinTheMinuteKeepsEverything) {
  ResetClock();
  FillStream(fromDoor_.w);
  g_drainFd = &fromDoor_.r;
  g_drained.clear();
  SetWaitHook(DrainHook);
  for (char c : std::string("tail")) SendChar(c);
  FlushLine();
  g_drained += Received();
  ASSERT_GE(g_drained.size(), 4u);
  // Filler dots come first, so only the last four characters are compared. The tick check below
  // shows that the flush did wait for the reader.
  EXPECT_EQ(g_drained.substr(g_drained.size() - 4), "tail");
  EXPECT_GE(g_ticks, 1000u);
}

TEST_F(LineTest, WaitBlocksOnlyWhenNothingIsWaiting) {
  ResetClock();
  WaitForInput(-1, 50);
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(g_ticks, 50u);

  WriteAll(toDoor_.w, "k");
  WaitForInput(-1, 50);
  Pipe keyboard;
  WriteAll(keyboard.w, "l");
  // Takes the k, so that the l on the keyboard pipe is the only input left to prevent the next
  // wait.
  ReceiveChar();
  WaitForInput(keyboard.r, 50);
  EXPECT_EQ(g_hookCalls, 1);  // input was there: no wait

  // A byte the carrier check has already taken from the stream is waiting
  // too, though the stream itself has nothing left to read.
  WriteAll(toDoor_.w, "m");
  EXPECT_TRUE(CarrierDetect());
  WaitForInput(-1, 50);
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(ReceiveChar(), 'm');

  // A stream that has ended is not waited on (it would always be ready).
  toDoor_.CloseWrite();
  // This look finds the end of the stream. The wait after it must still reach the hook, its second
  // call, or a loop around WaitForInput would spin.
  EXPECT_FALSE(CharWaiting());
  WaitForInput(-1, 7);
  EXPECT_EQ(g_hookCalls, 2);
}

TEST_F(LineTest, TheSerialDeviceLineGoesThroughTheSameOperations) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(SerialDeviceOpen(ptsname(master))) << SerialDeviceError();
  // SerialDeviceOpen only opens the device. SerialDeviceAttach would also set this type, but would
  // install an exit procedure in the test process as well.
  Kit.line.CommType = CommType::Device;
  for (char c : std::string("ab")) SendChar(c);
  FlushLine();
  pollfd p{master, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  char buf[8] = {};
  ASSERT_EQ(read(master, buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  WriteAll(master, "xy");
  // Bytes may take a moment to cross the pty, so this looks up to 200 times, 5 ms apart, for about
  // a second.
  for (int i = 0; i < 200 && !CharWaiting(); ++i) usleep(5000);
  EXPECT_EQ(ReceiveChar(), 'x');
  EXPECT_EQ(ReceiveChar(), 'y');
  EXPECT_TRUE(CarrierDetect());
  close(master);
  // A pty has no modem lines, so this answer comes from the hang-up that Fill notes.
  EXPECT_FALSE(CarrierDetect());
  SerialDeviceClose();
  close(slave);
  SetLineDescriptors(toDoor_.r, fromDoor_.w);
}

TEST(LineTicks, TicksAsMilliseconds) {
  const struct {
    int32_t ticks;
    int ms;
  } cases[] = {{-1, 0}, {0, 0}, {1, 55}, {18, 990}, {kTicksPerTenSeconds, 10000}, {kTicksPerMinute, 60000}};
  for (const auto& c : cases) ASSERT_EQ(TicksToMilliseconds(c.ticks), c.ms) << c.ticks;
}

TEST(LineOpen, StandardIoOpensOnceAndNotInLocalMode) {
  Pipe in, out;
  int code = RunChild([&] {
    // Replacing descriptors 0 and 1 is confined to the child. Its exit code names the step that
    // failed: 1 the first open, 2 the line type or text, 3 the second open.
    dup2(in.r, 0);
    dup2(out.w, 1);
    Kit.session.LocalMode = false;
    Kit.session.CommFlags = 0;
    if (OpenComm(StartUpLineParams()) != 0) _exit(1);
    if (Kit.line.CommType != CommType::Stdio || Kit.line.CommInfo != " Standard I/O") _exit(2);
    if (OpenComm(StartUpLineParams()) != 255) _exit(3);
    SendChar('!');
    Halt(0);  // the exit procedure sends what is left
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadAvailable(out.r), "!");

  code = RunChild([&] {
    Kit.session.LocalMode = true;
    // In local mode the open reports success, 0, yet leaves the line without a type.
    if (OpenComm(StartUpLineParams()) != 0 || Kit.line.CommType != CommType::None) _exit(1);
    _exit(0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
