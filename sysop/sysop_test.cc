// axsysop on real data directories: one table of commands over a scripted
// directory (each row: the command, what it prints, which files change, its
// exit code); a game won by the one admiral left, entered in the Hall of
// Fame; remove and end beside a night and a door; the guard held; and the
// crash sweep of remove and end (stopped dead, or failed as on a full disk,
// right after each of their changes to a file, then the next night run:
// every game as after the night alone or as after the change and the
// night, byte for byte). The daily log's reader and the JSON writer are
// checked on their own too.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/robot_test_support.h"
#include "sysop/json.h"
#include "sysop/night_runs.h"
#include "testing/run_program.h"
#include "testing/screen_process.h"
#include "testing/snapshot.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A strict check that text is one well-formed JSON value (RFC 8259) in
// valid UTF-8.
class JsonCheck {
 public:
  explicit JsonCheck(const std::string& t) : t_(t) {}
  bool Whole() {
    Space();
    if (!Value()) return false;
    Space();
    return i_ == t_.size();
  }

 private:
  void Space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }
  bool Lit(const char* w) {
    const std::string s(w);
    if (t_.compare(i_, s.size(), s) != 0) return false;
    i_ += s.size();
    return true;
  }
  bool Value() {
    if (i_ >= t_.size()) return false;
    const char c = t_[i_];
    if (c == '{') return Object();
    if (c == '[') return Array();
    if (c == '"') return String();
    if (c == 't') return Lit("true");
    if (c == 'f') return Lit("false");
    if (c == 'n') return Lit("null");
    return Number();
  }
  bool Number() {
    const size_t s = i_;
    if (i_ < t_.size() && t_[i_] == '-') ++i_;
    while (i_ < t_.size() && isdigit(static_cast<unsigned char>(t_[i_]))) ++i_;
    return i_ > s && isdigit(static_cast<unsigned char>(t_[i_ - 1]));
  }
  bool String() {
    ++i_;
    while (i_ < t_.size()) {
      const unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++i_ >= t_.size()) return false;
        const char e = t_[i_];
        if (e == 'u') {
          for (int k = 1; k <= 4; ++k)
            if (i_ + k >= t_.size() || !isxdigit(static_cast<unsigned char>(t_[i_ + k]))) return false;
          i_ += 4;
        } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
          return false;
        }
        ++i_;
      } else if (c >= 0x80) {
        // UTF-8: a lead byte and its continuation bytes.
        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
        if (more < 0) return false;
        for (int k = 1; k <= more; ++k)
          if (i_ + k >= t_.size() || (static_cast<unsigned char>(t_[i_ + k]) & 0xC0) != 0x80) return false;
        i_ += static_cast<size_t>(more) + 1;
      } else {
        ++i_;
      }
    }
    return false;
  }
  bool Array() {
    ++i_;
    Space();
    if (i_ < t_.size() && t_[i_] == ']') return ++i_, true;
    while (true) {
      Space();
      if (!Value()) return false;
      Space();
      if (i_ < t_.size() && t_[i_] == ',') {
        ++i_;
        continue;
      }
      return i_ < t_.size() && t_[i_++] == ']';
    }
  }
  bool Object() {
    ++i_;
    Space();
    if (i_ < t_.size() && t_[i_] == '}') return ++i_, true;
    while (true) {
      Space();
      if (i_ >= t_.size() || t_[i_] != '"' || !String()) return false;
      Space();
      if (i_ >= t_.size() || t_[i_++] != ':') return false;
      Space();
      if (!Value()) return false;
      Space();
      if (i_ < t_.size() && t_[i_] == ',') {
        ++i_;
        continue;
      }
      return i_ < t_.size() && t_[i_++] == '}';
    }
  }
  const std::string& t_;
  size_t i_ = 0;
};

bool WellFormedJson(const std::string& text) { return JsonCheck(text).Whole(); }

// A hostile caller's name: a quotation mark, a backslash, a byte above 127.
const std::string kHostileName = "Evil \"Q\" \\ \x81";

// The scripted data directory: the demo's five callers (four in game 1,
// started; Barbara Liskov alone in open game 2), three nights run with a
// fixed seed, and a sixth caller with a hostile name in no game.
class Scripted {
 public:
  axtest::TempDir dir{"sysop"};
  std::string path = dir.path();

  Scripted() {
    axtest::Launch setup;
    setup.dir = path;
    setup.argv = {AX_BINARY_DIR "/tools/axdemo", "setup"};
    EXPECT_EQ(axtest::RunProgram(setup, 60000), 0);
    for (int night = 1; night <= 3; ++night) EXPECT_EQ(Run({AX_BINARY_DIR "/axdaily", "E"}, "AXSEED=" + std::to_string(night)).status, 0);
    std::string list = axtest::ReadAllBytes(path + "/AXPLAYER.LST");
    std::string record(44, '\0');
    record[0] = static_cast<char>(kHostileName.size());
    record.replace(1, kHostileName.size(), kHostileName);
    const uint16_t n = static_cast<uint16_t>(list.size() / 44 + 1);
    record[40] = static_cast<char>(n & 0xFF);
    record[41] = static_cast<char>(n >> 8);
    axtest::WriteAllBytes(path + "/AXPLAYER.LST", list + record);
  }

