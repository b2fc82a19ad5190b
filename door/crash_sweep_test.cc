// The crash sweep: a busy night, a fleet launch, a join, a leave and a new
// caller's first entry, each stopped dead right after its k-th change to a
// file (or with that change, when a write, torn in half as a power cut may
// leave it; or failed as on a full disk), for every k from the first change
// to the last, on a fresh copy of the data directory each time; then the
// next program runs. Every game must
// then be exactly as before the stopped program or exactly as after an
// uninterrupted run with the same seed, byte for byte: its slot of the
// master file, its game data, fleet file, map and turn log, the player
// records and robots' records it owns, and its fill setting; and the
// journal must hold no change. The daily log and the guard's lock file are
// left out of the comparison.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/game_records.h"
#include "records/record_format.h"
#include "records/robot_format.h"
#include "records/robot_test_support.h"
#include "testing/run_program.h"
#include "testing/snapshot.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSeed = "1";

using axtest::FindFile;
using axtest::ReadAllBytes;

// What belongs to one game: its slot's bytes, its four files (absent ones
// marked), and the player records it owns, by record number.
struct GameState {
  std::string slot;
  std::map<std::string, std::optional<std::string>> files;
  std::map<int, std::string> players;
  std::map<int, std::string> robots;
  std::string fill;
  bool operator==(const GameState& o) const {
    return slot == o.slot && files == o.files && players == o.players && robots == o.robots && fill == o.fill;
  }
};

struct DirState {
  GameState games[8];
  size_t playerCount = 0;
  std::vector<std::string> playerRecords;
  std::vector<std::string> robotRecords;
  std::vector<std::string> strays;  // files no game owns and no run may leave (temporaries)
};

DirState Snapshot(const std::string& dir) {
  DirState s;
  std::string master = FindFile(dir, "AXGAMES.DAT");
  std::string mbytes = master.empty() ? "" : ReadAllBytes(master);
  std::string list = FindFile(dir, "AXPLAYER.LST");
  std::string lbytes = list.empty() ? "" : ReadAllBytes(list);
  for (size_t at = 0; at + kPlayerRecordSize <= lbytes.size(); at += kPlayerRecordSize)
    s.playerRecords.push_back(lbytes.substr(at, kPlayerRecordSize));
  s.playerCount = s.playerRecords.size();
  std::string robots = FindFile(dir, "AXROBOTS.LST");
  std::string rbytes = robots.empty() ? "" : ReadAllBytes(robots);
  for (size_t at = 0; at + kRobotRecordSize <= rbytes.size(); at += kRobotRecordSize)
    s.robotRecords.push_back(rbytes.substr(at, kRobotRecordSize));
  std::string fills = FindFile(dir, "AXROBOTS.DAT");
  std::string fbytes = fills.empty() ? "" : ReadAllBytes(fills);
  for (int g = 1; g <= 8; ++g) {
    GameState& gs = s.games[g - 1];
    gs.fill = fbytes.size() == kFillFileSize ? fbytes.substr(kFillRecordSize * (g - 1), kFillRecordSize) : fbytes;
    gs.slot = mbytes.size() >= kMasterFileSize ? mbytes.substr(kSlotSize * (g - 1), kSlotSize) : "torn:" + mbytes;
    for (const char* ext : {".DAT", ".FLT", ".MAP", ".LOG"}) {
      std::string path = FindFile(dir, std::string("AXGAME") + char('0' + g) + ext);
      if (path.empty()) gs.files[ext] = std::nullopt;
      else gs.files[ext] = ReadAllBytes(path);
    }
  }
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (strncasecmp(n.c_str(), "FLEETS", 6) == 0) s.strays.push_back(n);
  }
  return s;
}

