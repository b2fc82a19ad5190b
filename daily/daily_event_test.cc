#include "daily/daily_event.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <map>

#include "daily/daily_test_support.h"
#include "records/galaxy_geometry.h"
#include "records/turn_log.h"
#include "testing/run_program.h"
#include "testing/snapshot.h"

namespace {

TEST(DailyParameters, OnlyAFirstParameterStartingWithEIsSilent) {
  struct Case { std::vector<std::string> args; bool echo; } cases[] = {
      {{}, true}, {{"e"}, false}, {{"E"}, false}, {{"Event"}, false}, {{"EXIT"}, false},
      {{"/E"}, true}, {{"x", "E"}, true}, {{""}, true}};
  for (const Case& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("axdaily")};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    ParseDailyParameters(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(Night.ConsoleEcho, c.echo) << (c.args.empty() ? "none" : c.args[0]);
  }
  EXPECT_EQ(LogTimeStamp(1993, 12, 3, 2, 5, 9), "12/3/1993 2:5:9.");
  EXPECT_EQ(LogTimeStamp(2026, 1, 31, 23, 59, 0), "1/31/2026 23:59:0.");
}

struct RunResult {
  int status;
  std::string out, err;
};

class AxdailyTest : public DailyDirTest {
 protected:
  // Runs the real program in the data directory with the seed in AXSEED.
  // fault, when given, is the AXFAULT of the run (see kit/shared_files.cc).
  RunResult Run(const std::vector<std::string>& args, int seed, const char* fault = nullptr) {
    axtest::Launch launch;
    launch.argv = {"axdaily"};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.program = AX_BINARY_DIR "/axdaily";
    launch.env = {"AXSEED=" + std::to_string(seed)};
    if (fault) launch.env.push_back(std::string("AXFAULT=") + fault);
    launch.out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    launch.err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    launch.newSession = false;
    pid_t pid = axtest::StartProgram(launch);
    close(launch.out);
    close(launch.err);
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : (WIFSIGNALED(status) ? -WTERMSIG(status) : -1000),
                ReadFile("stdout.txt"), ReadFile("stderr.txt")};
    std::remove("stdout.txt");
    std::remove("stderr.txt");
    return r;
  }

  // Every entry of the data directory with its contents (a directory's
  // empty).
  std::map<std::string, std::string> Snapshot() {
    return axtest::Snapshot(".", axtest::OtherEntries::kListed);
  }

  // The daily log's lines from the last run, with the time stamps cut off.
  std::vector<std::string> LastRunLog() {
    auto lines = ReadLines("AXDAILY.LOG");
    size_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("Astrarch Daily Event started.  ", 0) == 0) start = i;
    std::vector<std::string> run(lines.begin() + static_cast<long>(start), lines.end());
    for (std::string& l : run)
      if (l.rfind("Astrarch Daily Event ", 0) == 0) l = l.substr(0, l.find("  ") + 2);
    return run;
  }

  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  void OpenGame(int slot, const std::vector<uint16_t>& players) {
    Night.Slots[slot - 1] = GameSlot{};
    Night.Slots[slot - 1].Open = true;
    for (size_t i = 0; i < players.size(); ++i) Night.Slots[slot - 1].Players[i + 1] = players[i];
  }
};

const char kStarted[] = "Astrarch Daily Event started.  ";
const char kCompleted[] = "Astrarch Daily Event completed.  ";

TEST_F(AxdailyTest, WithoutAMasterFileNothingIsProcessedOrCreated) {
  RunResult r = Run({"E"}, 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> expected = {kStarted, "- AXGames.Dat not found.",
                                       "-  No games in progress, or file is in wrong directory.", kCompleted, ""};
  EXPECT_EQ(LastRunLog(), expected);
  // Only the log and the data directory's empty guard file.
  auto files = Snapshot();
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.count("AXDAILY.LOG"), 1u);
  EXPECT_EQ(files["AXGUARD.LCK"], "");
  // The time stamp: month/day/year hour:minute:second.
  std::string first = ReadLines("AXDAILY.LOG")[0].substr(sizeof kStarted - 1);
  int mo, d, y, h, mi, s;
  char dot;
  EXPECT_EQ(sscanf(first.c_str(), "%d/%d/%d %d:%d:%d%c", &mo, &d, &y, &h, &mi, &s, &dot), 7) << first;
  EXPECT_EQ(dot, '.');
  // A second run appends.
  Run({"E"}, 1);
  EXPECT_EQ(ReadLines("AXDAILY.LOG").size(), 10u);
}

