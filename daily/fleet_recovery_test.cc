// The daily event under the data directory's guard, and what an earlier
// version's turn stopped part-way left under a temporary fleet-file name:
// the next run finds the fleet file the saved game data counts, never
// fleets left under a temporary name.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "daily/daily_test_support.h"
#include "daily/fleets.h"
#include "records/data_guard.h"
#include "testing/run_program.h"

namespace {

namespace fs = std::filesystem;

class FleetRecoveryTest : public DailyDirTest {
 protected:
  // Game 1 in progress at turn 10 with three fleets: the second lands at
  // turn 11, the other two stay in flight.
  void SetUpGame() {
    Night.Slots[0].InProgress = true;
    SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
    MakeRunningGame(4, 10);
    Launch(1, 1, 45, 5);
    Launch(2, 2, 7, 6);
    Launch(3, 3, 44, 7);
    SaveGameData(1, Night.Game, kModeWriteDenyAll, 1);
    oldFleets_ = ReadFile("AXGAME1.FLT");
    keptFleets_ = oldFleets_.substr(0, 9) + oldFleets_.substr(18, 9);
  }

  void Launch(int empire, int from, int to, int32_t ships) {
    LaunchInGame1(Night.Game, empire, from, to, ships);
  }

  // The turn's first steps in a child process, which stops dead either
  // before or after the game data is saved, with the new fleet file still
  // waiting under its temporary name, as an earlier version of the night
  // left it (it wrote the kept fleets there first).
  void StopTurnAfterRotation(bool saved) {
    const int code = axtest::RunChild([&] {
      TakeDataGuard();
      LoadGameData(1, Night.Game, kModeReadDenyAll);
      ++Night.Game.Turn;
      OpenTurnLog(1);
      TurnLogLine("---" + std::to_string(Night.Game.Turn));
      RotateFleets(1);
      std::ofstream("FLEETS1.ABC", std::ios::binary) << (Night.Game.FleetCount == 0 ? "" : keptFleets_);
      if (saved) SaveGameData(1, Night.Game, kModeWriteDenyAll, 0);
      _exit(FleetFilePending() ? 0 : 1);
    });
    ASSERT_EQ(code, 0);
  }

  static std::vector<std::string> Temporaries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
      if (e.path().filename().string().rfind("FLEETS", 0) == 0) names.push_back(e.path().filename());
    return names;
  }

  std::string oldFleets_, keptFleets_;
};

TEST_F(FleetRecoveryTest, ARotationLeavesTheOldFileInForceUntilItsCommit) {
  SetUpGame();
  LoadGameData(1, Night.Game, kModeReadDenyAll);
  Night.Game.Turn = 11;
  OpenTurnLog(1);
  RotateFleets(1);
  EXPECT_EQ(Night.Game.FleetCount, 2);
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), oldFleets_);
  EXPECT_TRUE(Temporaries().empty());  // the new file waits in memory
  CommitFleetFile();
  EXPECT_FALSE(FleetFilePending());
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), keptFleets_);
  EXPECT_TRUE(Temporaries().empty());
  CommitFleetFile();  // nothing pending: nothing happens
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), keptFleets_);
}

TEST_F(FleetRecoveryTest, ATurnStoppedBeforeItsSaveKeepsTheOldFleetFile) {
  SetUpGame();
  StopTurnAfterRotation(false);
  ASSERT_EQ(Temporaries().size(), 1u);
  RecoverFleetFiles();
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), oldFleets_);
  GameData g;
  LoadGameData(1, g);
  EXPECT_EQ(g.Turn, 10);
  EXPECT_EQ(g.FleetCount, 3);
}

TEST_F(FleetRecoveryTest, ATurnStoppedAfterItsSaveGetsItsNewFleetFile) {
  SetUpGame();
  StopTurnAfterRotation(true);
  RecoverFleetFiles();
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), keptFleets_);
  GameData g;
  LoadGameData(1, g);
  EXPECT_EQ(g.Turn, 11);
  EXPECT_EQ(g.FleetCount, 2);
  EXPECT_EQ(g.Empires[2].FleetsInSpace, 0);  // its fleet landed, and is gone
  EXPECT_EQ(g.Empires[1].FleetsInSpace, 1);
}

