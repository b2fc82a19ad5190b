// Several callers on several nodes and the nightly event in one data
// directory at once: real door processes, each driven as a caller over its
// standard input and output, start, join and leave games and launch fleets
// in loops while axdaily runs again and again beside them, now and then
// killed part-way, and now and then a door is killed in the middle of a
// change. After every night, and after every kill once the next program
// would have resolved what it left, the files must be whole and agree with
// each other: every player in exactly one place, record numbers unique,
// every launched fleet in the fleet file or reported as arrived, the fleet
// counts of the game data equal to the fleet file, each turn's section in
// the turn log once, and no fleet left in the file after its arrival.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/commit.h"
#include "records/data_guard.h"
#include "records/galaxy_geometry.h"
#include "records/game_records.h"
#include "records/record_format.h"
#include "testing/run_program.h"
#include "records/data_dir_test_support.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using axtest::FindFile;
using axtest::ReadAllBytes;

// True while the process waits for a key: every key sent has been taken
// from its input, and it sleeps in poll with a time-out (the door's key
// wait), as opposed to running, being about to run, writing, or sleeping
// between two tries of the data directory's guard.
bool WaitingForKey(pid_t pid, int input) {
  int unread = 0;
  if (ioctl(input, FIONREAD, &unread) != 0 || unread != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string statLine;
  std::getline(stat, statLine);
  size_t close = statLine.rfind(')');
  if (close == std::string::npos || close + 2 >= statLine.size() || statLine[close + 2] != 'S') return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fds, count, timeout;
  if (!(in >> number >> fds >> count >> timeout)) return false;
  return (number == "7" && timeout != "0x0") || number == "271";
}

// True when the fleet's arrival turn is already past or now: a fleet the
// night should have landed.
bool FleetRecordArrived(const GameData& g, const FleetRecord& f) {
  return f.From >= 1 && f.From <= 45 && f.To >= 1 && f.To <= 45 && f.Ships > 0 && FleetArrived(g, f, g.Turn);
}

// One node of the BBS: the door process of its current caller.
struct Node {
  int index = 0;
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string text;        // output since the last keys, escape sequences dropped
  size_t escape = 0;       // inside an escape sequence: its length so far
  bool quietSeen = false;  // was waiting for a key at the last look, no output since
  std::vector<std::string> names;
  size_t nextName = 0;
  int actionsLeft = 0;
  int game = 0;            // the game whose screens the caller is in
  int launchesLeft = 0;
  int empire = 0;          // the caller's empire in that game, 0 an observer
  bool launchPending = false;  // ships count sent, the answer not yet seen
  Clock::time_point lastKeys;
  Clock::time_point killAt{};  // when set: the door is killed then, in the middle of its change
};

struct Figures {
  int sessions = 0, lobbyActions = 0, gameVisits = 0, launches = 0, refusedLaunches = 0;
  int nights = 0, kills = 0, interruptedRuns = 0, doorKills = 0, resolvedJournals = 0;
  int doubledSections = 0, lateFleets = 0;
  std::set<std::string> callers;
};

class ConcurrencyStress : public DataDirTest {
 protected:
  ConcurrencyStress() : DataDirTest("stress") {}
  void SetUp() override {
    DataDirTest::SetUp();
    for (const char* prog : {"axbbs", "axdaily"}) {
      std::string from = std::string(AX_BINARY_DIR) + "/" + prog;
      ASSERT_TRUE(fs::exists(from)) << from;
      fs::create_symlink(from, dir_ + "/" + prog);
    }
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    for (Node& n : nodes_) StopNode(n);
    if (dailyPid_ > 0) {
      kill(dailyPid_, SIGKILL);
      waitpid(dailyPid_, nullptr, 0);
    }
    while (DataGuardHeld()) ReleaseDataGuard();
    DataDirTest::TearDown();
    if (HasFailure())
      tmp_.Keep();
    else
      fs::remove(dir_ + ".daily-err");
  }

  void Violation(const std::string& what) {
    ++violations_;
    if (violationTexts_.size() < 20) violationTexts_.push_back(what);
  }

  // --- the door processes -------------------------------------------------

  void StartNode(Node& n) {
    const std::string name = n.names[n.nextName++ % n.names.size()];
    axtest::Launch launch;
    launch.dir = dir_;
    launch.argv = {dir_ + "/axbbs", "/N:" + name, "/C:1"};
    launch.closeOthers = true;
    const axtest::PipedProgram door = axtest::StartOnPipes(launch);
    ASSERT_GE(door.toProgram, 0);
    const pid_t pid = door.pid;
    fcntl(door.fromProgram, F_SETFL, fcntl(door.fromProgram, F_GETFL) | O_NONBLOCK);
    n.pid = pid;
    n.in = door.toProgram;
    n.out = door.fromProgram;
    n.text.clear();
    n.escape = 0;
    n.quietSeen = false;
    n.game = 0;
    n.launchPending = false;
    n.killAt = Clock::time_point{};
    n.actionsLeft = 2 + static_cast<int>(rng_() % 5);
    n.lastKeys = Clock::now();
    figures_.callers.insert(name);
    ++figures_.sessions;
  }

  void StopNode(Node& n) {
    if (n.pid > 0) {
      kill(n.pid, SIGKILL);
      waitpid(n.pid, nullptr, 0);
    }
    if (n.in >= 0) close(n.in);
    if (n.out >= 0) close(n.out);
    n.pid = -1;
    n.in = n.out = -1;
  }

  // Reads what the node wrote; true when anything came.
  bool Pump(Node& n) {
    bool any = false;
    char buf[4096];
    for (;;) {
      ssize_t got = read(n.out, buf, sizeof buf);
      if (got <= 0) break;
      any = true;
      for (ssize_t i = 0; i < got; ++i) {
        char c = buf[i];
        if (n.escape > 0) {
          ++n.escape;
          if (n.escape > 2 && c >= 0x40 && c <= 0x7E) n.escape = 0;
          continue;
        }
        if (c == 0x1B) {
          n.escape = 1;
          continue;
        }
        n.text += c;
      }
    }
    return any;
  }

  // Sends keys that make the door change the files; one time in four the
  // door is killed a moment later, in the middle of the change or just
  // after it.
  void SendChange(Node& n, const std::string& keys) {
    Send(n, keys);
    if (Pick(4) == 0) n.killAt = Clock::now() + std::chrono::microseconds(Pick(3000));
  }

  void Send(Node& n, const std::string& keys) {
    n.text.clear();
    n.quietSeen = false;
    n.lastKeys = Clock::now();
    if (write(n.in, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      Violation("node " + std::to_string(n.index) + ": keys not delivered");
  }

  // The numbers listed after label on the main menu ("None" or " 1 3").
  static std::vector<int> MenuList(const std::string& text, const std::string& label) {
    std::vector<int> games;
    size_t at = text.rfind(label);
    if (at == std::string::npos) return games;
    size_t end = text.find('\r', at);
    std::istringstream line(text.substr(at + label.size(), end - at - label.size()));
    int g;
    while (line >> g) games.push_back(g);
    return games;
  }

  // The prompt the node now waits at: the latest of the known ones.
  static std::string LastPrompt(const std::string& text) {
    static const char* const kPrompts[] = {
        "pick a display mode", "Press almost any key to begin.", "Your Selection : ",
        "Would you like to L)eave this game or R)eturn", "ress almost any key",
        "enter your move > ", "World to launch fleet from : ", "World to send fleet to : ",
        "Number of ships to send in fleet : ", "Do you really want to quit? [Y/N]",
        "Do you really want surrender? [Y/N]"};
    std::string best;
    size_t bestAt = 0;
    for (const char* p : kPrompts) {
      size_t at = text.rfind(p);
      if (at != std::string::npos && (best.empty() || at > bestAt)) {
        best = p;
        bestAt = at;
      }
    }
    return best;
  }

  int Pick(int k) { return static_cast<int>(rng_() % static_cast<unsigned>(k)); }

  // Answers the prompt the node waits at as its caller would.
  void Act(Node& n) {
    const std::string& t = n.text;
    const std::string prompt = LastPrompt(t);
    if (n.launchPending && prompt != "Number of ships to send in fleet : ") {
      n.launchPending = false;
      if (prompt == "enter your move > " && t.find("Cancelled") == std::string::npos) {
        ++launched_[n.game];
        ++figures_.launches;
      } else {
        ++figures_.refusedLaunches;
      }
    }
    if (prompt == "pick a display mode") return Send(n, "1");
    if (prompt == "Press almost any key to begin.") return Send(n, "x");
    if (prompt == "ress almost any key") return Send(n, "x");
    if (prompt == "Would you like to L)eave this game or R)eturn") {
      ++figures_.lobbyActions;
      return SendChange(n, Pick(5) == 0 ? "L" : "R");
    }
    if (prompt == "Do you really want to quit? [Y/N]") return Send(n, "Y");
    if (prompt == "Do you really want surrender? [Y/N]") return Send(n, "N");
    if (prompt == "World to launch fleet from : ") {
      // The home planet of empire e is planet e; now and then another.
      int from = Pick(4) == 0 ? 1 + Pick(45) : n.empire;
      return Send(n, std::to_string(from) + "\r");
    }
    if (prompt == "World to send fleet to : ") return Send(n, std::to_string(1 + Pick(45)) + "\r");
    if (prompt == "Number of ships to send in fleet : ") {
      n.launchPending = true;
      return SendChange(n, std::to_string(1 + Pick(3)) + "\r");
    }
    if (prompt == "enter your move > ") {
      size_t close = t.rfind("] enter your move > ");
      size_t open = t.rfind('[', close);
      n.empire = open == std::string::npos ? 0 : std::atoi(t.c_str() + open + 1);
      if (n.empire != 0 && n.launchesLeft > 0) {
        --n.launchesLeft;
        return Send(n, "S");
      }
      return Send(n, "Q");
    }
    if (prompt == "Your Selection : ") {
      n.game = 0;
      if (n.actionsLeft-- <= 0) return Send(n, "Q");
      const std::vector<int> open = MenuList(t, "Game(s) needing players :");
      const std::vector<int> running = MenuList(t, "Game(s) in progress     :");
      size_t involvedAt = t.rfind("Game involved in        : ");
      int involved = involvedAt == std::string::npos ? 0 : std::atoi(t.c_str() + involvedAt + 26);
      auto listed = [](const std::vector<int>& v, int g) {
        return std::find(v.begin(), v.end(), g) != v.end();
      };
      if (involved != 0 && listed(running, involved)) {
        n.game = involved;
        n.launchesLeft = 1 + Pick(3);
        ++figures_.gameVisits;
        return Send(n, std::to_string(involved));
      }
      if (involved != 0 && listed(open, involved) && Pick(3) == 0) return Send(n, std::to_string(involved));
      if (involved == 0 && !open.empty() && Pick(4) != 0) {
        ++figures_.lobbyActions;
        return SendChange(n, std::to_string(open[Pick(static_cast<int>(open.size()))]));
      }
      if (involved == 0 && t.find("tart New Game") != std::string::npos) {
        ++figures_.lobbyActions;
        return SendChange(n, "S");
      }
      if (!running.empty() && Pick(3) == 0) {
        n.game = running[Pick(static_cast<int>(running.size()))];
        n.launchesLeft = 0;
        ++figures_.gameVisits;
        return Send(n, std::to_string(n.game));
      }
      return Send(n, "Q");
    }
    // A screen this caller does not know: look again later, and give up on
    // the node when it stays there.
    if (Clock::now() - n.lastKeys > std::chrono::seconds(20)) {
      Violation("node " + std::to_string(n.index) + " stuck at: " + t.substr(t.size() > 300 ? t.size() - 300 : 0));
      StopNode(n);
    }
  }

  void ServeNode(Node& n) {
    if (n.pid <= 0) return;
    if (n.killAt != Clock::time_point{} && Clock::now() >= n.killAt) {
      n.killAt = Clock::time_point{};
      // A launch whose answer had not come may or may not have been made.
      if (n.launchPending) ++uncertain_[n.game];
      StopNode(n);
      ++figures_.doorKills;
      CheckDirectory(true);
      return;
    }
    bool output = Pump(n);
    int status = 0;
    if (waitpid(n.pid, &status, WNOHANG) == n.pid) {
      Pump(n);
      n.pid = -1;
      close(n.in);
      close(n.out);
      n.in = n.out = -1;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Violation("node " + std::to_string(n.index) + " ended with status " + std::to_string(status) +
                  " after: " + n.text.substr(n.text.size() > 300 ? n.text.size() - 300 : 0));
      return;
    }
    if (output) {
      n.quietSeen = false;
      return;
    }
    // Two looks in a row at a key wait with no output between them: all it
    // drew before the wait has been read.
    if (!WaitingForKey(n.pid, n.in)) {
      n.quietSeen = false;
      return;
    }
    if (!n.quietSeen) {
      n.quietSeen = true;
      return;
    }
    Act(n);
  }

  // --- the nightly event --------------------------------------------------

  void StartDaily() {
    axtest::Launch launch;
    launch.dir = dir_;
    launch.argv = {dir_ + "/axdaily", "E"};
    // The seed drawn from a copy of the generator, so that the nights'
    // seeds do not shift the test's own draws.
    std::mt19937 childRng = rng_;
    launch.env = {"AXSEED=" + std::to_string(childRng() % 1000000)};
    // What a failed run says goes into the violation's text.
    launch.err = open((dir_ + ".daily-err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    launch.newSession = false;
    pid_t pid = axtest::StartProgram(launch);
    if (launch.err >= 0) close(launch.err);
    dailyPid_ = pid;
    dailyStart_ = Clock::now();
    // About one run in three is killed part-way, at a moment drawn over the
    // length a whole run has been taking.
    const int span = static_cast<int>(nightMicros_ * 1.2) + 1;
    killAfter_ = Pick(3) == 0 ? std::chrono::microseconds(Pick(span)) : std::chrono::microseconds(-1);
  }

  void ServeDaily() {
    if (dailyPid_ <= 0) {
      if (Clock::now() >= nextNight_) StartDaily();
      return;
    }
    int status = 0;
    if (waitpid(dailyPid_, &status, WNOHANG) == dailyPid_) {
      dailyPid_ = -1;
      nextNight_ = Clock::now() + std::chrono::milliseconds(60 + Pick(140));
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        ++figures_.interruptedRuns;
        CheckDirectory(true);
      } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        ++figures_.nights;
        const double took =
            std::chrono::duration<double, std::micro>(Clock::now() - dailyStart_).count();
        nightMicros_ = figures_.nights == 1 ? took : 0.8 * nightMicros_ + 0.2 * took;
        CheckDirectory(false);
      } else {
        std::ifstream err(dir_ + ".daily-err");
        std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        Violation("daily event ended with status " + std::to_string(status) + ": " + said);
      }
      return;
    }
    if (killAfter_.count() >= 0 && Clock::now() - dailyStart_ >= killAfter_) {
      kill(dailyPid_, SIGKILL);
      ++figures_.kills;
      killAfter_ = std::chrono::microseconds(-1);
    }
  }

  // --- the invariants -----------------------------------------------------

  std::string TurnLogPath(int game) const {
    return FindFile(dir_, std::string("AXGAME") + char('0' + game) + ".LOG");
  }

  // The sections of a turn log: the byte offset of each "---" header line,
  // its turn, and the fleet arrivals reported in it ("has reinforced" and
  // "is attacking" lines).
  struct Section {
    size_t at;
    int turn;
    int arrivals;
  };
  static std::vector<Section> Sections(const std::string& log, size_t from = 0) {
    std::vector<Section> sections;
    size_t pos = from;
    while (pos < log.size()) {
      size_t end = log.find('\n', pos);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("---", 0) == 0) {
        sections.push_back({pos, std::atoi(line.c_str() + 3), 0});
      } else if (!sections.empty() && (line == "nl1 has reinforced" || line == "nl0 is attacking")) {
        ++sections.back().arrivals;
      }
      pos = end + 1;
    }
    return sections;
  }

  // Arrivals reported in game n's turn log up to `turn`; every turn's
  // section must be there once.
  int ReportedArrivals(int game, int turn, const std::string& tag) {
    const std::string log = TurnLogPath(game);
    if (log.empty()) return 0;
    std::map<int, int> sectionsOfTurn;
    int total = 0;
    for (const Section& sec : Sections(ReadAllBytes(log))) {
      if (++sectionsOfTurn[sec.turn] == 2) {
        ++figures_.doubledSections;
        Violation(tag + "turn " + std::to_string(sec.turn) + "'s section written twice");
      }
      if (sec.turn <= turn) total += sec.arrivals;
    }
    return total;
  }

  // Checks every file of the directory under the guard, so that no door is
  // half-way through a change, once a change a killed program left
  // unfinished has been resolved as the next program would.
  void CheckDirectory(bool afterKill) {
    TakeDataGuard();
    std::string unfinished;
    if (ResolveJournal(unfinished) != JournalOutcome::kNone) ++figures_.resolvedJournals;
    for (Node& n : nodes_)
      if (n.pid > 0) Pump(n);
    const std::string tag = afterKill ? "after a kill: " : "after night " + std::to_string(figures_.nights) + ": ";

    GameSlot slots[8];
    std::string master = FindFile(dir_, "AXGAMES.DAT");
    std::string masterBytes = master.empty() ? std::string(kMasterFileSize, '\0') : ReadAllBytes(master);
    if (masterBytes.size() != kMasterFileSize) {
      Violation(tag + "master file of " + std::to_string(masterBytes.size()) + " bytes");
      ReleaseDataGuard();
      return;
    }
    DecodeSlots(reinterpret_cast<const uint8_t*>(masterBytes.data()), slots);

    std::vector<PlayerRecord> players;
    std::string list = FindFile(dir_, "AXPLAYER.LST");
    if (!list.empty()) {
      std::string all = ReadAllBytes(list);
      if (all.size() % kPlayerRecordSize != 0) Violation(tag + "player list torn");
      std::set<std::string> names;
      for (size_t at = 0; at + kPlayerRecordSize <= all.size(); at += kPlayerRecordSize) {
        PlayerRecord p;
        DecodePlayer(reinterpret_cast<const uint8_t*>(all.data()) + at, p);
        if (p.RecordNumber != players.size() + 1)
          Violation(tag + "record " + std::to_string(players.size() + 1) + " numbered " + std::to_string(p.RecordNumber));
        if (!names.insert(p.Name).second) Violation(tag + "caller " + p.Name + " listed twice");
        players.push_back(p);
      }
    }
    auto record = [&](uint16_t r) -> const PlayerRecord* {
      return r >= 1 && r <= players.size() ? &players[r - 1] : nullptr;
    };

    for (int s = 1; s <= 8; ++s) {
      const GameSlot& slot = slots[s - 1];
      const std::string game = tag + "game " + std::to_string(s) + ": ";
      std::set<uint16_t> seen;
      for (int i = 1; i <= 10; ++i) {
        if (slot.Players[i] != 0 && !seen.insert(slot.Players[i]).second)
          Violation(game + "player " + std::to_string(slot.Players[i]) + " doubled");
      }
      if (slot.Open) {
        int k = CountPlayers(slot);
        for (int i = 1; i <= 10; ++i) {
          if ((slot.Players[i] != 0) != (i <= k)) Violation(game + "gap in the players list");
          if (i > k || slot.Players[i] == 0) continue;
          const PlayerRecord* p = record(slot.Players[i]);
          if (!p) Violation(game + "entry " + std::to_string(i) + " names no record");
          else if (p->Game != s || p->PlayerNumber != i)
            Violation(game + "entry " + std::to_string(i) + " is " + p->Name + ", whose record says game " +
                      std::to_string(p->Game) + " player " + std::to_string(p->PlayerNumber));
        }
        if (k > 9 || slot.Full != (k == 9)) Violation(game + "Full flag with " + std::to_string(k) + " players");
        if (slot.Ready && k < 4) Violation(game + "Ready with " + std::to_string(k) + " players");
      }
      for (const PlayerRecord& p : players) {
        if (p.Game != s) continue;
        if (slot.Open && (p.PlayerNumber < 1 || p.PlayerNumber > 10 || slot.Players[p.PlayerNumber] != p.RecordNumber))
          Violation(game + p.Name + " lost from the players list");
      }
      if (!slot.InProgress) {
        if (SlotFree(slot)) {
          launched_[s] = 0;
          uncertain_[s] = 0;
        }
        continue;
      }

      std::string data = ReadAllBytes(FindFile(dir_, std::string("AXGAME") + char('0' + s) + ".DAT"));
      if (data.size() != kGameDataSize) {
        Violation(game + "game data of " + std::to_string(data.size()) + " bytes");
        continue;
      }
      GameData g;
      DecodeGameData(reinterpret_cast<const uint8_t*>(data.data()), g);
      for (const PlayerRecord& p : players) {
        if (p.Game == s && (p.PlayerNumber < 1 || p.PlayerNumber > 10 ||
                            g.Empires[p.PlayerNumber].PlayerRecordNumber != p.RecordNumber))
          Violation(game + p.Name + " is not the admiral of empire " + std::to_string(p.PlayerNumber));
      }
      std::string fleetPath = FindFile(dir_, std::string("AXGAME") + char('0' + s) + ".FLT");
      std::string fleets = fleetPath.empty() ? "" : ReadAllBytes(fleetPath);
      if (fleets.size() % kFleetRecordSize != 0) Violation(game + "fleet file torn");
      const int records = static_cast<int>(fleets.size() / kFleetRecordSize);
      int count[11] = {};
      int64_t ships[11] = {};
      for (int r = 0; r < records; ++r) {
        FleetRecord f;
        DecodeFleet(reinterpret_cast<const uint8_t*>(fleets.data()) + r * kFleetRecordSize, f);
        if (f.Empire <= 10) {
          ++count[f.Empire];
          ships[f.Empire] += f.Ships;
        }
        if (f.LaunchTurn > g.Turn) Violation(game + "fleet launched after the game's turn");
        if (FleetRecordArrived(g, f)) {
          ++figures_.lateFleets;
          Violation(game + "a fleet still in the file after its arrival turn (it lands late)");
        }
      }
      if (g.FleetCount != records)
        Violation(game + "FleetCount " + std::to_string(g.FleetCount) + ", fleet file " + std::to_string(records));
      for (int e = 1; e <= g.PlayerCount && e <= 10; ++e) {
        const EmpireRecord& empire = g.Empires[e];
        if (!empire.Active) continue;
        if (empire.FleetsInSpace != count[e] || empire.ShipsInSpace != ships[e])
          Violation(game + "empire " + std::to_string(e) + " counts " + std::to_string(empire.FleetsInSpace) + " fleets of " +
                    std::to_string(empire.ShipsInSpace) + " ships, the file " + std::to_string(count[e]) + " of " +
                    std::to_string(ships[e]));
      }
      // Launches the callers saw confirmed, and those whose answer is still
      // on its way, against the fleets in the file and the arrivals.
      int pending = 0;
      for (const Node& n : nodes_)
        if (n.pid > 0 && n.launchPending && n.game == s) ++pending;
      const int accounted = records + ReportedArrivals(s, g.Turn, game);
      if (accounted < launched_[s] || accounted > launched_[s] + pending + uncertain_[s])
        Violation(game + std::to_string(launched_[s]) + " fleets launched (" + std::to_string(pending) +
                  " unconfirmed, " + std::to_string(uncertain_[s]) + " by killed doors), " +
                  std::to_string(accounted) + " accounted for");
    }

    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(dir_))
      if (strncasecmp(e.path().filename().c_str(), "FLEETS", 6) == 0) ++temporaries;
    if (temporaries != 0) Violation(tag + std::to_string(temporaries) + " fleet file(s) left under a temporary name");
    ReleaseDataGuard();
  }

  std::vector<Node> nodes_;
  std::mt19937 rng_{20261220};
  pid_t dailyPid_ = -1;
  Clock::time_point dailyStart_, nextNight_;
  std::chrono::microseconds killAfter_{-1};
  double nightMicros_ = 5000;  // how long a whole run has been taking
  std::map<int, int> launched_;
  std::map<int, int> uncertain_;  // launches of killed doors, made or not
  Figures figures_;
  int violations_ = 0;
  std::vector<std::string> violationTexts_;
};

TEST_F(ConcurrencyStress, CallersOnSeveralNodesAndTheNightlyEventKeepTheFilesWhole) {
  constexpr int kNodes = 4, kCallersPerNode = 3;
  const auto budget = std::chrono::seconds(20);
  nodes_.resize(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    nodes_[i].index = i + 1;
    for (int c = 0; c < kCallersPerNode; ++c)
      nodes_[i].names.push_back("Node" + std::to_string(i + 1) + "_Caller" + std::to_string(c + 1));
  }
  const auto start = Clock::now();
  nextNight_ = start + std::chrono::milliseconds(300);
  while (true) {
    const bool open = Clock::now() - start < budget;
    bool anyNode = false;
    for (Node& n : nodes_) {
      if (n.pid <= 0 && open) StartNode(n);
      if (n.pid <= 0) continue;
      anyNode = true;
      if (!open) n.actionsLeft = 0;  // time is up: each caller quits at the menu
      ServeNode(n);
    }
    if (open || dailyPid_ > 0) ServeDaily();
    if (!open && !anyNode && dailyPid_ <= 0) break;
    if (Clock::now() - start > budget + std::chrono::seconds(30)) {
      Violation("callers did not finish in time");
      break;
    }
    std::vector<pollfd> fds;
    for (Node& n : nodes_)
      if (n.pid > 0) fds.push_back({n.out, POLLIN, 0});
    poll(fds.data(), fds.size(), 2);
  }
  // One last night with every door gone, then the whole check, launches
  // now all confirmed.
  StartDaily();
  killAfter_ = std::chrono::microseconds(-1);
  int status = 0;
  waitpid(dailyPid_, &status, 0);
  dailyPid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ++figures_.nights;
  CheckDirectory(false);

  std::ostringstream report;
  report << figures_.callers.size() << " callers on " << kNodes << " nodes, " << figures_.sessions
         << " sessions, " << figures_.lobbyActions << " lobby actions, " << figures_.gameVisits
         << " game visits, " << figures_.launches << " fleets launched (" << figures_.refusedLaunches
         << " launches refused), " << figures_.nights << " nights, " << figures_.kills << " kills ("
         << figures_.interruptedRuns << " runs stopped part-way), " << figures_.doorKills << " doors killed, "
         << figures_.resolvedJournals << " unfinished changes resolved, " << figures_.doubledSections
         << " doubled turn sections, " << figures_.lateFleets << " late fleets, " << violations_ << " violations";
  std::printf("%s\n", report.str().c_str());
  RecordProperty("figures", report.str());
  for (const std::string& v : violationTexts_) ADD_FAILURE() << v;
  EXPECT_EQ(violations_, 0);
  EXPECT_GT(figures_.nights, 5);
  EXPECT_GT(figures_.launches, 0);
}

}  // namespace
