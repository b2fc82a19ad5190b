// The night started as root, as root's crontab starts it, in a data
// directory the BBS's user owns: it runs as that user, so the files it
// makes are the user's and a link the user planted reaches nothing the
// user could not. Run as the user itself it is the night it always was.
// The user is made for the test (testing/test_user.h).
#include <grp.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>

#include "daily/daily_test_support.h"
#include "testing/run_program.h"
#include "testing/test_user.h"

namespace {

namespace fs = std::filesystem;

// A file's owner, group and permission bits (of the entry itself: a link
// is not followed).
struct Owned {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};

std::optional<Owned> OwnerOf(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return Owned{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

// The mode a new file gets from this process's umask (the programs inherit it).
mode_t NewFileMode() {
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

class RootNightTest : public DailyDirTest {
 protected:
  void SetUp() override {
    DailyDirTest::SetUp();
    if (!user_.Made()) GTEST_SKIP() << user_.Why();
    // A copy of axdaily the user may run: the build may lie in a directory
    // the user cannot reach.
    ASSERT_FALSE(bin_.path().empty());
    program_ = bin_.path() + "/axdaily";
    fs::copy_file(AX_BINARY_DIR "/axdaily", program_);
    ASSERT_EQ(chmod(bin_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
  }

  // Four callers in game 1, ready: tonight's night starts it. The data
  // directory, with all in it, is then the user's.
  void ReadyGameOfTheUsers() {
    WritePlayers({"Ann", "Ben", "Cat", "Dan"}, 1);
    OpenGame(1, {1, 2, 3, 4});
    Night.Slots[0].Ready = true;
    SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
    ASSERT_TRUE(user_.Own(dir_));
  }

  void OpenGame(int slot, const std::vector<uint16_t>& players) {
    Night.Slots[slot - 1] = GameSlot{};
    Night.Slots[slot - 1].Open = true;
    for (size_t i = 0; i < players.size(); ++i) Night.Slots[slot - 1].Players[i + 1] = players[i];
  }

  // `axdaily E` in the data directory, as root or (asTheUser) as the user.
  axtest::ProgramRun RunNight(bool asTheUser = false, const std::vector<std::string>& wrapper = {}) {
    axtest::Launch launch;
    launch.dir = dir_;
    launch.argv = wrapper;
    launch.argv.insert(launch.argv.end(), {program_, "E"});
    launch.env = {"AXSEED=7"};
    if (asTheUser) {
      launch.uid = static_cast<int>(user_.Uid());
      launch.gid = static_cast<int>(user_.Gid());
    }
    axtest::ChildProgram night(launch);
    return night.Finish(60000);
  }

  // The line the night's log gives a run that took on the user.
  std::string TakenOnLine() const {
    const group* gr = getgrgid(user_.Gid());
    return "Started as root: running as the data directory's owner, user " + user_.Name() + " (" +
           std::to_string(user_.Uid()) + "), group " + (gr ? std::string(gr->gr_name) : "") + " (" +
           std::to_string(user_.Gid()) + ").";
  }

  // The entries of the data directory that are not the user's.
  std::vector<std::string> NotTheUsers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::optional<Owned> o = OwnerOf(e.path().string());
      if (!o || o->uid != user_.Uid() || o->gid != user_.Gid()) names.push_back(e.path().filename().string());
    }
    return names;
  }

  static std::vector<std::string> LogLines() {
    std::vector<std::string> lines = ReadLines("AXDAILY.LOG");
    for (std::string& l : lines)
      if (l.rfind("Astrarch Daily Event ", 0) == 0) l = l.substr(0, l.find("  "));
    return lines;
  }

  axtest::TestUser user_{"night"};
  axtest::TempDir bin_{"night_bin"};
  std::string program_;
};

const char* const kGameFiles[] = {"AXGAMES.DAT", "AXPLAYER.LST", "AXGAME1.DAT", "AXGAME1.MAP", "AXGAME1.LOG"};

// The night that starts a game, started as root and started as the user:
// the same game files byte for byte, every file the user's, made with the
// mode the umask leaves; only the root night's log names the user it took on.
TEST_F(RootNightTest, StartedAsRootTheNightIsTheOwnersNight) {
  std::map<std::string, std::string> asRoot;
  std::vector<std::string> rootLog;
  for (const bool asTheUser : {false, true}) {
    SCOPED_TRACE(asTheUser ? "started as the user" : "started as root");
    ClearDirectory();
    ReadyGameOfTheUsers();
    const axtest::ProgramRun r = RunNight(asTheUser);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Exists("AXGAME1.DAT"));
    EXPECT_EQ(NotTheUsers(), std::vector<std::string>{});
    for (const char* name :
         {"AXGAME1.DAT", "AXGAME1.MAP", "AXGAME1.LOG", "AXDAILY.LOG", "AXMAP1.ANS", "astrarch-game1.html"}) {
      std::optional<Owned> o = OwnerOf(name);
      ASSERT_TRUE(o) << name;
      EXPECT_EQ(o->mode, NewFileMode()) << name;
    }
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "Astrarch Daily Event started.");
    if (!asTheUser) {
      EXPECT_EQ(log[1], TakenOnLine());
      rootLog = log;
      for (const char* name : kGameFiles) asRoot[name] = ReadFile(name);
      continue;
    }
    // As the user: no line, and otherwise the night the root night was.
    std::vector<std::string> expected = rootLog;
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(log, expected);
    for (const char* name : kGameFiles) EXPECT_TRUE(ReadFile(name) == asRoot[name]) << name;
  }
}

// A directory given to the user with root's group left on it: root's group
// is none of the owner's, so the night runs in the owner's own group, and
// what it makes is the owner's and the owner's group's.
TEST_F(RootNightTest, RootsGroupLeftOnTheDirectoryIsNotTakenOn) {
  ReadyGameOfTheUsers();
  ASSERT_EQ(chown(dir_.c_str(), user_.Uid(), 0), 0);
  const axtest::ProgramRun r = RunNight();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], TakenOnLine());
  std::optional<Owned> o = OwnerOf("AXGAME1.DAT");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->uid, user_.Uid());
  EXPECT_EQ(o->gid, user_.Gid());
  EXPECT_NE(o->gid, 0u);
}

