// The kit's clock: tick counters on the real and on a test clock, the time
// slice, and the program directory and start time as a program sees them.
#include "kit/multitasker.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/ticks.h"
#include "testing/fake_clock.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace {

using axtest::g_fakeTicks;

// Checks the tick counters, the time slice and the start-up record at two levels. The fixture puts
// a fake clock at 1000 before each of its tests and the real one back afterwards, even when a test
// fails, so those tests move time by writing g_fakeTicks. The real-clock tests measure against the
// steady clock instead. The program directory tests run a separate probe program through Probe and
// compare the lines it prints.
class TestClock : public ::testing::Test {
 protected:
  void SetUp() override {
    axtest::UseFakeClock(1000);
  }
  void TearDown() override { axtest::UseRealClock(); }
};

TEST_F(TestClock, CountersFollowTheTicks) {
  SetIdleTicks(0);
  SetTicksLeft(kTicksPerMinute);
  g_fakeTicks += kTicksPerMinute - 1;
  // The expected values rest on a minute of 1092 ticks: 1000 + 1091 = 2091, with one tick of the
  // minute left.
  EXPECT_EQ(TickCount(), 2091u);
  EXPECT_EQ(IdleTicks(), 1091u);
  EXPECT_EQ(TicksLeft(), 1);
  g_fakeTicks += 2;
  EXPECT_EQ(TicksLeft(), -1);  // goes on below zero
  SetIdleTicks(1);
  g_fakeTicks += 5;
  EXPECT_EQ(IdleTicks(), 6u);
  SetTicksLeft(TicksLeft() + kTicksPerMinute);
  // The five ticks above also took the time left from -1 to -6, so adding a minute gives 1092 - 6
  // = 1086.
  EXPECT_EQ(TicksLeft(), 1086);
}

TEST_F(TestClock, CountersKeepTheirValuesWhenTheClockChanges) {
  SetIdleTicks(7);
  SetTicksLeft(500);
  SetTickSource(nullptr);
  EXPECT_EQ(IdleTicks(), 7u);
  EXPECT_EQ(TicksLeft(), 500);
  // Set before the source is installed, so the counters must carry on from 5. The ten ticks to 15
  // then give 7 + 10 idle and 500 - 10 left, whatever the fake clock showed earlier.
  g_fakeTicks = 5;
  SetTickSource(axtest::FakeTicks);
  g_fakeTicks = 15;
  EXPECT_EQ(IdleTicks(), 17u);
  EXPECT_EQ(TicksLeft(), 490);
}

TEST(RealClock, TicksAreEighteenPointTwoASecond) {
  using Clock = std::chrono::steady_clock;
  auto before0 = Clock::now();
  uint32_t t0 = TickCount();
  auto after0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  auto before1 = Clock::now();
  uint32_t t1 = TickCount();
  auto after1 = Clock::now();
  // The shortest time that can lie between the two tick reads; the next line takes the longest. At
  // 600 ms the shortest is about 10.9 ticks, so at least 9 must be counted.
  double least = std::chrono::duration<double>(before1 - after0).count() * (kTicksPerTenSeconds / 10.0);
  double most = std::chrono::duration<double>(after1 - before0).count() * (kTicksPerTenSeconds / 10.0);
  EXPECT_GE(static_cast<double>(t1 - t0), std::floor(least) - 1);
  EXPECT_LE(static_cast<double>(t1 - t0), std::ceil(most) + 1);
}

TEST(RealClock, ReleaseTimeSliceWaitsFourTicks) {
  auto start = std::chrono::steady_clock::now();
  ReleaseTimeSlice();
  auto waited = std::chrono::steady_clock::now() - start;
  // Four ticks at 18.2 a second are about 219.8 ms. With no upper bound, a busy machine cannot
  // fail this.
  EXPECT_GE(waited, std::chrono::milliseconds(215));
}

// Runs clock_probe with the given argv[0] from dir, with PATH set to path.
std::vector<std::string> Probe(const std::string& file, const std::string& argv0,
                               const std::string& dir, const std::string& path) {
  axtest::Launch launch;
  launch.dir = dir;
  launch.argv = {argv0};
  launch.program = file;
  launch.env = {"PATH=" + path};
  launch.newSession = false;
  axtest::ProgramRun run = axtest::RunCollectingOutput(launch);
  const std::string& text = run.out;
  // EXPECT, since the ASSERT macros need a function returning void; callers check the line count
  // before indexing.
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    // A last line without a newline still counts, while a final newline adds no empty line.
    if (j == std::string::npos) j = text.size();
    lines.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return lines;
}

TEST(ProgramDirectory, IsTheInvokedPathMadeAbsolute) {
  const std::string bin = AX_BINARY_DIR;
  const std::string probe = bin + "/clock_probe";
  axtest::TempDir clockDir("clock");
  ASSERT_FALSE(clockDir.path().empty());
  const std::string tmp = clockDir.path();
  ASSERT_EQ(mkdir((tmp + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink(probe.c_str(), (tmp + "/linked").c_str()), 0);
  struct Case {
    std::string file, argv0, dir, path, directory, name;
  };
  const std::vector<Case> cases = {
      {probe, probe, "/", "/usr/bin", bin + "/", "clock_probe"},
      {probe, "./clock_probe", bin, "/usr/bin", bin + "/", "clock_probe"},
      {probe, "../" + bin.substr(bin.rfind('/') + 1) + "/./clock_probe", bin, "/usr/bin", bin + "/",
       "clock_probe"},
      // A symbolic link is not followed.
      {tmp + "/linked", "sub/../linked", tmp, "/usr/bin", tmp + "/", "linked"},
      // A bare name was found on PATH.
      {tmp + "/linked", "linked", "/", "/nowhere:" + tmp, tmp + "/", "linked"},
      // Not on PATH: the current directory.
      {probe, "clock_probe", tmp + "/sub", "/nowhere", tmp + "/sub/", "clock_probe"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, as all cases share the checks below.
    SCOPED_TRACE(c.argv0 + " in " + c.dir);
    auto lines = Probe(c.file, c.argv0, c.dir, c.path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.directory);
    EXPECT_EQ(lines[1], c.name);
  }
}

TEST(ProgramDirectory, StartTimeIsTheLocalTimeAtStart) {
  // The real-time clock itself: time() reads a coarser clock that may still
  // show the second before.
  auto now = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  };
  time_t before = now();
  auto lines = Probe(std::string(AX_BINARY_DIR) + "/clock_probe", "clock_probe", "/", "/nowhere");
  time_t after = now();
  ASSERT_EQ(lines.size(), 3u);
  struct tm t{};
  int dow = -1, hundredths = -1;
  ASSERT_EQ(sscanf(lines[2].c_str(), "%d %d %d %d %d %d %d %d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                   &dow, &t.tm_hour, &t.tm_min, &t.tm_sec, &hundredths),
            8);
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // Lets mktime work out whether summer time applies; 0 could put the result an hour off.
  t.tm_isdst = -1;
  time_t start = mktime(&t);
  EXPECT_GE(start, before);
  EXPECT_LE(start, after);
  // mktime has filled in tm_wday from the date, so this checks the printed weekday independently.
  EXPECT_EQ(dow, t.tm_wday);
  EXPECT_GE(hundredths, 0);
  EXPECT_LE(hundredths, 99);
}

}  // namespace
