#include "records/data_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/signals.h"
#include "kit/shared_files.h"
#include "records/game_records.h"
#include "records/data_dir_test_support.h"
#include "testing/temp_dir.h"
#include "testing/test_user.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class DataGuardTest : public DataDirTest {
 protected:
  DataGuardTest() : DataDirTest("guard") {}
  void TearDown() override {
    while (DataGuardHeld()) ReleaseDataGuard();
    DataDirTest::TearDown();
  }

  // True when some open other than the one asking holds the guard file's
  // lock (a flock lock conflicts even between two opens of one process, so
  // the test process can ask about its own guard).
  bool HeldByAnyone() const {
    int fd = open(ResolveFileName(DataGuardName()).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);  // lets go of the probe's own lock, when it got one
    return held;
  }
};

bool SwitchUser(uid_t uid, gid_t gid) {
  return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

// A child process that takes the guard, says so through a pipe, and then
// holds it for holdMillis (or until killed) before running body's exit.
class GuardHolder {
 public:
  // Runs the child as another user (uid 0: as this process's user).
  void RunAs(uid_t uid, gid_t gid) {
    uid_ = uid;
    gid_ = gid;
  }

  // Starts the child; returns once it holds the guard.
  bool Start(int holdMillis, bool runExitChainFirst = false) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (uid_ != 0 && !SwitchUser(uid_, gid_)) _exit(3);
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
  uid_t uid_ = 0;
  gid_t gid_ = 0;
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

// A hang-up during a change to the files (a notice written while the guard
// is held) ends the program only once the change is done.
TEST_F(DataGuardTest, ASignalDuringAChangeIsActedOnWhenTheChangeIsDone) {
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(said[0]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    Kit.session.LocalMode = true;  // a local session: a hang-up ends it quietly
    InstallSignalHandlers();
    TakeDataGuard();
    NoteSignalForTest(SIGHUP);
    WriteText("a notice in the middle of the change", true);
    if (write(said[1], "w", 1) != 1) _exit(3);  // still running after the text
    ReleaseDataGuard();
    if (write(said[1], "r", 1) != 1) _exit(3);  // never reached
    _exit(4);
  }
  close(said[1]);
  std::string got;
  char c;
  while (read(said[0], &c, 1) == 1) got += c;
  close(said[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got, "w");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A nightly event run as root beside doors run as the BBS's user: an
// unprivileged user made for the test, removed again at the end.
class TwoUsersGuardTest : public DataGuardTest {
 protected:
  void SetUp() override {
    DataGuardTest::SetUp();
    if (!user_.Made()) GTEST_SKIP() << user_.Why();
    uid_ = user_.Uid();
    gid_ = user_.Gid();
    ASSERT_NE(uid_, 0u);
    ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);  // a shared data directory
  }
  void TearDown() override {
    EXPECT_TRUE(user_.Remove());
    DataGuardTest::TearDown();
  }

  // How long this process waits for the guard while the holder keeps it.
  std::chrono::milliseconds WaitedFor(GuardHolder& holder) {
    auto start = Clock::now();
    EXPECT_TRUE(TakeDataGuard());
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    ReleaseDataGuard();
    holder.Wait();
    return waited;
  }

  // A program of the user's started while holder holds the guard gets it
  // only once the holder has let go.
  void ExpectTheUserWaitsFor(GuardHolder& holder) {
    GuardHolder waiter;
    waiter.RunAs(uid_, gid_);
    auto start = Clock::now();
    ASSERT_TRUE(waiter.Start(0));
    EXPECT_EQ(waiter.Reply(), 'y');
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    holder.Wait();
    waiter.Wait();
  }

  axtest::TestUser user_{"guard"};
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// The lock file is its owner's and its group's: whoever made it, the user
// and root exclude each other on it once the user may open it, and a lock
// file nobody but root may open stops the user's program plainly.
TEST_F(TwoUsersGuardTest, RootAndTheBbsUserExcludeEachOtherOnALockFileBothMayOpen) {
  const std::string lock = dir_ + "/AXGUARD.LCK";
  struct Case {
    const char* how;    // how the lock file came to be
    bool rootMakesIt;   // made by root's take, else by the user's
    mode_t oldMode;     // a file left by an earlier run (0: none)
    mode_t modeAfter;   // its mode once root's take has had it
    bool userShares;    // the user may still open it
  };
  const Case cases[] = {
      {"made by the user's take", false, 0, 0660, true},
      {"made by root's take", true, 0, 0660, false},
      {"left by root, 0644", true, 0644, 0640, false},
      {"left by the user, 0666", false, 0666, 0660, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove(lock);
    if (c.oldMode != 0) {
      std::ofstream(lock).flush();
      ASSERT_EQ(chmod(lock.c_str(), c.oldMode), 0);
      if (!c.rootMakesIt) {
        ASSERT_EQ(chown(lock.c_str(), uid_, gid_), 0);
      }
    } else if (c.rootMakesIt) {
      ASSERT_TRUE(TakeDataGuard());
      ReleaseDataGuard();
    } else {
      GuardHolder maker;
      maker.RunAs(uid_, gid_);
      ASSERT_TRUE(maker.Start(0));
      ASSERT_EQ(maker.Reply(), 'y');
      maker.Wait();
    }
    if (c.oldMode == 0) {
      struct stat st{};
      ASSERT_EQ(stat(lock.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0660u);  // its owner and group, nobody else
    }
    GuardHolder root;
    ASSERT_TRUE(root.Start(400));
    ASSERT_EQ(root.Reply(), 'y');
    if (!c.userShares) {
      root.Wait();
      struct stat st{};
      ASSERT_EQ(stat(lock.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, c.modeAfter);
      GuardHolder user;
      user.RunAs(uid_, gid_);
      EXPECT_FALSE(user.Start(0));  // it stopped before it could say anything
      continue;
    }
    // Root holds it: the user waits; the user holds it: another of the
    // user's programs waits for it, and so does root.
    ExpectTheUserWaitsFor(root);
    GuardHolder user;
    user.RunAs(uid_, gid_);
    ASSERT_TRUE(user.Start(400));
    ASSERT_EQ(user.Reply(), 'y');
    ExpectTheUserWaitsFor(user);
    GuardHolder again;
    again.RunAs(uid_, gid_);
    ASSERT_TRUE(again.Start(400));
    EXPECT_GE(WaitedFor(again), std::chrono::milliseconds(300));
    struct stat st{};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.modeAfter);
  }
}

// A lock file the user may not even read: no lock can be had, and the user's
// program says so and stops instead of going on unguarded.
TEST_F(TwoUsersGuardTest, ALockFileTheUserCannotOpenStopsTheUsersProgramPlainly) {
  const std::string lock = dir_ + "/AXGUARD.LCK";
  std::ofstream(lock).flush();
  ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(err[0]);
    dup2(err[1], 2);
    if (!SwitchUser(uid_, gid_)) _exit(3);
    TakeDataGuard();
    _exit(0);  // reached only if it went on
  }
  close(err[1]);
  std::string said;
  char buf[256];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_NE(said.find("Cannot lock " + lock + " (Permission denied)"), std::string::npos) << said;
  EXPECT_NE(said.find("Runtime error 5"), std::string::npos) << said;
}

}  // namespace

namespace {

// No take waits for ever: while another program keeps the guard beyond the
// bound, the take gives up, holding nothing; the bound can be set for a run.
TEST_F(DataGuardTest, ATakeGivesUpOnceItsBoundHasPassed) {
  GuardHolder other;
  ASSERT_TRUE(other.Start(-1));
  ASSERT_EQ(other.Reply(), 'y');
  auto start = Clock::now();
  EXPECT_FALSE(TakeDataGuard(nullptr, 1));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
  EXPECT_FALSE(DataGuardHeld());

  setenv("AXGUARDWAIT", "0", 1);
  EXPECT_EQ(GuardWaitSeconds(kProgramGuardWaitSeconds), 0);
  EXPECT_EQ(GuardWaitText(kProgramGuardWaitSeconds), "0 seconds");
  EXPECT_FALSE(TakeDataGuard(nullptr, kProgramGuardWaitSeconds));
  unsetenv("AXGUARDWAIT");
  EXPECT_EQ(GuardWaitText(kProgramGuardWaitSeconds), "10 minutes");
  other.Kill();
  other.Wait();
  EXPECT_TRUE(TakeDataGuard(nullptr, 1));
  ReleaseDataGuard();
}

}  // namespace