TEST_F(AxdailyTest, FreeSlotsLogOnlyTheRunAndTheSilentRunLogsTheSame) {
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  RunResult r = Run({}, 1);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> expected = {kStarted, kCompleted, ""};
  EXPECT_EQ(LastRunLog(), expected);
  EXPECT_EQ(ReadFile("AXGAMES.DAT"), std::string(264, '\0'));

  // An open game of 3 and one of 4, echoed and silent: the same log.
  WritePlayers({"A", "B", "C", "D", "E", "F", "G"}, 0);
  OpenGame(2, {1, 2, 3});
  OpenGame(5, {4, 5, 6, 7});
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 0);
  auto before = Snapshot();
  RunResult loud = Run({"/E"}, 3);
  auto loudLog = LastRunLog();
  auto loudMaster = ReadFile("AXGAMES.DAT");
  for (auto& [name, content] : before) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
  }
  RunResult quiet = Run({"Event"}, 3);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(LastRunLog(), loudLog);
  EXPECT_EQ(ReadFile("AXGAMES.DAT"), loudMaster);
  EXPECT_NE(loud.out.find("Astrarch Daily Event for AXBBS 1.03."), std::string::npos);
  EXPECT_NE(loud.out.find("Processing information for game 2"), std::string::npos);
  std::vector<std::string> log = {kStarted,
                                  "2 Game 2 needs more players to begin.",
                                  "",
                                  "5 Game 5's status has been upgraded to READY.",
                                  "",
                                  kCompleted,
                                  ""};
  EXPECT_EQ(loudLog, log);
}

