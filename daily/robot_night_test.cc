// The robots' part of the real night (axdaily): their orders before the
// turn, the long game's surrenders, the fill of a game that has waited; a
// seeded night with robots is repeated byte for byte.
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "records/robot_test_support.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Every file of dir with its bytes; the daily log's time stamps left out.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    std::string bytes = axtest::ReadAllBytes(e.path().string());
    if (name == "AXDAILY.LOG")
      bytes = std::regex_replace(bytes, std::regex(R"(\d+/\d+/\d+ +\d+:\d+:\d+\.?)"), "TIME");
    files[name] = bytes;
  }
  return files;
}

int Night(const std::string& dir, const std::string& seed) {
  axtest::Launch launch;
  launch.dir = dir;
  launch.argv = {"axdaily", "E"};
  launch.program = AX_BINARY_DIR "/axdaily";
  launch.env = {"AXSEED=" + seed};
  return axtest::RunProgram(launch, 60000);
}

GameData GameIn(const std::string& dir, int game) {
  const std::string bytes = axtest::ReadAllBytes(axtest::FindFile(dir, "AXGAME" + GameDigit(game) + ".DAT"));
  GameData g;
  EXPECT_EQ(bytes.size(), kGameDataSize);
  if (bytes.size() == kGameDataSize) DecodeGameData(reinterpret_cast<const uint8_t*>(bytes.data()), g);
  return g;
}

TEST(RobotNight, ASeededNightWithRobotsIsRepeatedByteForByte) {
  axtest::TempDir tmp("robotnight");
  const std::string a = tmp.path() + "/a", b = tmp.path() + "/b", c = tmp.path() + "/c";
  for (const std::string& d : {a, b, c}) {
    fs::create_directory(d);
    robot_test::MakeRobotDirectory(d);
  }
  ASSERT_EQ(Night(a, "9"), 0);
  ASSERT_EQ(Night(b, "9"), 0);
  ASSERT_EQ(Night(c, "10"), 0);
  EXPECT_EQ(Files(a), Files(b));
  // Another seed, another night.
  EXPECT_NE(Files(a)["AXGAME1.LOG"], Files(c)["AXGAME1.LOG"]);

  // What the night did: game 1's robots launched and visited the turn
  // they saw, its caller was left as she was.
  const GameData g1 = GameIn(a, 1);
  EXPECT_EQ(g1.Turn, 21);
  for (int e = 2; e <= 4; ++e) EXPECT_EQ(g1.Empires[e].LastPlayedTurn, 20) << e;
  EXPECT_EQ(g1.Empires[1].LastPlayedTurn, 20);
  const std::string log = axtest::ReadAllBytes(a + "/AXDAILY.LOG");
  EXPECT_NE(log.find("1 Fleet Admiral Bot 2 (robot) [2], easy: 1 fleet launched."), std::string::npos) << log;
  // Their fleets landed tonight, in the turn's log like any admiral's.
  EXPECT_NE(axtest::ReadAllBytes(a + "/AXGAME1.LOG").find("Bot 2 (robot)\r\nnl"), std::string::npos);
  // Game 3's long game ends: all but its strongest robot surrendered.
  const GameData g3 = GameIn(a, 3);
  for (int e = 1; e <= 3; ++e) EXPECT_TRUE(g3.Empires[e].Finished && !g3.Empires[e].Active) << e;
  EXPECT_TRUE(g3.Empires[4].Winner);
  EXPECT_EQ(axtest::ReadAllBytes(a + "/AXGAME3.LOG").find("(robot)") != std::string::npos, true);
  // Game 2 waited its night with Bob: three robots fill it, and it is ready.
  const std::string master = axtest::ReadAllBytes(axtest::FindFile(a, "AXGAMES.DAT"));
  GameSlot slots[kGameSlots];
  DecodeSlots(reinterpret_cast<const uint8_t*>(master.data()), slots);
  EXPECT_TRUE(slots[1].Ready);
  EXPECT_EQ(CountPlayers(slots[1]), 4);
  EXPECT_TRUE(slots[2].Completed);
  EXPECT_NE(log.find("joins game 2 to fill it."), std::string::npos) << log;
}

}  // namespace
