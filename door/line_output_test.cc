// When the caller's output leaves the door: the real axbbs driven as a
// caller, with its standard input and output a packet socket (so that each
// write the door makes arrives as one packet) or a pipe.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "door/game_test_support.h"
#include "records/game_records.h"
#include "testing/run_program.h"
#include "testing/screen_process.h"

using screen_test::TestDirectory;

namespace {

// The door as the BBS starts it for one caller: standard error to
// /dev/null, no terminal; the caller's line is for the caller to add.
axtest::Launch DoorLaunch(const TestDirectory& d, const std::vector<std::string>& args) {
  axtest::Launch launch;
  launch.dir = d.path;
  launch.argv = {d.Program("axbbs")};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  return launch;
}

// The door's exit code; -1 when it had to be killed after 10 seconds.
int EndDoor(pid_t pid) { return axtest::WaitExit(pid, 10000); }

// Reads from fd into `got` until `text` is in it (true), the stream ends or
// timeoutMs pass; counts the reads that returned data (on a packet socket:
// the door's writes).
bool ReadUntil(int fd, const std::string& text, std::string& got, int& reads, int timeoutMs = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return false;
    if (n > 0) {
      got.append(buf, static_cast<size_t>(n));
      ++reads;
    }
  }
  return true;
}

// Reads what arrives until the stream has been quiet for quietMs.
void ReadUntilQuiet(int fd, std::string& got, int& reads, int quietMs) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) return;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    got.append(buf, static_cast<size_t>(n));
    ++reads;
  }
}

void Send(int fd, const std::string& keys) {
  for (char c : keys) ASSERT_EQ(write(fd, &c, 1), 1);
}

// Game 1 in progress with Ann as empire 1.
void WriteGame(const TestDirectory& d) {
  GameSlot slots[8];
  slots[0].InProgress = true;
  for (int i = 1; i <= 3; ++i) slots[0].Players[i] = static_cast<uint16_t>(i);
  gametest::PutMasterFile(d.path, slots);
  gametest::PutPlayerList(d.path, {gametest::Player("Ann", 1, 1, 1), gametest::Player("Bob", 2, 1, 2),
                                   gametest::Player("Cy", 3, 1, 3)});
  gametest::PutGameData(d.path, 1, gametest::SmallGame());
}

// Every screen, from the key that asks for it to the wait for the next key,
// leaves the door in one write.
TEST(LineOutput, EachScreenLeavesInOneWrite) {
  TestDirectory d;
  WriteGame(d);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
  axtest::Launch launch = DoorLaunch(d, {"/N:Ann", "/C:1"});
  launch.in = launch.out = sv[1];
  pid_t pid = axtest::StartProgram(launch);
  ASSERT_GT(pid, 0);
  close(sv[1]);
  struct Step {
    const char* keys;
    const char* until;  // the end of the screen
    const char* screen;
  };
  const Step steps[] = {
      {"", "pick a display mode", "display-mode menu"},
      {"1", "Press almost any key to begin. ", "title"},
      {"x", "Your Selection : ", "main menu"},
      {"1", "] enter your move > ", "status screen on entering the game"},
      {"w", "] enter your move > ", "status screen"},
      {"m", "any key to continue. ", "screen map"},
      {"x", "] enter your move > ", "status screen after the map"},
      {"p", "Press almost any key to continue. ", "player listing"},
      {"x", "] enter your move > ", "status screen after the listing"},
  };
  for (const Step& step : steps) {
    Send(sv[0], step.keys);
    std::string got;
    int writes = 0;
    ASSERT_TRUE(ReadUntil(sv[0], step.until, got, writes)) << step.screen << ": " << got;
    ReadUntilQuiet(sv[0], got, writes, 100);
    EXPECT_EQ(writes, 1) << step.screen;
    EXPECT_GT(got.size(), 50u) << step.screen;
  }
  Send(sv[0], "qy");
  std::string got;
  int writes = 0;
  ASSERT_TRUE(ReadUntil(sv[0], "Your Selection : ", got, writes));
  Send(sv[0], "q");
  EXPECT_EQ(EndDoor(pid), 0);
  close(sv[0]);
}