// A bad master file ends the run; a bad game's files leave that game as it
// was, named in the log, while the others get their night, and the run
// still ends with the run-time error.
TEST_F(AxdailyTest, BadFilesEndTheRunWithTheRunTimeErrorAndWriteNothingMore) {
  struct Case {
    const char* name;
    int code;
    std::function<void()> setup;
    std::vector<std::string> log;  // the daily log of the failed run
    std::vector<std::string> changed;  // files the failed run may have written
  } cases[] = {
      {"short master file", 100,
       [] {
         std::ofstream("AXGAMES.DAT", std::ios::binary) << std::string(263, '\0');
       },
       {kStarted}, {}},
      {"missing game data", 2,
       [this] {
         Night.Slots[0].InProgress = true;
         OpenGame(2, {1});
         SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
       },
       {kStarted, "1", "1 AXGAME1.DAT: Runtime error 2.  Game 1 left as it was.", "",
        "2 Game 2 needs more players to begin.", "", kCompleted, ""},
       {}},
      {"short game data", 100,
       [this] {
         Night.Slots[0].InProgress = true;
         SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
         std::ofstream("AXGAME1.DAT", std::ios::binary) << std::string(1781, '\1');
       },
       {kStarted, "1", "1 AXGAME1.DAT: Runtime error 100.  Game 1 left as it was.", "", kCompleted, ""},
       {}},
      {"missing fleet file", 2,
       [this] {
         Night.Slots[0].InProgress = true;
         SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
         MakeRunningGame(4, 5);
         Night.Game.FleetCount = 2;
         SaveGameData(1, Night.Game, kModeWriteDenyAll, 1);
       },
       {kStarted, "1", "1 AXGAME1.FLT: Runtime error 2.  Game 1 left as it was.", "", kCompleted, ""},
       {}},
  };
  for (const Case& c : cases) {
    ClearDirectory();
    for (GameSlot& s : Night.Slots) s = GameSlot{};
    WritePlayers({"A", "B", "C", "D"}, 1);
    c.setup();
    auto before = Snapshot();
    RunResult r = Run({"E"}, 4);
    EXPECT_EQ(r.status, c.code) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_NE(r.err.find("Runtime error " + std::to_string(c.code)), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(LastRunLog(), c.log) << c.name;
    auto after = Snapshot();
    for (auto& [name, content] : after) {
      if (name == "AXDAILY.LOG" || name == "AXGUARD.LCK") continue;
      // The night's bulletins and pages of the games it could read are
      // written as ever.
      if (name == "AXFAME.ANS" || name == "AXFAME.ASC" || name == "astrarch.html" || name == "astrarch.css") continue;
      bool mayChange = std::find(c.changed.begin(), c.changed.end(), name) != c.changed.end();
      if (mayChange) continue;
      ASSERT_TRUE(before.count(name)) << c.name << ": " << name << " created";
      EXPECT_EQ(content, before[name]) << c.name << ": " << name << " changed";
    }
  }
}

TEST_F(AxdailyTest, ACompletedGameWithoutItsDataFileDoesNotStopTheOthers) {
  WritePlayers({"A", "B", "C"}, 0);
  Night.Slots[0].Completed = true;
  Night.Slots[0].Players[1] = 1;
  OpenGame(3, {2, 3});
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  for (int night = 1; night <= 2; ++night) {
    RunResult r = Run({"E"}, night);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> expected = {kStarted, "1", "1 Game data file AXGAME1.DAT not found.  Game skipped.", "",
                                         "3 Game 3 needs more players to begin.", "", kCompleted, ""};
    EXPECT_EQ(LastRunLog(), expected);
  }
  GameSlot slots[8];
  LoadMasterFile(slots);
  EXPECT_TRUE(slots[0].Completed);
}

// A whole game, night after night, with fleets launched between the nights
// as the door launches them.
TEST_F(AxdailyTest, AGameFromItsPlayersToItsDeletion) {
  WritePlayers({"Ann", "Ben", "Cat", "Dan", "Eve"}, 1);
  {
    // Eve waits alone in game 2.
    PlayerRecord eve = ReadPlayerRecord(5);
    SharedFile list;
    AssignFile(list, "AXPLAYER.LST");
    OpenShared(list, kPlayerRecordSize, kModeReadWriteDenyNone, 0);
    eve.Game = 2;
    eve.PlayerNumber = 1;
    WritePlayer(list, 5, eve);
    CloseFile(list);
  }
  OpenGame(1, {1, 2, 3, 4});
  OpenGame(2, {5});
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  int night = 0;
  auto runNight = [&] {
    RunResult r = Run({"E"}, ++night);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    auto log = LastRunLog();
    EXPECT_TRUE(Contains(log, "2 Game 2 needs more players to begin.")) << night;
    return log;
  };

  auto log = runNight();
  EXPECT_TRUE(Contains(log, "1 Game 1's status has been upgraded to READY."));
  log = runNight();
  EXPECT_TRUE(Contains(log, "1 Game 1 is being initialized."));
  EXPECT_TRUE(Contains(log, "1 Game Data File created."));
  for (uint16_t r = 1; r <= 4; ++r) EXPECT_EQ(ReadPlayerRecord(r).PlayerNumber, r);
  EXPECT_EQ(ReadLines("AXGAME1.MAP").size(), 42u);

  // Ann's home builds a great fleet and sends a million ships at each other
  // home and a few at the nearest neutral world; Ben sends one ship at Ann.
  GameData g;
  LoadGameData(1, g);
  EXPECT_EQ(g.Turn, 1);
  const int nearest = LaunchTheWholeGamesFleets(g);
  EXPECT_EQ(ReadFile("AXGAME1.FLT").size(), 45u);

  GameSlot slots[8];
  int turns = 0;
  for (;;) {
    LoadGameData(1, g);
    for (int e = 1; e <= 4; ++e) g.Empires[e].LastPlayedTurn = g.Turn;  // every admiral looks in
    SaveGameData(1, g);
    log = runNight();
    ++turns;
    EXPECT_TRUE(Contains(log, "1")) << night;
    LoadMasterFile(slots);
    if (slots[0].Completed || turns == 12) break;
    EXPECT_TRUE(slots[0].InProgress);
  }
  ASSERT_TRUE(slots[0].Completed);
  EXPECT_FALSE(slots[0].InProgress);
  LoadGameData(1, g);
  EXPECT_EQ(g.EndTurn, g.Turn);
  EXPECT_EQ(g.EmpiresLeft, 1);
  EXPECT_TRUE(g.Empires[1].Winner && g.Empires[1].Finished && g.Empires[1].Active);
  for (int e = 2; e <= 4; ++e) {
    EXPECT_TRUE(g.Empires[e].Finished && g.Empires[e].Active && !g.Empires[e].Winner);
    EXPECT_EQ(g.Planets[e].Owner, 1);
  }
  EXPECT_EQ(g.Planets[nearest].Owner, 1);
  EXPECT_EQ(g.FleetCount, 0);
  EXPECT_FALSE(Exists("AXGAME1.FLT"));
  auto turnLog = ReadLines("AXGAME1.LOG");
  int sections = 0, victories = 0, eliminations = 0, repulses = 0;
  for (const std::string& l : turnLog) {
    sections += l.rfind("---", 0) == 0;
    victories += l == "kk1   The Attackers are Victorious.";
    repulses += l == "kk1   The Defenders have fought off the Aggressors.";
    eliminations += l.rfind("kl1 empire has been ", 0) == 0;
  }
  EXPECT_EQ(sections, turns + 1);
  EXPECT_EQ(victories, 4);
  EXPECT_EQ(repulses, 1);
  EXPECT_EQ(eliminations, 3);
  EXPECT_EQ(turnLog[turnLog.size() - 4], "ak0Ann");
  EXPECT_EQ(turnLog[turnLog.size() - 3], "nl1 has conquered this");

  // Five nights of waiting, then the game is deleted and its players freed.
  for (int wait = 1; wait <= 5; ++wait) {
    log = runNight();
    EXPECT_TRUE(Contains(log, "1 Game completed.  Waiting 5 events till delete.")) << wait;
  }
  log = runNight();
  std::vector<std::string> deletion = {"1", "1 Game completed.  Deleting associated files.", "1 Deleting .DAT file.",
                                       "1 Deleting .MAP file.", "1 Deleting .LOG file.", "1 Updating player records.",
                                       "1 Re-Initializing master record.", ""};
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 9), deletion);
  for (const char* ext : {".DAT", ".FLT", ".MAP", ".LOG"}) EXPECT_FALSE(Exists(std::string("AXGAME1") + ext));
  EXPECT_EQ(ReadFile("AXGAMES.DAT").substr(0, 33), std::string(33, '\0'));
  for (uint16_t r = 1; r <= 4; ++r) {
    EXPECT_EQ(ReadPlayerRecord(r).Game, 0);
    EXPECT_EQ(ReadPlayerRecord(r).PlayerNumber, 0);
  }
  EXPECT_EQ(ReadPlayerRecord(5).Game, 2);
}

