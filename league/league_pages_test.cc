// A league member's pages: axleague, once it has taken in the hub's state
// of a league game, writes the game's page and the index where AXWEBDIR
// names, from the replica it has just committed; without AXWEBDIR, or when
// nothing was taken in, it writes none; a directory it cannot write to is
// logged and the state is taken all the same. The real programs on a hub
// and a member, the test carrying the packets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "records/game_records.h"
#include "records/league_file.h"
#include "records/league_test_support.h"
#include "records/records_state.h"
#include "testing/run_program.h"
#include "testing/screen_process.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using screen_test::TestDirectory;

namespace {

constexpr char kSecret[] = "a secret the two sysops agreed on";

class LeaguePages : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string s = spool_.path();
    for (const char* d : {"hub_out", "hub_in", "north_out", "north_in", "keys", "web"}) fs::create_directory(s + "/" + d);
    ASSERT_TRUE(axtest::WriteAllBytes(s + "/keys/link.key", std::string(kSecret) + "\n"));
    chmod((s + "/keys/link.key").c_str(), 0600);
    ASSERT_TRUE(axtest::WriteAllBytes(hub_.File("AXLEAGUE.CFG"),
                                      "League Orion\nBoard HUB\nHub HUB\nSlots 8\nLink NORTH " + s + "/hub_out " + s +
                                          "/hub_in " + s + "/keys/link.key\n"));
    ASSERT_TRUE(axtest::WriteAllBytes(north_.File("AXLEAGUE.CFG"),
                                      "League Orion\nBoard NORTH\nHub HUB\nSlots 8\nLink HUB " + s + "/north_out " +
                                          s + "/north_in " + s + "/keys/link.key\n"));
    SetDataDirectory(hub_.path + "/");
    std::string error;
    ASSERT_TRUE(ReadLeagueFile(Records.League, error)) << error;
    PutLeagueGame(8, 17, {"Ann@HUB", "<b>Bob@NORTH"});
    Records.League = LeagueConfig{};
    SetDataDirectory("");
  }

  int Run(const TestDirectory& board, const std::vector<std::string>& argv, const std::string& pages) {
    axtest::Launch launch;
    launch.dir = board.path;
    launch.argv = argv;
    launch.env = {pages.empty() ? "AXWEBDIR" : "AXWEBDIR=" + pages};
    return axtest::RunProgram(launch, 60000);
  }

  // The hub's night, its state sent and carried to NORTH, and NORTH's
  // receive with AXWEBDIR as given.
  void NightAndState(const std::string& pages) {
    ASSERT_EQ(Run(hub_, {hub_.Program("axdaily"), "E"}, ""), 0);
    ASSERT_EQ(Run(hub_, {hub_.Program("axleague"), "send"}, ""), 0);
    for (const auto& e : fs::directory_iterator(spool_.path() + "/hub_out"))
      fs::rename(e.path(), spool_.path() + "/north_in/" + e.path().filename().string());
    ASSERT_EQ(Run(north_, {north_.Program("axleague"), "receive"}, pages), 0);
  }

  std::string Web(const std::string& name) { return spool_.path() + "/web/" + name; }
  std::string Text(const std::string& path) { return axtest::ReadAllBytes(path); }
  GameData Replica() {
    const std::vector<uint8_t> b = north_.Bytes("AXGAME8.DAT");
    GameData g;
    EXPECT_EQ(b.size(), kGameDataSize);
    if (b.size() == kGameDataSize) DecodeGameData(b.data(), g);
    return g;
  }

  TestDirectory hub_, north_;
  axtest::TempDir spool_{"league_pages"};
};

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST_F(LeaguePages, AMemberWritesItsLeagueGamesPagesOnceItHasTakenInAState) {
  NightAndState("");
  EXPECT_EQ(Replica().Turn, 18);
  EXPECT_TRUE(fs::is_empty(spool_.path() + "/web")) << "no AXWEBDIR: no pages";

  const std::string missing = spool_.path() + "/missing";
  NightAndState(missing);
  EXPECT_EQ(Replica().Turn, 19) << "the state is taken all the same";
  const std::string log = Text(north_.File("AXLEAGUE.LOG"));
  EXPECT_TRUE(Has(log, "Bulletin " + missing + "/astrarch.css not written: No such file or directory.")) << log;
  EXPECT_TRUE(Has(log, "Bulletin " + missing + "/astrarch-game8.html not written: ")) << log;

  NightAndState(spool_.path() + "/web");
  EXPECT_EQ(Replica().Turn, 20);
  const std::string page = Text(Web("astrarch-game8.html"));
  EXPECT_TRUE(Has(page, "Standings after turn 20")) << page;
  EXPECT_TRUE(Has(page, "Last night: turn 20")) << "the last night read back from the replica's turn log";
  EXPECT_TRUE(Has(page, "&lt;b&gt;Bob@NORTH") && !Has(page, "<b>Bob")) << "the hub's names escaped";
  const std::string index = Text(Web("astrarch.html"));
  EXPECT_TRUE(Has(index, "<a href=\"astrarch-game8.html\">Game 8</a> <span class=\"tag\">league</span>")) << index;
  EXPECT_TRUE(Has(index, "<li><b>HUB</b> (the hub)</li>\n<li><b>NORTH</b> (this board)</li>")) << index;
  EXPECT_TRUE(fs::exists(Web("astrarch.css")));

  // A receive that takes in nothing writes nothing.
  fs::remove(Web("astrarch-game8.html"));
  ASSERT_EQ(Run(north_, {north_.Program("axleague"), "receive"}, spool_.path() + "/web"), 0);
  EXPECT_FALSE(fs::exists(Web("astrarch-game8.html")));
}

}  // namespace