  // A copy of the directory, for a run of its own.
  std::string CopyTo(const axtest::TempDir& to) const {
    fs::copy(path, to.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return to.path();
  }

  axtest::ProgramRun Run(const std::vector<std::string>& argv, const std::string& env = "") const {
    return RunIn(path, argv, env);
  }

  static axtest::ProgramRun RunIn(const std::string& dir, const std::vector<std::string>& argv, const std::string& env = "") {
    axtest::Launch launch;
    launch.dir = dir;
    launch.argv = argv;
    if (!env.empty()) launch.env = {env};
    axtest::ChildProgram child(launch);
    child.CloseStdin();
    return child.Finish(60000);
  }
};

// Runs axsysop in dir with its arguments; input is its standard input.
axtest::ProgramRun Sysop(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
                         const std::vector<std::string>& env = {}) {
  axtest::Launch launch;
  launch.dir = dir;
  launch.argv = {AX_BINARY_DIR "/axsysop"};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = env;
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return {};
  axtest::WriteAll(in[1], input);  // a line or two: the pipe holds it
  close(in[1]);
  launch.in = in[0];
  axtest::TempDir errors("sysop_err");
  const std::string errFile = errors.path() + "/err";
  launch.err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  axtest::ProgramRun r = axtest::RunCollectingOutput(launch);
  close(in[0]);
  close(launch.err);
  r.err = axtest::ReadAllBytes(errFile);
  return r;
}

// The names of the files whose bytes differ between two snapshots (made,
// removed or changed).
std::set<std::string> Changed(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) names.insert(name);
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) names.insert(name);
  return names;
}

// The robots' directory (records/robot_test_support.h): game 1 in
// progress with the caller Ann and the robots Bot 2, 3, 4 (easy, fair,
// hard); game 2 collecting players with the caller Bob, set to fill with
// fair robots after one night; game 3 in progress with four robots alone.
class RobotDirectory {
 public:
  axtest::TempDir dir{"sysop_robots"};
  RobotDirectory() { robot_test::MakeRobotDirectory(dir.path()); }
};

// The lines a run added to the end of a daily log.
std::string AddedLines(const std::string& before, const std::string& after) {
  return after.compare(0, before.size(), before) == 0 ? after.substr(before.size()) : after;
}

