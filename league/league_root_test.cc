// axleague started as root, as root's crontab starts it, on a member board
// whose data directory (its current one, or the one named on its command
// line) the BBS's user owns: it runs as that user, says so in its log, and
// the files it makes are the user's; the link's key must then be the
// user's to read. The user is made for the test
// (testing/test_user.h).
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/game_records.h"
#include "records/league_file.h"
#include "records/league_test_support.h"
#include "records/records_state.h"
#include "testing/run_program.h"
#include "testing/screen_process.h"
#include "testing/temp_dir.h"
#include "testing/test_user.h"

namespace fs = std::filesystem;
using screen_test::TestDirectory;

namespace {

constexpr char kSecret[] = "a secret the two sysops agreed on";

TEST(LeagueStartedAsRoot, AMembersReceiveRunsAsItsDataDirectorysOwner) {
  axtest::TestUser bbs("league");
  if (!bbs.Made()) GTEST_SKIP() << bbs.Why();
  const group* gr = getgrgid(bbs.Gid());
  const std::string takenOn = "Started as root: running as the data directory's owner, user " + bbs.Name() + " (" +
                              std::to_string(bbs.Uid()) + "), group " + (gr ? std::string(gr->gr_name) : "") +
                              " (" + std::to_string(bbs.Gid()) + ").";
  struct Case {
    const char* key;       // whose the link's key file is
    bool keyIsTheUsers;
    bool takenIn;          // the hub's state was taken in
    std::string logLine;   // a line of AXLEAGUE.LOG after the first ("" none looked for)
    std::vector<std::string> made;  // files the receive makes
    bool named;            // the data directory named on the command line, else the current one
    int exitCode;          // a refused key is refused configuration
  } cases[] = {
      {"the user's", true, true, "",
       {"AXLEAGUE.LOG", "AXGUARD.LCK", "AXLEAGUE.SEQ", "AXGAMES.DAT", "AXLEAGUE.LST", "AXGAME8.DAT"}, false, 0},
      {"root's", false, false, "cannot be read: Permission denied", {"AXLEAGUE.LOG"}, true, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("the key is ") + c.key + (c.named ? ", the directory named" : ""));
    TestDirectory hub, north;
    axtest::TempDir spool("league_root_spool");
    const std::string s = spool.path();
    ASSERT_EQ(chmod(s.c_str(), 0755), 0);
    for (const char* d : {"hub_out", "hub_in", "north_out", "north_in", "keys"}) fs::create_directory(s + "/" + d);
    const std::string key = s + "/keys/link.key";
    ASSERT_TRUE(axtest::WriteAllBytes(key, std::string(kSecret) + "\n"));
    ASSERT_EQ(chmod(key.c_str(), 0600), 0);
    ASSERT_TRUE(axtest::WriteAllBytes(hub.File("AXLEAGUE.CFG"), "League Test\nBoard HUB\nHub HUB\nSlots 8\nLink NORTH " +
                                                                    s + "/hub_out " + s + "/hub_in " + key + "\n"));
    ASSERT_TRUE(axtest::WriteAllBytes(north.File("AXLEAGUE.CFG"), "League Test\nBoard NORTH\nHub HUB\nSlots 8\nLink HUB " +
                                                                      s + "/north_out " + s + "/north_in " + key + "\n"));
    SetDataDirectory(hub.path + "/");
    std::string error;
    ASSERT_TRUE(ReadLeagueFile(Records.League, error)) << error;
    PutLeagueGame(8, 17, {"Ann@HUB", "Bob@NORTH"});
    Records.League = LeagueConfig{};
    SetDataDirectory("");

    // The hub, root's own, sends; the mailer brings the state to NORTH.
    ASSERT_EQ(hub.RunQuietly({hub.Program("axleague"), "send"}), 0);
    for (const auto& e : fs::directory_iterator(s + "/hub_out"))
      fs::rename(e.path(), s + "/north_in/" + e.path().filename().string());
    ASSERT_TRUE(bbs.Own(north.path));
    ASSERT_TRUE(bbs.Own(s + "/north_in"));
    ASSERT_TRUE(bbs.Own(s + "/north_out"));
    if (c.keyIsTheUsers) {
      ASSERT_TRUE(bbs.Own(key));
    }

    // NORTH's receive, started as root.
    axtest::Launch receive;
    receive.dir = c.named ? "/" : north.path;
    receive.argv = {north.Program("axleague"), "receive"};
    if (c.named) receive.argv.push_back(north.path);
    ASSERT_EQ(axtest::RunProgram(receive, 60000), c.exitCode);
    const std::string log = axtest::ReadAllBytes(north.File("AXLEAGUE.LOG"));
    const size_t firstEnd = log.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos) << log;
    EXPECT_TRUE(log.substr(0, firstEnd).ends_with(" " + takenOn)) << log;
    if (!c.logLine.empty()) {
      EXPECT_NE(log.find(c.logLine, firstEnd), std::string::npos) << log;
    }
    EXPECT_EQ(north.Bytes("AXGAME8.DAT") == hub.Bytes("AXGAME8.DAT"), c.takenIn) << log;
    for (const std::string& name : c.made) EXPECT_TRUE(north.Exists(name)) << name;
    std::vector<std::string> notTheUsers;
    for (const auto& e : fs::recursive_directory_iterator(north.path)) {
      struct stat st{};
      ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
      if (st.st_uid != bbs.Uid() || st.st_gid != bbs.Gid()) notTheUsers.push_back(e.path().filename().string());
    }
    EXPECT_EQ(notTheUsers, std::vector<std::string>{});
  }
  EXPECT_TRUE(bbs.Remove());
}

}  // namespace