// The game a player record (or a robot's, whose first bytes are one)
// belongs to: the one it names before, else after.
int OwnerGame(const std::string& before, const std::string& after) {
  PlayerRecord b, a;
  if (before.size() >= kPlayerRecordSize) DecodePlayer(reinterpret_cast<const uint8_t*>(before.data()), b);
  if (after.size() >= kPlayerRecordSize) DecodePlayer(reinterpret_cast<const uint8_t*>(after.data()), a);
  int g = b.Game != 0 ? b.Game : a.Game;
  return g >= 1 && g <= 8 ? g : 0;
}

// Gives each game the records of a list (the player list's, the robots')
// that differ between the two states and belong to it.
void AssignRecords(DirState& before, DirState& after, DirState* other, std::vector<std::string> DirState::*records,
                   std::map<int, std::string> GameState::*owned) {
  const std::vector<std::string>& br = before.*records;
  const std::vector<std::string>& ar = after.*records;
  size_t n = std::max(br.size(), ar.size());
  for (size_t r = 0; r < n; ++r) {
    std::string b = r < br.size() ? br[r] : "";
    std::string a = r < ar.size() ? ar[r] : "";
    if (a == b && (!other || (r < (other->*records).size() && (other->*records)[r] == a))) continue;
    int g = OwnerGame(b, a);
    (before.games[g > 0 ? g - 1 : 0].*owned)[static_cast<int>(r + 1)] = b;
    (after.games[g > 0 ? g - 1 : 0].*owned)[static_cast<int>(r + 1)] = a;
    if (other) {
      std::string o = r < (other->*records).size() ? (other->*records)[r] : "";
      (other->games[g > 0 ? g - 1 : 0].*owned)[static_cast<int>(r + 1)] = o;
    }
  }
}

void AssignPlayers(DirState& before, DirState& after, DirState* other = nullptr) {
  AssignRecords(before, after, other, &DirState::playerRecords, &GameState::players);
  AssignRecords(before, after, other, &DirState::robotRecords, &GameState::robots);
}

// One program to run: the night, or a door session driven as a caller.
struct Script {
  std::string caller;                                      // "" for the night
  std::vector<std::pair<std::string, std::string>> steps;  // prompt awaited, keys sent
};