// A night stopped dead at each of its changes leaves at most one unfinished
// change, which the next night resolves first and names in the daily log:
// completed when its journal was whole, undone when it was not.
TEST_F(AxdailyTest, TheNextNightResolvesAStoppedNightsChangeAndSaysWhich) {
  WritePlayers({"A", "B", "C", "D"}, 1);
  Night.Slots[0].InProgress = true;
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  MakeRunningGame(4, 5);
  SaveGameData(1, Night.Game, kModeWriteDenyAll, 1);
  ClearDirectory();
  int forward = 0, back = 0;
  for (int k = 1;; ++k) {
    ClearDirectory();
    WritePlayers({"A", "B", "C", "D"}, 1);
    SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
    SaveGameData(1, Night.Game, kModeWriteDenyAll, 1);
    RunResult stopped = Run({"E"}, 3, ("kill:" + std::to_string(k)).c_str());
    if (stopped.status != -SIGKILL) {
      EXPECT_EQ(stopped.status, 0);
      break;
    }
    const bool journal = axtest::JournalHoldsChange(".");
    ASSERT_EQ(Run({"E"}, 3).status, 0) << k;
    EXPECT_FALSE(axtest::JournalHoldsChange(".")) << k;
    auto log = LastRunLog();
    const bool rolledForward = Contains(log, "- Game 1, turn 6: an unfinished change was completed (rolled forward).");
    const bool rolledBack =
        Contains(log, "- Game 1, turn 6: an unfinished change was undone (rolled back); its files are as before it.") ||
        Contains(log, "- An unfinished change was undone (rolled back); its files are as before it.");
    EXPECT_EQ(rolledForward || rolledBack, journal) << k;
    forward += rolledForward;
    back += rolledBack;
    // Either way the game had exactly one night before this one, or none.
    GameData g;
    LoadGameData(1, g);
    EXPECT_TRUE(g.Turn == 6 || g.Turn == 7) << k;
    std::vector<std::string> turnLog = ReadLines("AXGAME1.LOG");
    std::vector<std::string> headers;
    for (const std::string& l : turnLog)
      if (l.rfind("---", 0) == 0) headers.push_back(l);
    const std::vector<std::string> one = {"---6"}, two = {"---6", "---7"};
    EXPECT_EQ(headers, g.Turn == 6 ? one : two) << k;
  }
  EXPECT_GT(forward, 0);
  EXPECT_GT(back, 0);
}

