#include "records/data_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/game_records.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class DataGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ax_guard_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    SetDataDirectory(dir_ + "/");
  }
  void TearDown() override {
    while (DataGuardHeld()) ReleaseDataGuard();
    SetDataDirectory("");
    fs::remove_all(dir_);
  }

  // True when some open other than the one asking holds a lock on the
  // guard file (an open file description lock conflicts even within one
  // process, so the test process can ask about its own guard).
  bool HeldByAnyone() const {
    int fd = open(ResolveFileName(DataGuardName()).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lk{};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    bool held = fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
    close(fd);
    return held;
  }

  std::string dir_;
};

// A child process that takes the guard, says so through a pipe, and then
// holds it for holdMillis (or until killed) before running body's exit.
class GuardHolder {
 public:
  // Starts the child; returns once it holds the guard.
  bool Start(int holdMillis, bool runExitChainFirst = false) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      bool taken = TakeDataGuard();
      char c = taken ? 'y' : 'n';
      if (runExitChainFirst) {
        RunExitProcs();  // the exit chain must let go of the guard
        c = DataGuardHeld() ? 'h' : 'r';
      }
      if (write(ready[1], &c, 1) != 1) _exit(1);
      if (holdMillis < 0) {
        for (;;) pause();
      }
      usleep(static_cast<useconds_t>(holdMillis) * 1000);
      _exit(0);
    }
    close(ready[1]);
    char c = 0;
    bool ok = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    reply_ = c;
    return ok;
  }
  char Reply() const { return reply_; }
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  void Wait() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  ~GuardHolder() {
    Kill();
    Wait();
  }

 private:
  pid_t pid_ = -1;
  char reply_ = 0;
};

int g_notices = 0;
Clock::time_point g_noticeAt;
void CountNotice() {
  ++g_notices;
  g_noticeAt = Clock::now();
}

TEST_F(DataGuardTest, LockFileIsMadeOnceInTheDataDirectoryUnderItsCapitalName) {
  ASSERT_TRUE(TakeDataGuard());
  EXPECT_TRUE(DataGuardHeld());
  EXPECT_TRUE(fs::exists(dir_ + "/AXGUARD.LCK"));
  EXPECT_TRUE(HeldByAnyone());
  ReleaseDataGuard();
  EXPECT_FALSE(DataGuardHeld());
  EXPECT_FALSE(HeldByAnyone());

  // Another spelling already there is the file every program locks.
  fs::remove(dir_ + "/AXGUARD.LCK");
  std::ofstream(dir_ + "/axguard.lck").put('\0');
  {
    DataGuardScope guard;
    EXPECT_TRUE(HeldByAnyone());
    EXPECT_FALSE(fs::exists(dir_ + "/AXGUARD.LCK"));
  }
  EXPECT_FALSE(HeldByAnyone());
}

TEST_F(DataGuardTest, NestedTakesHoldTheGuardUntilTheOutermostRelease) {
  TakeDataGuard();
  TakeDataGuard();
  ReleaseDataGuard();
  EXPECT_TRUE(HeldByAnyone());
  ReleaseDataGuard();
  EXPECT_FALSE(HeldByAnyone());
  ReleaseDataGuard();  // one release too many does nothing
  EXPECT_FALSE(DataGuardHeld());
  EXPECT_TRUE(TakeDataGuard());
  EXPECT_TRUE(HeldByAnyone());
}

TEST_F(DataGuardTest, ATakeWaitsForAnotherProgramsShortHoldWithoutNotice) {
  GuardHolder holder;
  ASSERT_TRUE(holder.Start(400));
  ASSERT_EQ(holder.Reply(), 'y');
  g_notices = 0;
  auto start = Clock::now();
  ASSERT_TRUE(TakeDataGuard(CountNotice));
  auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::milliseconds(1400));
  EXPECT_EQ(g_notices, 0);
  holder.Wait();
}

TEST_F(DataGuardTest, ALongWaitTellsTheCallerOnceAndGoesOnWaiting) {
  GuardHolder holder;
  ASSERT_TRUE(holder.Start(2600));
  g_notices = 0;
  auto start = Clock::now();
  ASSERT_TRUE(TakeDataGuard(CountNotice));
  auto waited = Clock::now() - start;
  EXPECT_EQ(g_notices, 1);
  EXPECT_GE(g_noticeAt - start, std::chrono::milliseconds(1400));
  EXPECT_LT(g_noticeAt - start, std::chrono::milliseconds(2200));
  EXPECT_GE(waited, std::chrono::milliseconds(2400));
  holder.Wait();
}

TEST_F(DataGuardTest, AKilledHolderLeavesTheGuardFree) {
  GuardHolder holder;
  ASSERT_TRUE(holder.Start(-1));
  EXPECT_TRUE(HeldByAnyone());
  holder.Kill();
  holder.Wait();
  EXPECT_FALSE(HeldByAnyone());
  auto start = Clock::now();
  ASSERT_TRUE(TakeDataGuard());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(DataGuardTest, TheExitChainLetsGoOfTheGuard) {
  GuardHolder holder;
  ASSERT_TRUE(holder.Start(-1, true));
  EXPECT_EQ(holder.Reply(), 'r');
  EXPECT_FALSE(HeldByAnyone());  // the child lives on, but holds nothing
}

// Several processes each add to a counter file many times under the guard:
// any overlap of two read-modify-write cycles would lose an addition.
TEST_F(DataGuardTest, CyclesOfSeveralProcessesNeverOverlap) {
  const std::string counter = dir_ + "/COUNTER";
  std::ofstream(counter) << 0;
  constexpr int kProcesses = 4, kCycles = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kCycles; ++i) {
        TakeDataGuard();
        long n = 0;
        std::ifstream(counter) >> n;
        if (i % 16 == 0) usleep(200);  // widen the window now and then
        std::ofstream(counter, std::ios::trunc) << n + 1;
        ReleaseDataGuard();
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  long n = 0;
  std::ifstream(counter) >> n;
  EXPECT_EQ(n, kProcesses * kCycles);
}

}  // namespace