TEST(Axsysop, CommandsOnAScriptedDirectory) {
  Scripted s;
  RobotDirectory robots;
  enum class From : uint8_t { kScripted, kRobots };
  struct Row {
    std::vector<std::string> args;
    std::string input;
    int exit;
    std::vector<std::string> out;  // each printed (stdout, or stderr for a refusal)
    std::set<std::string> changed;
    bool json = false;
    From from = From::kScripted;
    std::vector<std::string> logged = {};                // each in the lines added to AXDAILY.LOG
    std::vector<std::vector<std::string>> first = {};    // axsysop runs made before, each done (exit 0)
    std::map<std::string, std::string> put = {};         // files written before
  };
  const std::set<std::string> none;
  const std::set<std::string> robotJoins = {"AXDAILY.LOG", "AXGAMES.DAT", "AXROBOTS.LST"};
  const std::set<std::string> fillSet = {"AXDAILY.LOG", "AXROBOTS.DAT"};
  const std::map<std::string, std::string> leagueSlot2 = {{"AXLEAGUE.CFG", "Board HUB\nHub HUB\nSlots 2\nLink NORTH /o /i /k\n"}};
  std::vector<std::vector<std::string>> eightRobots(8, {"-y", "robot", "add", "2"});
  const std::vector<Row> rows = {
      {{"status"}, "", 0, {"in progress", "Player list: 6 caller(s).", "No program holds the guard.", "Last night: started"}, none},
      {{"--json", "status"}, "", 0, {"\"games\":[{\"game\":1,\"state\":\"in progress\"", "\"journal_pending\":false", "\"exit_code\":0"}, none, true},
      {{"players", "ADA"}, "", 0, {"Ada Lovelace", "game 1, entry 1"}, none},
      {{"--json", "players"}, "", 0, {"\"name\":\"Evil \\\"Q\\\" \\\\ \xC2\x81\"", "\"name\":\"Barbara Liskov\",\"game\":2"}, none, true},
      {{"game", "1"}, "", 0, {"Standings after turn 2", "Ada Lovelace"}, none},
      {{"--json", "game", "1"}, "", 0, {"\"state\":\"in progress\"", "\"admiral\":\"Grace Hopper\"", "\"active\":true"}, none, true},
      {{"game", "2"}, "", 0, {"collecting players", "Barbara Liskov"}, none},
      {{"game", "5"}, "", 2, {"game slot 5 is not in use"}, none},
      {{"game", "9"}, "", 2, {"a number from 1 to 8"}, none},
      {{"remove", "Nobody"}, "", 2, {"no caller is named 'Nobody'"}, none},
      {{"remove", kHostileName}, "", 1, {"is in no open game"}, none},
      {{"remove", "Ada Lovelace"}, "n\n", 1, {"Hand Ada Lovelace's empire in game 1", "nothing was changed"}, none},
      {{"remove", "Ada Lovelace"}, "", 1, {"nothing was changed"}, none},  // no answer is no
      {{"remove", "Ada Lovelace"}, "y\n", 0, {"Ada Lovelace abdicated"}, {"AXDAILY.LOG", "AXGAME1.DAT", "AXGAME1.LOG", "AXPLAYER.LST"}},
      {{"--yes", "remove", "Barbara Liskov"}, "", 0, {"Barbara Liskov was taken out of game 2"}, {"AXDAILY.LOG", "AXGAMES.DAT", "AXPLAYER.LST"}},
      {{"-y", "end", "1"}, "", 0, {"Fleet Admiral Null conquered the galaxy"},
       {"AXDAILY.LOG", "AXGAMES.DAT", "AXGAME1.DAT", "AXGAME1.LOG", "AXPLAYER.LST"}},
      {{"-y", "end", "2"}, "", 0, {"Game 2 was closed and its slot freed"}, {"AXDAILY.LOG", "AXGAMES.DAT", "AXPLAYER.LST"}},
      {{"-y", "end", "3"}, "", 2, {"game slot 3 is not in use"}, none},
      {{"frobnicate"}, "", 2, {"unknown command frobnicate", "Usage: axsysop"}, none},
      {{"remove"}, "", 2, {"usage: axsysop remove <name>"}, none},
      {{"--dir", "/nonexistent/astrarch", "status"}, "", 2, {"is no directory that can be entered"}, none},
      {{"check"}, "", 1, {"PROBLEM  axbbs: the door is not in the data directory", "PROBLEM  AXMAIN.INS: missing", "ok       night of"}, none},
      {{"--json", "check"}, "", 1, {"\"level\":\"problem\",\"item\":\"AXMAIN.INS\""}, none, true},
      {{"--help"}, "", 0, {"Usage: axsysop", "remove <name>", "end <n>"}, none},
      {{"status", "--version"}, "", 0, {"axsysop (Astrarch) 1.05"}, none},
      // The robot admirals: added as a caller joins, taken out, a slot's fill set; and every refusal.
      {{"robot", "add", "2"}, "y\n", 0, {"Join Vega (robot), a robot admiral of the fair level, to game 2"}, robotJoins, false,
       From::kScripted, {"Astrarch maintenance: robot add 2 --level fair.", "2 Fleet Admiral Vega (robot), fair, joined game 2 (2 players)."}},
      {{"robot", "add", "2"}, "n\n", 1, {"Join Vega (robot)", "nothing was changed"}, none},
      {{"-y", "robot", "add", "2", "--level", "HARD", "--name", " Deep\x1bThought "}, "", 0,
       {"Fleet Admiral Deep Thought (robot), hard, joined game 2"}, robotJoins, false, From::kScripted,
       {"Astrarch maintenance: robot add 2 --level hard --name Deep Thought."}},
      {{"-y", "robot", "add", "2", "--level", "ultra"}, "", 2, {"no robot level is called 'ultra'"}, none},
      {{"-y", "robot", "add", "2", "--name", std::string(32, 'a')}, "", 2, {"is 32 characters long", "at most 31"}, none},
      {{"-y", "robot", "add", "2", "--name", "Marvin (ROBOT) "}, "", 2, {"wears the robots' mark already"}, none},
      {{"-y", "robot", "add", "2", "--name", "\x1b\t"}, "", 2, {"--name gives no name"}, none},
      {{"-y", "robot", "add", "1"}, "", 1, {"game 1 is in progress: a robot joins only a game still collecting players"}, none},
      {{"-y", "robot", "add", "3"}, "", 2, {"game slot 3 is not in use"}, none},
      {{"-y", "robot", "add", "9"}, "", 2, {"a number from 1 to 8"}, none},
      {{"-y", "robot", "add", "2"}, "", 1, {"game 2 is full: it has 9 players"}, none, false, From::kScripted, {}, eightRobots},
      {{"-y", "robot", "add", "2"}, "", 2, {"game 2 is a league game: league games take no robots"}, none, false, From::kScripted,
       {}, {}, leagueSlot2},
      {{"-y", "robot", "fill", "2", "3"}, "", 2, {"game 2 is a league game"}, none, false, From::kScripted, {}, {}, leagueSlot2},
      {{"-y", "robot", "add", "2", "--name", "Bot 3"}, "", 2, {"a robot in a game is named Bot 3 (robot) already"}, none, false,
       From::kRobots},
      {{"robot", "remove", "2", "MARVIN"}, "y\n", 0, {"Take Marvin (robot) out of game 2", "2 Marvin (robot) was taken out of game 2."},
       robotJoins, false, From::kScripted, {"Astrarch maintenance: robot remove 2 MARVIN.", "2 Marvin (robot) was taken out of game 2."},
       {{"-y", "robot", "add", "2", "--name", "Marvin"}}},
      {{"-y", "robot", "remove", "1", "bot 3"}, "", 0, {"Hand Bot 3 (robot)'s empire in game 1 (turn 20, 2 planets)", "1 Bot 3 (robot) abdicated"},
       {"AXDAILY.LOG", "AXGAME1.DAT", "AXGAME1.LOG", "AXROBOTS.LST"}, false, From::kRobots,
       {"Astrarch maintenance: robot remove 1 bot 3.", "1 Bot 3 (robot) abdicated: empire 3's worlds went to Fleet Admiral Null."}},
      {{"-y", "robot", "remove", "1", "Ann"}, "", 2, {"no robot of game 1 is named 'Ann'"}, none, false, From::kRobots},
      {{"-y", "robot", "remove", "2", "Bot 3"}, "", 2, {"no robot of game 2 is named 'Bot 3'"}, none, false, From::kRobots},
      {{"-y", "robot", "remove", "4", "Bot 3"}, "", 2, {"game slot 4 is not in use"}, none, false, From::kRobots},
      {{"-y", "robot", "remove", "3", "Old 4"}, "", 1, {"game 3 is over"}, none, false, From::kRobots, {}, {{"-y", "end", "3"}}},
      {{"-y", "robot", "add", "3"}, "", 1, {"game 3 is over"}, none, false, From::kRobots, {}, {{"-y", "end", "3"}}},
      {{"-y", "robot", "fill", "2", "3", "--level", "easy"}, "", 0, {"2 Game slot 2's fill: 3 nights with a caller, then easy robots."},
       fillSet, false, From::kScripted, {"Astrarch maintenance: robot fill 2 3 --level easy.", "2 Game slot 2's fill: 3 nights"}},
      {{"-y", "robot", "fill", "2", "OFF"}, "", 0, {"2 Game slot 2's fill: off."}, fillSet, false, From::kRobots,
       {"Astrarch maintenance: robot fill 2 off --level fair."}},
      {{"-y", "robot", "fill", "2", "1"}, "", 1, {"set so already"}, none, false, From::kRobots},
      {{"-y", "robot", "fill", "2", "0"}, "", 2, {"a number from 1 to 255, or off"}, none},
      {{"-y", "robot", "fill", "2", "256"}, "", 2, {"a number from 1 to 255, or off"}, none},
      {{"robot", "remove", "2", "Vega", "--level", "hard"}, "", 2, {"--level is not an option of robot remove"}, none},
      {{"robot"}, "", 2, {"usage:", "axsysop robot add <game>", "axsysop robot fill <game> <nights|off>"}, none},
      // The readings show robots as such, apart from the callers, and each slot's fill.
      {{"--json", "status"}, "", 0,
       {"{\"game\":1,\"state\":\"in progress\",\"league\":false,\"turn\":20,\"players\":4,\"robots\":3,\"fill\":null",
        "{\"game\":2,\"state\":\"open\",\"league\":false,\"turn\":null,\"players\":1,\"robots\":0,\"fill\":{\"nights\":1,\"level\":\"fair\",\"waited\":0}"},
       none, true, From::kRobots},
      {{"--json", "game", "1"}, "", 0,
       {"\"admiral\":\"Ann\",\"record\":1,", "\"last_played_turn\":20,\"robot\":false,\"level\":null}",
        "\"admiral\":\"Bot 4 (robot)\",\"record\":65410,", "\"robot\":true,\"level\":\"hard\"}"},
       none, true, From::kRobots},
      {{"game", "1"}, "", 0, {"Robot admirals:\n  empire 2  Bot 2 (robot), easy\n", "Fill: off."}, none, false, From::kRobots},
      {{"--json", "game", "2"}, "", 0,
       {"\"players\":[{\"entry\":1,\"record\":2,\"name\":\"Bob\",\"robot\":false,\"level\":null},"
        "{\"entry\":2,\"record\":65415,\"name\":\"Vega (robot)\",\"robot\":true,\"level\":\"hard\"}]"},
       none, true, From::kRobots, {}, {{"-y", "robot", "add", "2", "--level", "hard"}}},
      {{"players", "BOT"}, "", 0, {"No caller matches.", "Robot admirals in games", "65409  Bot 3 (robot)", "game 1, entry 3, fair"}, none,
       false, From::kRobots},
      {{"--json", "players"}, "", 0,
       {"\"name\":\"Bystander\",\"game\":null,\"entry\":null}],\"robots\":[{\"number\":65408,\"name\":\"Bot 2 (robot)\","
        "\"robot\":true,\"level\":\"easy\",\"game\":1,\"entry\":2}"},
       none, true, From::kRobots},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    axtest::TempDir copy("sysop_row");
    if (row.from == From::kRobots)
      fs::copy(robots.dir.path(), copy.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string dir = row.from == From::kRobots ? copy.path() : s.CopyTo(copy);
    for (const auto& [name, bytes] : row.put) ASSERT_TRUE(axtest::WriteAllBytes(dir + "/" + name, bytes));
    for (const auto& run : row.first) ASSERT_EQ(Sysop(dir, run).status, 0) << testing::PrintToString(run);
    // The lock file is made by the first take of the guard: leave it out.
    const auto before = axtest::Snapshot(dir);
    const axtest::ProgramRun r = Sysop(dir, row.args, row.input);
    auto after = axtest::Snapshot(dir);
    std::set<std::string> changed = Changed(before, after);
    changed.erase("AXGUARD.LCK");
    EXPECT_EQ(r.status, row.exit) << r.out << r.err;
    for (const std::string& text : row.out)
      EXPECT_TRUE(r.out.find(text) != std::string::npos || r.err.find(text) != std::string::npos)
          << "missing: " << text << "\n" << r.out << r.err;
    EXPECT_EQ(changed, row.changed);
    const std::string logged = AddedLines(before.count("AXDAILY.LOG") ? before.at("AXDAILY.LOG") : "",
                                          after.count("AXDAILY.LOG") ? after.at("AXDAILY.LOG") : "");
    for (const std::string& line : row.logged) EXPECT_NE(logged.find(line), std::string::npos) << "not logged: " << line << "\n" << logged;
    if (row.json) {
      EXPECT_TRUE(WellFormedJson(r.out)) << r.out;
    }
    EXPECT_FALSE(fs::exists(dir + "/AXCOMMIT.JNL") && fs::file_size(dir + "/AXCOMMIT.JNL") > 0);
  }
  // Not a data directory: a clear message, nothing made there.
  axtest::TempDir empty("sysop_empty");
  const axtest::ProgramRun r = Sysop(empty.path(), {"status"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is not a data directory of Astrarch"), std::string::npos) << r.err;
  EXPECT_TRUE(axtest::Snapshot(empty.path(), axtest::OtherEntries::kListed).empty());
}

// The one admiral left in play wins when the game is ended: entered in the
// Hall of Fame once (the next night does not enter it again), and the
// abdications' draws are the same for the same AXSEED.
TEST(Axsysop, EndWithOneAdmiralLeftEntersTheWinnerInTheHallOfFame) {
  Scripted s;
  axtest::TempDir a("sysop_a"), b("sysop_b");
  std::string da = s.CopyTo(a), db = s.CopyTo(b);
  for (const std::string& dir : {da, db})
    for (const char* name : {"Ada Lovelace", "Alan Turing", "Edsger Dijkstra"})
      ASSERT_EQ(Sysop(dir, {"-y", "remove", name}, "", {"AXSEED=42"}).status, 0);
  EXPECT_EQ(axtest::ReadAllBytes(da + "/AXGAME1.DAT"), axtest::ReadAllBytes(db + "/AXGAME1.DAT"));
  EXPECT_EQ(axtest::ReadAllBytes(da + "/AXGAME1.LOG"), axtest::ReadAllBytes(db + "/AXGAME1.LOG"));
  const axtest::ProgramRun plan = Sysop(da, {"end", "1"}, "y\n");
  ASSERT_EQ(plan.status, 0) << plan.out << plan.err;
  EXPECT_NE(plan.out.find("Grace Hopper, the one admiral still in play, wins"), std::string::npos) << plan.out;
  EXPECT_NE(plan.out.find("Grace Hopper entered in the Hall of Fame"), std::string::npos) << plan.out;
  const std::string fame = axtest::ReadAllBytes(da + "/AXFAME.DAT");
  EXPECT_NE(fame.find("\t1\t2\t4\tGrace Hopper\r\n"), std::string::npos) << fame;
  const axtest::ProgramRun game = Sysop(da, {"--json", "game", "1"});
  EXPECT_NE(game.out.find("\"state\":\"over\""), std::string::npos) << game.out;
  EXPECT_NE(game.out.find("\"admiral\":\"Grace Hopper\",\"record\":2,\"planets\":1"), std::string::npos) << game.out;
  EXPECT_NE(game.out.find("\"winner\":true"), std::string::npos);
  EXPECT_NE(axtest::ReadAllBytes(da + "/AXGAME1.LOG").find("has conquered this"), std::string::npos);
  ASSERT_EQ(Scripted::RunIn(da, {AX_BINARY_DIR "/axdaily", "E"}).status, 0);
  const std::string after = axtest::ReadAllBytes(da + "/AXFAME.DAT");
  EXPECT_EQ(after, fame);  // entered once
  EXPECT_NE(axtest::ReadAllBytes(da + "/AXFAME.ASC").find("Grace Hopper"), std::string::npos);
}

// A robot the sysop adds plays as soon as its game is under way, and a
// fill he sets is the one the night keeps: an easy robot joins the open
// game 2 beside its caller, the slot is set to fill with hard robots after
// one night; the first night fills it to 4 (and it is ready), the second
// starts it, the third has every robot give its orders at its level.
TEST(Axsysop, RobotsItAddsPlayAtNight) {
  Scripted s;
  ASSERT_EQ(Sysop(s.path, {"-y", "robot", "add", "2", "--level", "easy"}).status, 0);
  ASSERT_EQ(Sysop(s.path, {"-y", "robot", "fill", "2", "1", "--level", "hard"}).status, 0);
  std::vector<std::string> nights;
  for (int night = 1; night <= 3; ++night) {
    const std::string before = axtest::ReadAllBytes(s.path + "/AXDAILY.LOG");
    ASSERT_EQ(s.Run({AX_BINARY_DIR "/axdaily", "E"}, "AXSEED=" + std::to_string(10 + night)).status, 0);
    nights.push_back(AddedLines(before, axtest::ReadAllBytes(s.path + "/AXDAILY.LOG")));
  }
  EXPECT_NE(nights[0].find("2 Fleet Admiral Rigel (robot), hard, joins game 2 to fill it."), std::string::npos) << nights[0];
  EXPECT_NE(nights[0].find("2 Fleet Admiral Altair (robot), hard, joins game 2 to fill it."), std::string::npos) << nights[0];
  EXPECT_NE(nights[0].find("2 Game 2's status has been upgraded to READY."), std::string::npos) << nights[0];
  EXPECT_NE(nights[1].find("2 Game Data File created."), std::string::npos) << nights[1];
  EXPECT_NE(nights[2].find("2 Fleet Admiral Vega (robot) [2], easy: 1 fleet launched."), std::string::npos) << nights[2];
  EXPECT_NE(nights[2].find("2 Fleet Admiral Rigel (robot) [3], hard: "), std::string::npos) << nights[2];
  EXPECT_NE(nights[2].find("2 Fleet Admiral Altair (robot) [4], hard: "), std::string::npos) << nights[2];
  const axtest::ProgramRun game = Sysop(s.path, {"--json", "game", "2"});
  EXPECT_NE(game.out.find("\"admiral\":\"Vega (robot)\",\"record\":65408,"), std::string::npos) << game.out;
  EXPECT_EQ(game.out.find("\"fleets_in_flight\":0,"), std::string::npos) << game.out;
}

// --help and --version on every program: printed, exit 0, and the data
// directory untouched (axdaily once ran a night on any first parameter).
TEST(EveryProgram, HelpAndVersionTouchNothing) {
  Scripted s;
  fs::create_symlink(AX_BINARY_DIR "/axdaily", s.path + "/axdaily");
  const auto before = axtest::Snapshot(s.path, axtest::OtherEntries::kListed);
  for (const char* program : {"axbbs", "axdaily", "axleague", "axsysop"}) {
    if (!fs::exists(std::string(AX_BINARY_DIR "/") + program)) continue;  // axleague without Nettle or zstd
    for (const char* ask : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(program) + " " + ask);
      const std::string path = std::string(program) == "axdaily" ? s.path + "/axdaily" : std::string(AX_BINARY_DIR "/") + program;
      const axtest::ProgramRun r = Scripted::RunIn(s.path, {path, ask});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.out.rfind(program, 0), 0u) << r.out;  // its first word
      EXPECT_NE(r.out.find(std::string(program) + " (Astrarch) 1.05"), std::string::npos) << r.out;
      if (std::string(ask) == "--help") {
        EXPECT_NE(r.out.find(std::string("Usage: ") + program), std::string::npos) << r.out;
      }
    }
  }
  EXPECT_EQ(axtest::Snapshot(s.path, axtest::OtherEntries::kListed), before);
}

// Another program holding the guard: the change waits its bound, then
// gives up with 33, having changed nothing.
TEST(Axsysop, TheGuardHeldByAnotherProgram) {
  Scripted s;
  const int fd = open((s.path + "/AXGUARD.LCK").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const auto before = axtest::Snapshot(s.path);
  const axtest::ProgramRun status = Sysop(s.path, {"--json", "status"});
  EXPECT_NE(status.out.find("\"guard\":{\"held\":true,\"pid\":" + std::to_string(getpid())), std::string::npos) << status.out;
  const axtest::ProgramRun r = Sysop(s.path, {"-y", "remove", "Ada Lovelace"}, "", {"AXGUARDWAIT=1"});
  EXPECT_EQ(r.status, 33) << r.out << r.err;
  EXPECT_NE(r.err.find("another program has held the data directory's guard"), std::string::npos) << r.err;
  EXPECT_EQ(axtest::Snapshot(s.path), before);
  close(fd);
}

// remove and end while a night runs and a caller plays in the door beside
// them: each waits its turn at the guard, and every program ends well.
TEST(Axsysop, RemoveAndEndBesideANightAndADoor) {
  if (!screen_test::ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  Scripted s;
  fs::create_symlink(AX_BINARY_DIR "/axbbs", s.path + "/axbbs");
  for (const char* page : {"AXMAIN.INS", "AXGAME.INS"}) fs::copy_file(AX_SOURCE_DIR "/data/" + std::string(page), s.path + "/" + page);
  screen_test::ScreenProcess door;
  ASSERT_TRUE(door.Start(s.path, {s.path + "/axbbs", "/N:Grace_Hopper"}, screen_test::ScreenProcess::kLocal));
  ASSERT_TRUE(door.SendAfter("pick a display mode", "1")) << door.screen.Dump();
  ASSERT_TRUE(door.SendAfter("Press almost any key to begin. ", "x")) << door.screen.Dump();
  ASSERT_TRUE(door.WaitForText("Your Selection : ")) << door.screen.Dump();
  axtest::Launch night;
  night.dir = s.path;
  night.argv = {AX_BINARY_DIR "/axdaily", "E"};
  night.env = {"AXSEED=9"};
  const pid_t nightPid = axtest::StartProgram(night);
  const axtest::ProgramRun removed = Sysop(s.path, {"-y", "remove", "Ada Lovelace"});
  const axtest::ProgramRun ended = Sysop(s.path, {"-y", "end", "2"});
  EXPECT_EQ(axtest::WaitExit(nightPid, 120000), 0);
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_EQ(ended.status, 0) << ended.out << ended.err;
  // The caller goes on: into game 1, whose status the door reads afresh.
  ASSERT_TRUE(door.SendAfter("Your Selection : ", "1")) << door.screen.Dump();
  ASSERT_TRUE(door.WaitForText("Grace Hopper")) << door.screen.Dump();
  const axtest::ProgramRun game = Sysop(s.path, {"--json", "game", "1"});
  EXPECT_NE(game.out.find("\"admiral\":\"Ada Lovelace\",\"record\":1,\"planets\":0"), std::string::npos) << game.out;
  EXPECT_NE(game.out.find("\"state\":\"in progress\""), std::string::npos);
  const axtest::ProgramRun status = Sysop(s.path, {"--json", "status"});
  EXPECT_NE(status.out.find("{\"game\":2,\"state\":\"free\""), std::string::npos) << status.out;
  EXPECT_FALSE(fs::exists(s.path + "/AXCOMMIT.JNL") && fs::file_size(s.path + "/AXCOMMIT.JNL") > 0);
  door.Stop();
}

// The files the sweep compares: the master file, the player list and
// every game file.
std::map<std::string, std::string> GameFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : axtest::Snapshot(dir)) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (upper == "AXGAMES.DAT" || upper == "AXPLAYER.LST" || upper.starts_with("AXGAME")) files[upper] = bytes;
  }
  return files;
}