// The bytes a caller receives, screen by screen, in colour and in
// monochrome: the title, the main menu, the status screen on entering the
// game and again for W, the screen map and the player listing, each
// compared byte for byte with the recorded screens in door/testdata/.
TEST(LineOutput, TheScreensBytesAreTheRecordedOnes) {
  const struct {
    const char* mode;
    const char* recorded;
  } modes[] = {{"1", "screens_ansi_colour.bin"}, {"2", "screens_ansi_mono.bin"}};
  for (const auto& m : modes) {
    const struct {
      std::string keys;
      const char* until;
    } steps[] = {
        {"", "pick a display mode"},
        {m.mode, "Press almost any key to begin. "},
        {"x", "Your Selection : "},
        {"1", "] enter your move > "},
        {"w", "] enter your move > "},
        {"m", "any key to continue. "},
        {"x", "] enter your move > "},
        {"p", "Press almost any key to continue. "},
        {"x", "] enter your move > "},
        {"qy", "Your Selection : "},
    };
    TestDirectory d;
    WriteGame(d);
    const axtest::PipedProgram door = axtest::StartOnPipes(DoorLaunch(d, {"/N:Ann", "/C:1"}));
    pid_t pid = door.pid;
    ASSERT_GT(pid, 0);
    std::string got;
    int reads = 0;
    for (const auto& step : steps) {
      Send(door.toProgram, step.keys);
      std::string screen;
      ASSERT_TRUE(ReadUntil(door.fromProgram, step.until, screen, reads)) << m.mode << ": " << screen;
      ReadUntilQuiet(door.fromProgram, screen, reads, 100);
      got += screen;
    }
    Send(door.toProgram, "q");
    EXPECT_EQ(EndDoor(pid), 0);
    close(door.toProgram);
    close(door.fromProgram);
    const std::vector<uint8_t> recorded =
        axtest::FileBytes(std::string(AX_SOURCE_DIR) + "/door/testdata/" + m.recorded);
    ASSERT_FALSE(recorded.empty()) << m.recorded;
    const std::string want(recorded.begin(), recorded.end());
    const size_t at = std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin()).first -
                      got.begin();
    EXPECT_EQ(got.size(), want.size()) << m.recorded;
    EXPECT_EQ(got.substr(at, 60), want.substr(at, 60)) << m.recorded << ", first difference at byte " << at;
  }
}

// A long listing still shows while it is written, and the caller's space
// still pauses it: the door looks for the key while it writes and sends what
// has waited a tick.
TEST(LineOutput, ALongPageOverAPipeStopsAtTheCallersSpace) {
  TestDirectory d;
  std::string page = "C\r\n";
  const int kLines = 4000;
  for (int i = 1; i <= kLines; ++i) {
    char line[80];
    snprintf(line, sizeof line, "+      line %04d of a long page of instructions for the test\r\n", i);
    page += line;
  }
  page += "E\r\n";
  axtest::WriteAllBytes(d.File("AXMAIN.INS"), page);
  const axtest::PipedProgram door = axtest::StartOnPipes(DoorLaunch(d, {"/N:Ann", "/C:1"}));
  pid_t pid = door.pid;
  ASSERT_GT(pid, 0);
  const int in = door.fromProgram, keys = door.toProgram;
  std::string got;
  int reads = 0;
  ASSERT_TRUE(ReadUntil(in, "pick a display mode", got, reads));
  Send(keys, "2");
  ASSERT_TRUE(ReadUntil(in, "Press almost any key to begin. ", got, reads));
  Send(keys, "x");
  ASSERT_TRUE(ReadUntil(in, "Your Selection : ", got, reads));
  Send(keys, "i");
  got.clear();
  ASSERT_TRUE(ReadUntil(in, "line 0002", got, reads)) << got;
  Send(keys, " ");
  ReadUntilQuiet(in, got, reads, 500);
  EXPECT_EQ(got.find("line 4000"), std::string::npos) << "the page did not pause";
  EXPECT_EQ(got.find("continue game."), std::string::npos);
  const size_t shown = got.size();
  Send(keys, "x");  // goes on
  ASSERT_TRUE(ReadUntil(in, "Press almost any key to continue game.", got, reads));
  EXPECT_GT(got.size(), shown);
  EXPECT_NE(got.find("line 4000"), std::string::npos);
  Send(keys, "x");
  ASSERT_TRUE(ReadUntil(in, "Your Selection : ", got, reads));
  Send(keys, "q");
  EXPECT_EQ(EndDoor(pid), 0);
  close(in);
  close(keys);
}

}  // namespace