// Runs the program in dir; fault is the AXFAULT value ("" none). Returns
// the wait status.
int RunProgram(const std::string& dir, const Script& script, const std::string& fault) {
  axtest::Launch launch;
  launch.dir = dir;
  if (script.caller.empty()) {
    launch.argv = {"axdaily", "E"};
    launch.program = AX_BINARY_DIR "/axdaily";
  } else {
    launch.argv = {"axbbs", "/N:" + script.caller, "/C:1"};
    launch.program = AX_BINARY_DIR "/axbbs";
  }
  launch.env = {std::string("AXSEED=") + kSeed, fault.empty() ? "AXFAULT" : "AXFAULT=" + fault};
  launch.closeOthers = true;
  const axtest::PipedProgram program = axtest::StartOnPipes(launch);
  if (program.toProgram < 0) return -1;
  const pid_t pid = program.pid;
  std::string text;
  size_t step = 0, escape = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  int status = 0;
  bool done = false;
  while (!done) {
    pollfd p{program.fromProgram, POLLIN, 0};
    poll(&p, 1, 20);
    char buf[4096];
    ssize_t got = (p.revents & (POLLIN | POLLHUP)) ? read(program.fromProgram, buf, sizeof buf) : 0;
    for (ssize_t i = 0; i < got; ++i) {
      char c = buf[i];
      if (escape > 0) {
        if (++escape > 2 && c >= 0x40 && c <= 0x7E) escape = 0;
        continue;
      }
      if (c == 0x1B) {
        escape = 1;
        continue;
      }
      text += c;
    }
    if (step < script.steps.size() && text.find(script.steps[step].first) != std::string::npos) {
      // A little pause, so that the keys come once the program waits for
      // them (the screens drop keys typed ahead).
      usleep(30 * 1000);
      const std::string& keys = script.steps[step].second;
      if (write(program.toProgram, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      }
      text.clear();
      ++step;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) done = true;
    if (!done && Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -2;
      done = true;
    }
  }
  close(program.toProgram);
  close(program.fromProgram);
  return status;
}

// --- the fixture: one busy data directory --------------------------------

void AddPlayer(std::vector<PlayerRecord>& list, const std::string& name, int game, int number) {
  PlayerRecord p;
  p.Name = name;
  p.RecordNumber = static_cast<uint16_t>(list.size() + 1);
  p.Game = static_cast<uint8_t>(game);
  p.PlayerNumber = static_cast<uint8_t>(number);
  list.push_back(p);
}

GameData RunningGame(int empires, uint16_t turn, uint16_t firstRecord) {
  GameData g;
  g.Turn = turn;
  g.EndTurn = 1;
  g.Reserved1173 = 1;
  g.PlayerCount = static_cast<uint8_t>(empires);
  g.EmpiresLeft = static_cast<uint8_t>(empires);
  g.Empires[0].Name = "Null";
  g.Empires[0].PlanetCount = static_cast<uint8_t>(45 - empires);
  for (int p = 1; p <= 45; ++p) {
    PlanetRecord& planet = g.Planets[p];
    planet.Row = static_cast<uint8_t>((p - 1) / 5 * 2 + 1);
    planet.Column = static_cast<uint8_t>((p - 1) % 5 * 4 + 1);
    g.Grid[planet.Row][planet.Column] = static_cast<uint8_t>(p);
    planet.Owner = p <= empires ? static_cast<uint8_t>(p) : 0;
    planet.Production = p <= empires ? 10 : 3;
    planet.Ships = p <= empires ? 200 : 12;
    planet.ReportedShips = planet.Ships;
  }
  for (int e = 1; e <= empires; ++e) {
    EmpireRecord& empire = g.Empires[e];
    empire.Name = "Admiral" + std::to_string(firstRecord + e - 1);
    empire.PlayerRecordNumber = static_cast<uint16_t>(firstRecord + e - 1);
    empire.Active = true;
    empire.PlanetCount = 1;
    empire.LastPlayedTurn = turn;
  }
  return g;
}

void Launch(int game, GameData& g, int empire, int from, int to, int32_t ships, uint16_t turn) {
  const uint16_t saved = g.Turn;
  g.Turn = turn;
  FleetRecord f;
  f.From = static_cast<uint8_t>(from);
  f.To = static_cast<uint8_t>(to);
  f.Empire = static_cast<uint8_t>(empire);
  f.Ships = ships;
  AppendFleet(game, f, g);
  g.Turn = saved;
}

// Game 1 in progress with fleets landing (reinforcements and battles), one
// in flight, a surrender and an absent admiral; game 2 ready to start (a
// stale fleet file of an earlier game in its slot); game 3 finished long
// enough to be deleted; game 4 open with four players (made READY); game 5
// finished and waiting; game 6 in progress about to be won. Callers 23 and
// 24 are in no game.
void MakeBusyDirectory(const std::string& dir) {
  SetDataDirectory(dir + "/");
  std::vector<PlayerRecord> list;
  GameSlot slots[8];
  for (int i = 1; i <= 4; ++i) AddPlayer(list, "Admiral" + std::to_string(list.size() + 1), 1, i);
  for (int i = 1; i <= 4; ++i) AddPlayer(list, "Admiral" + std::to_string(list.size() + 1), 2, i);
  AddPlayer(list, "Admiral9", 3, 1);
  for (int i = 1; i <= 4; ++i) AddPlayer(list, "Admiral" + std::to_string(list.size() + 1), 4, i);
  AddPlayer(list, "Admiral14", 5, 1);
  for (int i = 1; i <= 2; ++i) AddPlayer(list, "Admiral" + std::to_string(list.size() + 1), 6, i);
  while (list.size() < 22) AddPlayer(list, "Admiral" + std::to_string(list.size() + 1), 0, 0);
  AddPlayer(list, "Joiner", 0, 0);
  AddPlayer(list, "Bystander", 0, 0);
  SharedFile f;
  AssignFile(f, PlayerListName());
  OpenShared(f, kPlayerRecordSize, kModeWriteDenyAll, 1);
  for (const PlayerRecord& p : list) WritePlayer(f, p.RecordNumber, p);
  CloseFile(f);

  slots[0].InProgress = true;
  for (int i = 1; i <= 4; ++i) slots[0].Players[i] = static_cast<uint16_t>(i);
  slots[1].Open = slots[1].Ready = true;
  for (int i = 1; i <= 4; ++i) slots[1].Players[i] = static_cast<uint16_t>(4 + i);
  slots[2].Completed = true;
  slots[2].Players[1] = 9;
  slots[3].Open = true;
  for (int i = 1; i <= 4; ++i) slots[3].Players[i] = static_cast<uint16_t>(9 + i);
  slots[4].Completed = true;
  slots[4].Players[1] = 14;
  slots[5].InProgress = true;
  slots[5].Players[1] = 15;
  slots[5].Players[2] = 16;
  SaveMasterFile(slots, kModeWriteDenyAll, 1);

  GameData g1 = RunningGame(4, 30, 1);
  g1.Empires[3].SurrenderPending = true;
  g1.Empires[4].LastPlayedTurn = 2;  // long gone: may abdicate
  Launch(1, g1, 1, 1, 2, 150, 1);    // lands: battle with empire 2
  Launch(1, g1, 2, 2, 6, 20, 1);     // lands: battle with a neutral world
  Launch(1, g1, 1, 1, 1, 5, 1);      // lands: reinforcement
  Launch(1, g1, 2, 2, 45, 30, 30);   // still in flight
  SaveGameData(1, g1, kModeWriteDenyAll, 1);
  {
    TextFile log;
    AssignText(log, GameFileName(1, ".LOG"));
    OpenTextShared(log, kModeWriteDenyAll, 1);
    WriteTextLine(log, "---30");
    WriteTextLine(log, "nl1");
    CloseText(log);
  }
  std::ofstream(dir + "/AXGAME1.MAP", std::ios::binary) << "map of game 1\r\n";

  // A fleet file left from an earlier game in slot 2.
  GameData stale = RunningGame(2, 12, 1);
  Launch(2, stale, 1, 1, 2, 7, 12);

  GameData g3 = RunningGame(1, 40, 9);
  g3.EndTurn = 30;
  SaveGameData(3, g3, kModeWriteDenyAll, 1);
  std::ofstream(dir + "/AXGAME3.LOG", std::ios::binary) << "---40\r\nnl1\r\n";
  std::ofstream(dir + "/AXGAME3.MAP", std::ios::binary) << "map of game 3\r\n";

  GameData g5 = RunningGame(1, 33, 14);
  g5.EndTurn = 31;
  SaveGameData(5, g5, kModeWriteDenyAll, 1);

  // Game 6: empire 2 has nothing left but a fleet about to be lost.
  GameData g6 = RunningGame(2, 50, 15);
  g6.Planets[2].Owner = 1;
  g6.Empires[2].PlanetCount = 0;
  Launch(6, g6, 2, 2, 1, 3, 1);
  SaveGameData(6, g6, kModeWriteDenyAll, 1);
  std::ofstream(dir + "/AXGAME6.LOG", std::ios::binary) << "---50\r\nnl1\r\n";
  SetDataDirectory("");
}

// --- the scripts ---------------------------------------------------------

Script Night() { return Script{}; }

Script Door(const std::string& caller, std::vector<std::pair<std::string, std::string>> middle) {
  Script s;
  s.caller = caller;
  s.steps = {{"pick a display mode", "1"}, {"Press almost any key to begin.", "x"}};
  for (auto& m : middle) s.steps.push_back(m);
  s.steps.push_back({"Your Selection : ", "Q"});
  return s;
}

// Admiral 1 launches 40 ships from world 1 to world 3 in game 1.
Script LaunchScript() {
  return Door("Admiral1", {{"Your Selection : ", "1"},
                           {"enter your move > ", "S"},
                           {"World to launch fleet from : ", "1\r"},
                           {"World to send fleet to : ", "3\r"},
                           {"Number of ships to send in fleet : ", "40\r"},
                           {"enter your move > ", "Q"},
                           {"Do you really want to quit? [Y/N]", "Y"}});
}

// The caller in no game joins open game 4.
Script JoinScript() {
  return Door("Joiner", {{"Your Selection : ", "4"}, {"ress almost any key", "x"}});
}

// The first of game 4's players leaves it: the last one takes the entry.
Script LeaveScript() {
  return Door("Admiral10", {{"Your Selection : ", "4"},
                            {"Would you like to L)eave this game or R)eturn", "L"},
                            {"ress almost any key", "x"}});
}

// A caller new to the door looks in and quits: the player list gains a
// record.
Script NewCallerScript() { return Door("Newcomer", {}); }

// The next program: a caller looks in and quits at once.
Script LookInScript() { return Door("Bystander", {}); }

class CrashSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    root_ = tmp_.path();
    fs::create_directory(root_ + "/template");
    MakeBusyDirectory(root_ + "/template");
  }
  void TearDown() override {
    if (HasFailure()) tmp_.Keep();
  }

  std::string FreshCopy(const std::string& name, const std::string& from) {
    std::string dir = root_ + "/" + name;
    fs::remove_all(dir);
    fs::create_directory(dir);
    for (const auto& e : fs::directory_iterator(from)) fs::copy(e.path(), dir + "/" + e.path().filename().string());
    return dir;
  }

  // Runs the sweep of one program over every k; returns the number of
  // kill points and adds a failure for each k that left a game neither
  // before nor after. `start` is the directory the program starts from.
  int Sweep(const std::string& label, const std::string& start, const Script& program,
            const std::string& faultKind, int* badPoints) {
    // The uninterrupted run, followed by the next program like every other.
    std::string ref = FreshCopy("ref", start);
    DirState before = Snapshot(ref);
    int status = RunProgram(ref, program, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << ": reference run " << status;
    status = RunProgram(ref, LookInScript(), "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << ": look-in after reference " << status;
    DirState after = Snapshot(ref);
    int bad = 0, points = 0;
    std::ostringstream firstBad;
    for (int k = 1; k < 100000; ++k) {
      std::string dir = FreshCopy("run", start);
      status = RunProgram(dir, program, faultKind + ":" + std::to_string(k));
      const bool stopped = faultKind != "enospc" ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                                                 : WIFEXITED(status) && WEXITSTATUS(status) != 0;
      if (!stopped) {
        // Past the last change: the run went through whole.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << " k=" << k << " status " << status;
        break;
      }
      ++points;
      int next = RunProgram(dir, LookInScript(), "");
      DirState got = Snapshot(dir);
      DirState b = before, a = after;
      AssignPlayers(b, a, &got);
      std::string what;
      if (next == -2 || !WIFEXITED(next) || WEXITSTATUS(next) != 0)
        what += " next program status " + std::to_string(next) + ";";
      for (int g = 1; g <= 8; ++g) {
        const GameState& x = got.games[g - 1];
        if (!(x == b.games[g - 1]) && !(x == a.games[g - 1])) {
          what += " game " + std::to_string(g) + " neither before nor after (";
          for (auto& [ext, bytes] : x.files) {
            if (bytes != b.games[g - 1].files.at(ext) && bytes != a.games[g - 1].files.at(ext)) what += ext;
          }
          if (x.slot != b.games[g - 1].slot && x.slot != a.games[g - 1].slot) what += " slot";
          if (x.players != b.games[g - 1].players && x.players != a.games[g - 1].players) what += " players";
          if (x.robots != b.games[g - 1].robots && x.robots != a.games[g - 1].robots) what += " robots";
          if (x.fill != b.games[g - 1].fill && x.fill != a.games[g - 1].fill) what += " fill";
          what += ");";
        }
      }
      if (!got.strays.empty()) what += " " + std::to_string(got.strays.size()) + " temporary file(s) left;";
      if (axtest::JournalHoldsChange(dir)) what += " a change left in the journal after the next program;";
      if (!what.empty()) {
        ++bad;
        if (bad <= 12) firstBad << "\n  " << faultKind << " at change " << k << ":" << what;
      }
    }
    std::printf("%s, %s: %d change points, %d left a game neither before nor after%s\n", label.c_str(),
                faultKind.c_str(), points, bad, firstBad.str().c_str());
    EXPECT_EQ(bad, 0) << label << " (" << faultKind << ")" << firstBad.str();
    EXPECT_GT(points, 0);
    if (badPoints) *badPoints += bad;
    return points;
  }

  axtest::TempDir tmp_{"sweep"};
  std::string root_;
};

TEST_F(CrashSweep, ABusyNightStoppedAtEveryChangeLeavesEachGameBeforeOrAfter) {
  int bad = 0;
  int points = Sweep("busy night", root_ + "/template", Night(), "kill", &bad);
  EXPECT_GT(points, 20);
  // The night is as busy as meant: every kind of change happened in it.
  const std::string log = ReadAllBytes(root_ + "/ref/AXGAME1.LOG");
  for (const char* event : {"has abdicated", "has surrendered", "The Attackers are Victorious",
                            "The Defenders have fought off", "has reinforced"})
    EXPECT_NE(log.find(event), std::string::npos) << event;
  EXPECT_NE(ReadAllBytes(root_ + "/ref/AXGAME6.LOG").find("has conquered this"), std::string::npos);
  EXPECT_FALSE(FindFile(root_ + "/ref", "AXGAME2.DAT").empty());   // started
  EXPECT_TRUE(FindFile(root_ + "/ref", "AXGAME2.FLT").empty());    // without the old fleets
  EXPECT_TRUE(FindFile(root_ + "/ref", "AXGAME3.DAT").empty());    // deleted
  Sweep("busy night", root_ + "/template", Night(), "enospc", &bad);
  // Each write torn in half as a power cut may leave one not yet forced:
  // the journal torn, an append cut short, a change in place half made.
  Sweep("busy night", root_ + "/template", Night(), "torn", &bad);
}

// A night with robots in play: their orders in game 1 (a caller among
// them), the long game's surrenders in game 3, the fill of game 2.
TEST_F(CrashSweep, ANightWithRobotsStoppedAtEveryChangeLeavesEachGameBeforeOrAfter) {
  fs::create_directory(root_ + "/robots");
  robot_test::MakeRobotDirectory(root_ + "/robots");
  int bad = 0;
  const int points = Sweep("robots' night", root_ + "/robots", Night(), "kill", &bad);
  EXPECT_GT(points, 10);
  const std::string log = ReadAllBytes(root_ + "/ref/AXDAILY.LOG");
  EXPECT_NE(log.find("fleet launched"), std::string::npos) << log;
  EXPECT_NE(log.find("joins game 2 to fill it."), std::string::npos) << log;
  EXPECT_NE(ReadAllBytes(root_ + "/ref/AXGAME3.LOG").find("has surrendered"), std::string::npos);
  Sweep("robots' night", root_ + "/robots", Night(), "enospc", &bad);
}

TEST_F(CrashSweep, DoorActionsStoppedAtEveryChangeLeaveEachGameBeforeOrAfter) {
  int bad = 0;
  for (const char* kind : {"kill", "enospc", "torn"}) {
    Sweep("launch", root_ + "/template", LaunchScript(), kind, &bad);
    Sweep("join", root_ + "/template", JoinScript(), kind, &bad);
    Sweep("leave", root_ + "/template", LeaveScript(), kind, &bad);
    Sweep("new caller", root_ + "/template", NewCallerScript(), kind, &bad);
  }
}

}  // namespace