TEST(Axsysop, CrashSweepOfRemoveAndEnd) {
  Scripted s;
  const std::string seed = "AXSEED=5";
  const std::vector<std::vector<std::string>> changes = {
      {"-y", "remove", "Ada Lovelace"}, {"-y", "remove", "Barbara Liskov"}, {"-y", "end", "1"}, {"-y", "end", "2"}};
  // Without the change: the next night alone.
  axtest::TempDir plain("sweep_plain");
  const std::string dp = s.CopyTo(plain);
  ASSERT_EQ(Scripted::RunIn(dp, {AX_BINARY_DIR "/axdaily", "E"}, seed).status, 0);
  const auto withoutChange = GameFiles(dp);
  for (const auto& change : changes) {
    SCOPED_TRACE(testing::PrintToString(change));
    axtest::TempDir whole("sweep_whole");
    const std::string dw = s.CopyTo(whole);
    ASSERT_EQ(Sysop(dw, change, "", {seed}).status, 0);
    ASSERT_EQ(Scripted::RunIn(dw, {AX_BINARY_DIR "/axdaily", "E"}, seed).status, 0);
    const auto withChange = GameFiles(dw);
    ASSERT_NE(withChange, withoutChange);
    for (const char* kind : {"kill", "enospc"}) {
      int k = 1;
      for (;; ++k) {
        axtest::TempDir copy("sweep");
        const std::string dc = s.CopyTo(copy);
        const axtest::ProgramRun stopped = Sysop(dc, change, "", {seed, std::string("AXFAULT=") + kind + ":" + std::to_string(k)});
        ASSERT_EQ(Scripted::RunIn(dc, {AX_BINARY_DIR "/axdaily", "E"}, seed).status, 0) << kind << ":" << k;
        const auto files = GameFiles(dc);
        EXPECT_TRUE(files == withChange || files == withoutChange) << kind << ":" << k;
        if (stopped.status == 0) break;  // the fault came after its last change
        ASSERT_LT(k, 200);
      }
      EXPECT_GT(k, 2) << kind;  // the sweep met the change's files
    }
  }
}