// Things in the data directory that are not what their names say never
// stop the night: directories named like fleet temporaries are left alone,
// a game file that is a directory only fails that game.
TEST_F(AxdailyTest, DirectoriesUnderTheNamesOfFilesNeverAbortTheNight) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void()> damage;
    int code;                // the run's exit code
    std::string logLine;     // a line the log must hold ("" none)
    std::vector<std::string> kept;  // directories that must still be there
    bool turnDone;           // game 1 had its night
  } cases[] = {
      {"a directory named like a fleet temporary", [] { fs::create_directory("FLEETS1.ABC"); }, 0, "",
       {"FLEETS1.ABC"}, true},
      {"the fleet file a directory, with a leftover",
       [] {
         fs::remove("AXGAME1.FLT");
         fs::create_directory("AXGAME1.FLT");
         std::ofstream("FLEETS1.ABD", std::ios::binary) << std::string(9, '\1');
       },
       5, "1 AXGAME1.FLT: Runtime error 5.  Game 1 left as it was.", {"AXGAME1.FLT"}, false},
      {"the game data a directory, with a leftover",
       [] {
         fs::remove("AXGAME1.DAT");
         fs::create_directory("AXGAME1.DAT");
         std::ofstream("FLEETS1.ABD", std::ios::binary) << std::string(9, '\1');
       },
       5, "1 AXGAME1.DAT: Runtime error 5.  Game 1 left as it was.", {"AXGAME1.DAT"}, false},
      {"the master file a directory",
       [] {
         fs::remove("AXGAMES.DAT");
         fs::create_directory("AXGAMES.DAT");
       },
       5, "- AXGames.Dat is a directory or other non-file, not the games master file.", {"AXGAMES.DAT"}, false},
  };
  for (const Case& c : cases) {
    ClearDirectory();
    for (GameSlot& slot : Night.Slots) slot = GameSlot{};
    WritePlayers({"A", "B", "C", "D"}, 1);
    Night.Slots[0].InProgress = true;
    SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
    MakeRunningGame(4, 5);
    LaunchInGame1(Night.Game, 1, 1, 45, 10);
    SaveGameData(1, Night.Game, kModeWriteDenyAll, 1);
    c.damage();
    RunResult r = Run({"E"}, 4);
    EXPECT_EQ(r.status, c.code) << c.name << ": " << r.err;
    auto log = LastRunLog();
    EXPECT_EQ(log.size() >= 2 ? log[log.size() - 2] : "", kCompleted) << c.name;
    if (!c.logLine.empty()) {
      EXPECT_TRUE(Contains(log, c.logLine)) << c.name;
    }
    for (const std::string& d : c.kept) EXPECT_TRUE(fs::is_directory(d)) << c.name << ": " << d;
    if (!fs::is_directory("AXGAME1.DAT") && !fs::is_directory("AXGAMES.DAT")) {
      GameData g;
      LoadGameData(1, g);
      EXPECT_EQ(g.Turn, c.turnDone ? 6 : 5) << c.name;
    }
  }
}