TEST_F(FleetRecoveryTest, LaunchesMadeAfterAStoppedTurnFollowItsNewFleetFile) {
  SetUpGame();
  StopTurnAfterRotation(true);
  // A door launches into the saved turn 11, appending to the old file.
  LoadGameData(1, Night.Game, kModeReadDenyAll);
  Launch(4, 4, 40, 9);
  SaveGameData(1, Night.Game, kModeWriteDenyAll, 0);
  const std::string launch = ReadFile("AXGAME1.FLT").substr(27);
  RecoverFleetFiles();
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), keptFleets_ + launch);
  GameData g;
  LoadGameData(1, g);
  EXPECT_EQ(g.FleetCount, 3);

  // Stopped before its save, with a launch since: the old file stays whole.
  ClearDirectory();
  SetUpGame();
  StopTurnAfterRotation(false);
  LoadGameData(1, Night.Game, kModeReadDenyAll);
  Launch(4, 4, 40, 9);
  SaveGameData(1, Night.Game, kModeWriteDenyAll, 0);
  const std::string before = ReadFile("AXGAME1.FLT");
  RecoverFleetFiles();
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), before);
}

TEST_F(FleetRecoveryTest, ALastFleetLandedInAStoppedTurnIsRemovedWithItsFile) {
  Night.Slots[0].InProgress = true;
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  MakeRunningGame(4, 10);
  Launch(2, 2, 7, 6);
  SaveGameData(1, Night.Game, kModeWriteDenyAll, 1);
  StopTurnAfterRotation(true);
  ASSERT_EQ(Temporaries().size(), 1u);
  RecoverFleetFiles();
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_FALSE(Exists("AXGAME1.FLT"));
}

TEST_F(FleetRecoveryTest, LeftoversThatFitNoGameAreRemovedAndOtherNamesLeftAlone) {
  SetUpGame();
  std::ofstream("FLEETS1.ABC", std::ios::binary) << keptFleets_.substr(0, 13);  // torn
  std::ofstream("fleets1.@yy", std::ios::binary) << "123456789";  // fits no game
  std::ofstream("FLEETS1.ZZZ", std::ios::binary) << keptFleets_;  // not a rotation's name
  std::ofstream("FLEETS1.AB", std::ios::binary) << keptFleets_;
  std::ofstream("FLEETS9.ABC", std::ios::binary) << keptFleets_;  // no such game
  std::ofstream("FLEETS.ABC", std::ios::binary) << keptFleets_;   // no game named
  RecoverFleetFiles();
  EXPECT_FALSE(Exists("FLEETS1.ABC"));
  EXPECT_FALSE(Exists("fleets1.@yy"));
  EXPECT_TRUE(Exists("FLEETS1.ZZZ"));
  EXPECT_TRUE(Exists("FLEETS1.AB"));
  EXPECT_TRUE(Exists("FLEETS9.ABC"));
  EXPECT_TRUE(Exists("FLEETS.ABC"));
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), oldFleets_);
}

// A file left by a stopped turn of game 1 is game 1's alone, even where
// another game's files would fit it: game 2 here holds the same fleets and
// counts as if the kept ones had been saved.
TEST_F(FleetRecoveryTest, ALeftoverIsMatchedOnlyWithTheGameItsNameGives) {
  SetUpGame();
  StopTurnAfterRotation(false);
  ASSERT_EQ(Temporaries().size(), 1u);
  EXPECT_EQ(Temporaries()[0].substr(0, 8), "FLEETS1.");
  GameData other;
  LoadGameData(1, other);
  other.FleetCount = 2;
  SaveGameData(2, other, kModeWriteDenyAll, 1);
  std::ofstream("AXGAME2.FLT", std::ios::binary) << oldFleets_;
  RecoverFleetFiles();
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), oldFleets_);
  EXPECT_EQ(ReadFile("AXGAME2.FLT"), oldFleets_);
}

// The real program, started while another program holds the guard, does
// nothing until it is let go, then runs its whole night.
TEST_F(FleetRecoveryTest, TheDailyEventWaitsForTheGuardAndHoldsItForItsRun) {
  SetUpGame();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    TakeDataGuard();
    if (write(ready[1], "y", 1) != 1) _exit(1);
    usleep(600 * 1000);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  auto start = std::chrono::steady_clock::now();
  axtest::Launch launch;
  launch.argv = {"axdaily", "E"};
  launch.program = AX_BINARY_DIR "/axdaily";
  launch.env = {"AXSEED=7"};
  launch.in = 0;  // the test's own standard streams
  launch.out = 1;
  launch.err = 2;
  launch.newSession = false;
  pid_t daily = axtest::StartProgram(launch);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Exists("AXDAILY.LOG"));  // still waiting
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), oldFleets_);
  int status = 0;
  waitpid(daily, &status, 0);
  waitpid(holder, nullptr, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(550));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile("AXGAME1.FLT"), keptFleets_);
  EXPECT_TRUE(Temporaries().empty());
  GameData g;
  LoadGameData(1, g);
  EXPECT_EQ(g.Turn, 11);
  EXPECT_EQ(g.FleetCount, 2);
  // And the guard is free again once it has ended.
  auto before = std::chrono::steady_clock::now();
  TakeDataGuard();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
  ReleaseDataGuard();
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