TEST(NightRuns, ReadBackFromTheDailyLog) {
  const std::string log =
      "d 2 lines of a run cut at the front\r\n"
      "Astrarch Daily Event completed.  1/1/2027 4:10:1.\r\n"
      "Astrarch Daily Event started.  1/2/2027 4:10:0.\r\n"
      "1\r\n1 AXGAME1.DAT: Runtime error 100.  Game 1 left as it was.\r\n"
      "- Bulletin x not written: access denied.\r\n"
      "Astrarch Daily Event completed.  1/2/2027 4:10:2.\r\n\r\n"
      "Astrarch maintenance: remove Ada Lovelace.  1/2/2027 9:0:0.\r\n"
      "1 Ada Lovelace abdicated: empire 1's worlds went to Fleet Admiral Null.\r\n"
      "Astrarch maintenance completed.  1/2/2027 9:0:0.\r\n"
      "Astrarch Daily Event started.  1/3/2027 4:10:0.\r\n"
      "- AXGUARD.LCK: another program has held the data directory's guard for 10 minutes.\r\n"
      "-  No game was processed; run the daily event again later.\r\n\r\n"
      "Astrarch Daily Event started.  1/4/2027 4:10:0.\r\n"
      "- AXLEAGUE.CFG line 2: no such setting.\r\n"
      "-  No game is processed until the league file is put right.\r\n"
      "Astrarch Daily Event completed.  1/4/2027 4:10:0.\r\n"
      "Astrarch Daily Event started.  1/5/2027 4:10:0.\r\n"
      "1\r\n";
  const DailyLogReading r = ReadDailyLog(log);
  ASSERT_EQ(r.Runs.size(), 4u);
  EXPECT_EQ(r.Runs[0].Started, "1/2/2027 4:10:0.");
  EXPECT_EQ(r.Runs[0].ExitCode, 100);
  EXPECT_EQ(r.Runs[0].GameLines[1].size(), 2u);
  EXPECT_EQ(r.Runs[0].Problems, std::vector<std::string>{"- Bulletin x not written: access denied."});
  EXPECT_EQ(r.Runs[1].ExitCode, 33);
  EXPECT_TRUE(r.Runs[1].Completed.empty());
  EXPECT_EQ(r.Runs[2].ExitCode, 13);
  EXPECT_EQ(r.Runs[3].ExitCode, kExitUnknown);
  EXPECT_NE(RunOutcomeText(r.Runs[3]).find("stopped before its end"), std::string::npos);
  ASSERT_EQ(r.Maintenance.size(), 1u);
  EXPECT_EQ(r.Maintenance[0].Command, "remove Ada Lovelace");
  EXPECT_TRUE(r.Maintenance[0].Completed);
  EXPECT_EQ(ReadDailyLog(log, 2).Runs.size(), 2u);
}

TEST(Json, EveryStringEscaped) {
  Json j = Json::Object();
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  j.Set("all", Json::String(all)).Set("n", Json::Number(-5)).Set("list", Json::Array().Add(Json::Bool(true)).Add(Json::Null()));
  const std::string text = JsonText(j);
  EXPECT_TRUE(WellFormedJson(text)) << text;
  EXPECT_NE(text.find("\\u0000\\u0001"), std::string::npos);
  EXPECT_NE(text.find("!\\\"#"), std::string::npos);
  EXPECT_NE(text.find("[\\\\]"), std::string::npos);
  EXPECT_NE(text.find("\xC2\x80\xC2\x81"), std::string::npos);
  EXPECT_NE(text.find(",\"n\":-5,\"list\":[true,null]}"), std::string::npos);
}

}  // namespace