// A bad game is left as it was and named; the games after it still have
// their night, and the exit code is the bad game's run-time error.
TEST_F(AxdailyTest, OneBadGameLeavesTheOthersTheirNight) {
  WritePlayers({"A", "B", "C", "D", "E", "F", "G", "H"}, 0);
  Night.Slots[0].InProgress = true;
  Night.Slots[2].InProgress = true;
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  std::ofstream("AXGAME1.DAT", std::ios::binary) << std::string(kGameDataSize, '\x7f').substr(0, 1000);
  MakeRunningGame(4, 8);
  SaveGameData(3, Night.Game, kModeWriteDenyAll, 1);
  auto before = Snapshot();
  RunResult r = Run({"E"}, 5);
  EXPECT_EQ(r.status, 100);
  EXPECT_NE(r.err.find("Runtime error 100"), std::string::npos);
  auto log = LastRunLog();
  EXPECT_TRUE(Contains(log, "1 AXGAME1.DAT: Runtime error 100.  Game 1 left as it was.")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Contains(log, "3"));
  EXPECT_EQ(ReadFile("AXGAME1.DAT"), before["AXGAME1.DAT"]);
  EXPECT_FALSE(Exists("AXGAME1.LOG"));
  GameData g;
  LoadGameData(3, g);
  EXPECT_EQ(g.Turn, 9);
  EXPECT_EQ(ReadLines("AXGAME3.LOG").front(), "---9");
}

// A game starting in a slot takes nothing over from the slot's last game:
// its fleet file and fleet temporaries go; and a fleet launched after a
// game's turn (which no door can launch) never lands.
TEST_F(AxdailyTest, ANewGameStartsWithoutTheSlotsOldFleets) {
  WritePlayers({"A", "B", "C", "D", "E", "F", "G", "H"}, 0);
  OpenGame(1, {1, 2, 3, 4});
  Night.Slots[0].Ready = true;
  Night.Slots[1].InProgress = true;
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  MakeRunningGame(4, 30);
  FleetRecord f;
  f.From = 2;
  f.To = 1;
  f.Empire = 2;
  f.Ships = 29;
  AppendFleet(1, f, Night.Game);  // the slot's last game, turn 30
  std::ofstream("FLEETS1.QRS", std::ios::binary) << std::string(9, '\2');
  std::filesystem::create_directory("FLEETS1.QRT");  // not a file: left alone

  // Game 2 at turn 8 holds a fleet stamped turn 20 beside one of turn 7.
  MakeRunningGame(4, 20);
  GameData g2 = Night.Game;
  AppendFleet(2, f, g2);
  g2.Turn = 7;
  AppendFleet(2, f, g2);
  g2.Turn = 8;
  SaveGameData(2, g2, kModeWriteDenyAll, 1);
  ASSERT_EQ(Run({"E"}, 6).status, 0);
  EXPECT_FALSE(Exists("AXGAME1.FLT"));
  EXPECT_FALSE(Exists("FLEETS1.QRS"));
  EXPECT_TRUE(std::filesystem::is_directory("FLEETS1.QRT"));
  GameData g1;
  LoadGameData(1, g1);
  EXPECT_EQ(g1.FleetCount, 0);
  // Of game 2's fleets only the one of turn 7 lands (or is still in
  // flight); the other is gone unfought.
  GameData after;
  LoadGameData(2, after);
  const std::string fleets = Exists("AXGAME2.FLT") ? ReadFile("AXGAME2.FLT") : "";
  std::vector<std::string> turnLog = ReadLines("AXGAME2.LOG");
  const int attacks = static_cast<int>(std::count(turnLog.begin(), turnLog.end(), "nl0 is attacking"));
  EXPECT_EQ(attacks + static_cast<int>(fleets.size() / kFleetRecordSize), 1);
  for (size_t at = 0; at < fleets.size(); at += kFleetRecordSize) {
    FleetRecord kept;
    DecodeFleet(reinterpret_cast<const uint8_t*>(fleets.data()) + at, kept);
    EXPECT_EQ(kept.LaunchTurn, 7);
  }
}

}  // namespace