// Links the user planted in the data directory, to a root-owned file outside
// it and to a name in a directory only root may enter: the night opens them
// with the user's rights, so it can neither change the outside file nor
// make a file there. It stops with the run-time error of the refused open
// (its log, a file a game's commit makes) or leaves the game as it was (a
// game file it opens before it writes), and every file in the data
// directory is the user's.
TEST_F(RootNightTest, LinksTheOwnerPlantedReachNothingTheOwnerCannot) {
  axtest::TempDir outside("night_outside");
  axtest::TempDir rootOnly("night_root_only");
  ASSERT_EQ(chmod(outside.path().c_str(), 0755), 0);  // the user may look in, not write
  const std::string secret = outside.path() + "/secret";
  const std::string fresh = rootOnly.path() + "/made";
  struct Case {
    const char* link;    // in the data directory
    std::string target;  // where it points
    int status;          // the night's exit code
    const char* logLine; // a line its log must hold ("" none looked for)
  } cases[] = {
      {"AXDAILY.LOG", secret, kIoAccessDenied, ""},
      {"AXDAILY.LOG", fresh, kIoAccessDenied, ""},
      {"AXGAME1.MAP", secret, kIoAccessDenied, "1 AXGAME1.MAP: Runtime error 5.  Game 1 left as it was."},
      // A file the game's start makes: its commit stops at the refused open,
      // its journal left for the next run, the master file as it was.
      {"AXGAME1.LOG", fresh, kIoAccessDenied, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    ClearDirectory();
    ASSERT_TRUE(axtest::WriteAllBytes(secret, "root's own\n"));
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    fs::create_symlink(c.target, c.link);
    ReadyGameOfTheUsers();
    const std::string master = ReadFile("AXGAMES.DAT");

    const axtest::ProgramRun r = RunNight();
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(ReadFile(secret), "root's own\n");
    std::optional<Owned> s = OwnerOf(secret);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->uid, 0u);
    EXPECT_EQ(s->mode, 0600u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(fresh)));
    EXPECT_EQ(NotTheUsers(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_FALSE(Exists("AXGAME1.DAT"));
    EXPECT_EQ(ReadFile("AXGAMES.DAT"), master);  // the game was not started
    if (*c.logLine != '\0') {
      const std::vector<std::string> log = LogLines();
      EXPECT_NE(std::find(log.begin(), log.end(), c.logLine), log.end()) << ReadFile("AXDAILY.LOG");
      EXPECT_NE(std::find(log.begin(), log.end(), TakenOnLine()), log.end());
    }
  }
}

// A drop the system refuses: root in a user namespace of its own, where the
// directory's owner is no user root can become (it shows as the overflow
// user). The night says why on standard error and ends with its run-time
// error before it touches the directory, whether it cannot even look into
// it (0700) or cannot take on its owner (0755).
TEST_F(RootNightTest, ADropTheSystemRefusesStopsTheNightBeforeItTouchesAnything) {
  const std::vector<std::string> ns = {"unshare", "--user", "--map-root-user"};
  {
    axtest::Launch probe;
    probe.argv = ns;
    probe.argv.push_back("true");
    if (axtest::RunProgram(probe, 30000) != 0) GTEST_SKIP() << "unshare --user --map-root-user cannot run here";
  }
  // How the namespace shows a user and a group it does not map.
  auto overflow = [](const char* what) {
    std::string n = ReadFile(std::string("/proc/sys/kernel/overflow") + what);
    return n.substr(0, n.find('\n'));
  };
  struct Case {
    mode_t mode;       // the data directory's
    std::string said;  // on standard error
  } cases[] = {
      {0700, "axdaily was started as root and cannot look at its data directory, the current directory "
             "(Permission denied): nothing was changed."},
      {0755, "axdaily was started as root and cannot take on the data directory's owner (user " + overflow("uid") +
                 ", group " + overflow("gid") +
                 "): the supplementary groups could not be dropped (Operation not permitted). Nothing was "
                 "changed; it does not go on as root."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ClearDirectory();
    ReadyGameOfTheUsers();
    ASSERT_EQ(chmod(dir_.c_str(), c.mode), 0);
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(dir_)) before[e.path().filename().string()] = ReadFile(e.path());

    const axtest::ProgramRun r = RunNight(false, ns);
    EXPECT_EQ(r.status, kIoAccessDenied) << r.err;
    EXPECT_EQ(r.err, c.said + "\nRuntime error 5\n");
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(dir_)) after[e.path().filename().string()] = ReadFile(e.path());
    EXPECT_TRUE(after == before);
  }
}

}  // namespace
