// What callers and the sysop see on today's terminals: the door's screens
// checked on libvterm as it is and on tmux itself (the door started in a
// tmux pane of a server of its own, keys sent, the pane captured), from one
// table of walks. Each walk is a run of the door in one way of connecting
// it: a caller alone on a terminal; a caller on the standard streams with
// the sysop's console on the controlling terminal; a caller on a serial
// device (F-, a pseudo-terminal pair) with the sysop's console on the
// standard streams. Each step types keys on one side, waits for a text and
// checks where texts stand on either screen.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/game_test_support.h"
#include "records/game_records.h"
#include "testing/run_program.h"
#include "testing/screen_process.h"

using screen_test::ScreenProcess;
using screen_test::Terminal;
using screen_test::TestDirectory;
using axtest::WriteAll;

namespace {

// ---- The two terminals ---------------------------------------------------------

// Runs a program and returns what it wrote on its standard output; -1 in
// status when it could not run or failed.
std::string Run(const std::vector<std::string>& argv, int* status = nullptr) {
  axtest::Launch launch;
  launch.argv = argv;
  launch.newSession = false;
  launch.closeOthers = true;
  axtest::ProgramRun run = axtest::RunCollectingOutput(launch);
  if (status) *status = run.status < 1000 ? run.status : -1;
  return run.out;
}

std::string TextOf(const std::string& path) {
  std::vector<uint8_t> b = axtest::FileBytes(path);
  return std::string(b.begin(), b.end());
}

bool TmuxAvailable() {
  int status = -1;
  Run({"tmux", "-V"}, &status);
  return status == 0;
}

// A tmux server of its own (-L with a name no other test uses) with one
// 80 x 25 pane that runs a shell command and stays after it ends.
class TmuxPane {
 public:
  TmuxPane(const TestDirectory& d, const std::string& command) {
    static int counter = 0;
    server_ = "axtest" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    std::string conf = d.File("tmux.conf");
    axtest::WriteAllBytes(conf,
                               "set -g status off\nset -g remain-on-exit on\n"
                               "set -g default-size 80x25\nset -g escape-time 0\n");
    int status = -1;
    Run({"tmux", "-L", server_, "-f", conf, "new-session", "-d", "-x", "80", "-y", "25", "-c",
         d.path, command},
        &status);
    started_ = status == 0;
  }
  ~TmuxPane() { Run({"tmux", "-L", server_, "kill-server"}); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool Started() const { return started_; }
  // The process id of the command the pane's shell runs, -1 when none.
  pid_t Child() {
    std::string pid = Run({"tmux", "-L", server_, "display-message", "-p", "#{pane_pid}"});
    std::string children = TextOf("/proc/" + std::to_string(atoi(pid.c_str())) + "/task/" +
                                  std::to_string(atoi(pid.c_str())) + "/children");
    return children.empty() ? -1 : atoi(children.c_str());
  }
  // Types bytes as the terminal's keyboard sends them.
  void Keys(const std::string& bytes) {
    if (bytes.empty()) return;
    std::vector<std::string> argv = {"tmux", "-L", server_, "send-keys", "-H"};
    for (unsigned char c : bytes) {
      char hex[4];
      snprintf(hex, sizeof hex, "%02x", c);
      argv.push_back(hex);
    }
    Run(argv);
  }
  // The pane's 25 lines, each padded to 80 columns.
  std::vector<std::string> Capture() {
    std::string text = Run({"tmux", "-L", server_, "capture-pane", "-p"});
    std::vector<std::string> lines;
    size_t at = 0;
    while (lines.size() < 25) {
      size_t end = text.find('\n', at);
      std::string line = end == std::string::npos ? text.substr(std::min(at, text.size())) : text.substr(at, end - at);
      line.resize(80, ' ');
      lines.push_back(line);
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

 private:
  std::string server_;
  bool started_ = false;
};

// A screen the test reads: 25 lines of 80 characters.
using Screen = std::vector<std::string>;

Screen LinesOf(const Terminal& t) {
  Screen s;
  for (int y = 1; y <= 25; ++y) s.push_back(t.Line(y));
  return s;
}

bool Shows(const Screen& s, const std::string& text) {
  for (const auto& l : s)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

std::string DumpOf(const Screen& s) {
  std::string out = "\n";
  for (size_t y = 0; y < s.size(); ++y) out += std::to_string(y + 1) + "|" + s[y] + "|\n";
  return out;
}

// The minutes left that the status line (line 25) shows, -1 when none.
double StatusMinutes(const Screen& s) {
  size_t at = s[24].find("Time: ");
  return at == std::string::npos ? -1 : atof(s[24].c_str() + at + 6);
}

// ---- One run of the door, on either terminal --------------------------------------

enum class Side { Caller, Console };

// The door running with its caller's screen and (for the sysop walks) the
// sysop's console, read on libvterm or on tmux.
class Door {
 public:
  virtual ~Door() = default;
  virtual Screen Read(Side side) = 0;
  virtual void Type(Side side, const std::string& keys) = 0;
  virtual void Pump() {}
  // Hangs the caller up.
  virtual void HangUp() = 0;
  // Sends the door SIGTERM (as a BBS shutting a node down does).
  virtual void Terminate() = 0;
  // The exit code once the door has ended (-1 when it has not in time).
  virtual int Exit() = 0;
  // The terminal modes of the sysop's terminal after the end were put back
  // (tmux only: the shell in the pane reports them).
  virtual bool ModesRestored() { return true; }

  // Waits until text shows on that side, then a settling pause (the door
  // empties its input before each wait for a key).
  bool WaitFor(Side side, const std::function<bool(const Screen&)>& done, int ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done(Read(side)) && std::chrono::steady_clock::now() < end) {
      Pump();
      usleep(30000);
    }
    if (!done(Read(side))) return false;
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < settle) {
      Pump();
      usleep(30000);
    }
    return true;
  }
};

// Reads a descriptor into a libvterm terminal.
void Drain(int fd, Terminal& t) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    t.Feed(buf, static_cast<size_t>(n));
  }
}

enum class Way {
  CallerAlone,   // the caller's terminal runs the door (/C:1 on the standard streams)
  SysopConsole,  // the caller on the standard streams, the sysop on the controlling terminal
  SerialDevice,  // F-: the caller on a pseudo-terminal pair, the sysop on the standard streams
};

// The door on libvterm: ScreenProcess, and for F- the caller's end of the pair.
class VtDoor : public Door {
 public:
  VtDoor(const TestDirectory& d, Way way, const std::vector<std::string>& args) : way_(way) {
    std::vector<std::string> argv = {d.Program("axbbs")};
    argv.insert(argv.end(), args.begin(), args.end());
    ScreenProcess::Mode mode = way == Way::CallerAlone    ? ScreenProcess::kRemote
                               : way == Way::SysopConsole ? ScreenProcess::kRemoteWithConsole
                                                          : ScreenProcess::kLocal;
    if (way == Way::SerialDevice) {
      openpty(&master_, &slave_, nullptr, nullptr, nullptr);
      fcntl(master_, F_SETFD, FD_CLOEXEC);
      setenv("AXBBS_COM1", ttyname(slave_), 1);
    }
    p_.Start(d.path, argv, mode);
    unsetenv("AXBBS_COM1");
  }
  ~VtDoor() override {
    p_.Stop();
    for (int fd : {master_, slave_})
      if (fd >= 0) close(fd);
  }
  Screen Read(Side side) override {
    Pump();
    if (way_ == Way::SerialDevice) return LinesOf(side == Side::Caller ? caller_ : p_.screen);
    return LinesOf(side == Side::Caller ? p_.screen : p_.console);
  }
  void Type(Side side, const std::string& keys) override {
    if (way_ == Way::SerialDevice) {
      if (side == Side::Caller) WriteAll(master_, keys); else p_.Send(keys);
    } else {
      if (side == Side::Caller) p_.Send(keys); else p_.SendConsole(keys);
    }
  }
  void Pump() override {
    p_.Pump(0);
    if (master_ >= 0) Drain(master_, caller_);
    // The door has opened the device itself once it has written to it.
    if (slave_ >= 0 && !caller_.Raw().empty()) {
      close(slave_);
      slave_ = -1;
    }
  }
  void HangUp() override {
    if (way_ != Way::SerialDevice) {
      p_.CloseInput();
    } else if (master_ >= 0) {
      close(master_);
      master_ = -1;
    }
  }
  void Terminate() override {
    if (p_.Pid() > 0) kill(p_.Pid(), SIGTERM);
  }
  int Exit() override { return p_.WaitExit(); }

 private:
  Way way_;
  ScreenProcess p_;
  int master_ = -1, slave_ = -1;
  Terminal caller_{Terminal::kRows, Terminal::Charset::kEightBit};
};

// The door on tmux: the pane is the caller's terminal (CallerAlone) or the
// sysop's (the other two ways; the caller then on named pipes or on a
// pseudo-terminal pair, read on libvterm). The pane's shell first fills the
// screen, so that the door is seen to take the terminal over, and after the
// door reports its exit code and the terminal modes.
class TmuxDoor : public Door {
 public:
  TmuxDoor(const TestDirectory& d, Way way, const std::vector<std::string>& args)
      : d_(d), way_(way) {
    // The shell's earlier output, for the door to clear when the pane is the sysop's.
    std::string cmd = way == Way::CallerAlone ? "" : "seq 1001 1040; ";
    if (way == Way::SerialDevice) {
      openpty(&master_, &slave_, nullptr, nullptr, nullptr);
      fcntl(master_, F_SETFD, FD_CLOEXEC);
      fcntl(slave_, F_SETFD, FD_CLOEXEC);
      cmd += "AXBBS_COM1=" + std::string(ttyname(slave_)) + " ";
    }
    cmd += "./axbbs";
    for (const auto& a : args) cmd += " '" + a + "'";
    if (way == Way::SysopConsole) {
      mkfifo(d.File("in.fifo").c_str(), 0600);
      mkfifo(d.File("out.fifo").c_str(), 0600);
      // Read and write ends held by the test, so that neither open waits.
      in_ = open(d.File("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
      out_ = open(d.File("out.fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      cmd += " <in.fifo >out.fifo";
    }
    cmd += "; echo \"exit $?\" >exit.txt; stty -a >modes.txt; sleep 60";
    pane_ = std::make_unique<TmuxPane>(d, cmd);
  }
  ~TmuxDoor() override {
    for (int fd : {master_, slave_, in_, out_})
      if (fd >= 0) close(fd);
  }
  bool Started() const { return pane_->Started(); }
  Screen Read(Side side) override {
    Pump();
    if (side == Side::Console || way_ == Way::CallerAlone) return pane_->Capture();
    return LinesOf(caller_);
  }
  void Type(Side side, const std::string& keys) override {
    if (side == Side::Console || way_ == Way::CallerAlone) {
      pane_->Keys(keys);
    } else {
      WriteAll(way_ == Way::SerialDevice ? master_ : in_, keys);
    }
  }
  void Pump() override {
    int fd = way_ == Way::SerialDevice ? master_ : out_;
    if (fd >= 0) Drain(fd, caller_);
    if (slave_ >= 0 && !caller_.Raw().empty()) {
      close(slave_);
      slave_ = -1;
    }
  }
  void HangUp() override {
    int& fd = way_ == Way::SerialDevice ? master_ : in_;
    if (fd >= 0) close(fd);
    fd = -1;
  }
  void Terminate() override {
    pid_t pid = pane_->Child();
    if (pid > 0) kill(pid, SIGTERM);
  }
  int Exit() override {
    for (int i = 0; i < 500; ++i) {
      std::string text = TextOf(d_.File("exit.txt"));
      if (text.rfind("exit ", 0) == 0) return atoi(text.c_str() + 5);
      Pump();
      usleep(30000);
    }
    return -1;
  }
  bool ModesRestored() override {
    std::string modes = TextOf(d_.File("modes.txt"));
    for (int i = 0; i < 100 && modes.find("icanon") == std::string::npos; ++i) {
      usleep(30000);
      modes = TextOf(d_.File("modes.txt"));
    }
    return modes.find(" icanon") != std::string::npos && modes.find(" echo ") != std::string::npos &&
           modes.find("-icanon") == std::string::npos;
  }

 private:
  const TestDirectory& d_;
  Way way_;
  std::unique_ptr<TmuxPane> pane_;
  int master_ = -1, slave_ = -1, in_ = -1, out_ = -1;
  Terminal caller_{Terminal::kRows, Terminal::Charset::kEightBit};
};

// ---- The table ---------------------------------------------------------------------

// A text expected at a line and column of one side's screen.
struct At {
  Side side;
  int line, column;
  std::string text;
};

using StatusCheck = std::function<bool(const Screen& console, double before)>;

struct Step {
  Step(Side typist, std::string keys, Side waitSide, std::string waitFor, std::vector<At> checks,
       StatusCheck status = nullptr)
      : typist(typist), keys(std::move(keys)), waitSide(waitSide), waitFor(std::move(waitFor)),
        checks(std::move(checks)), status(std::move(status)) {}
  Side typist;
  std::string keys;  // typed on that side (sysop's keys as the terminal sends them)
  Side waitSide;
  std::string waitFor;  // text that shows when the step is done
  std::vector<At> checks;
  // A check of the status line (line 25 of the sysop's console), given the
  // minutes it showed before the step; empty for none.
  StatusCheck status;
};

struct Walk {
  const char* name;
  Way way;
  std::vector<std::string> args;
  std::vector<Step> steps;
  enum End { kByItself, kHangUp, kTerminate } end;  // after the last step
};

// A line with nothing on it (on tmux, the shell's lines are gone).
const std::string kBlank(80, ' ');

constexpr char kF2[] = "\x1b[12~", kF7[] = "\x1b[18~", kF8[] = "\x1b[19~";

bool MinuteMore(const Screen& s, double before) {
  double now = StatusMinutes(s);
  return now > before + 0.8 && now < before + 1.2;
}
bool MinuteLess(const Screen& s, double before) {
  double now = StatusMinutes(s);
  return now < before - 0.8 && now > before - 1.2;
}
StatusCheck EndsWith(const std::string& text) {
  return [text](const Screen& s, double) { return s[24].substr(79 - text.size(), text.size()) == text; };
}

// The sysop's keys at the main menu, as both console walks make them: each
// shows on the status line at once, with no key from the caller.
std::vector<Step> SysopKeySteps(const std::string& commInfo) {
  return {
      {Side::Console, kF8, Side::Console, "Player: Ann", {}, MinuteMore},
      {Side::Console, kF7, Side::Console, "Player: Ann", {}, MinuteLess},
      {Side::Console, kF2, Side::Console, commInfo, {}, EndsWith(commInfo)},
      {Side::Console, kF2, Side::Console, "Remote Video: ANSI", {}, EndsWith(" Remote Video: ANSI")},
      {Side::Console, kF2, Side::Console, "Time: ", {}, nullptr},
  };
}

std::vector<Walk> Walks() {
  const Side C = Side::Caller, S = Side::Console;
  // Ann plays in game 1 (in progress); Cy waits alone in open game 2.
  std::vector<Step> ann = {
      {C, "", C, "pick a display mode", {{C, 2, 1, "Before we get started, please pick a display mode:"}}},
      {C, "1", C, "Press almost any key to begin. ",
       {{C, 1, 1, "Astrarch version 1.05."}, {C, 3, 1, "Portico version 1.38."},
        {C, 24, 1, "Press almost any key to begin. "}}},
      {C, "x", C, "Your Selection : ", {{C, 1, 1, "Astrarch"}, {C, 3, 1, "Game(s) in progress     : 1"}}},
      {C, "s", C, "Your are already in a game.",
       {{C, 1, 1, "Your are already in a game.  You can only start a new game, if you are not"},
        {C, 2, 1, "involved in another game."}}},
      {C, "x", C, "Your Selection : ", {}},
      {C, "2", C, "There is currently one player in this game.",
       {{C, 1, 1, "There is currently one player in this game."}}},
      {C, "x", C, "Your Selection : ", {}},
      {C, "1", C, "] enter your move > ",
       {{C, 1, 1, "This is turn 7.  You have Zero ships in Zero fleets in deep space."},
        {C, 19, 1, "Fleet Admiral Ann [1] enter your move >"}}},
      {C, "qy", C, "Your Selection : ", {}},
      {C, "q", C, "Returning to the BBS.", {}},
  };
  // Dee, new: starts game 3, finds herself its only player and leaves it.
  std::vector<Step> dee = {
      {C, "1", C, "Press almost any key to begin. ", {}},
      {C, "x", C, "Your Selection : ", {}},
      {C, "s", C, "The game's number is 3.",
       {{C, 1, 1, "Your new game has been initialized.  As soon as 4 or more players have"},
        {C, 5, 1, "The game's number is 3."}}},
      {C, "x", C, "Your Selection : ", {}},
      {C, "3", C, "[L,R] ",
       {{C, 1, 1, "You are already in this game."}, {C, 2, 1, "You are the only player in this game"}}},
      {C, "l", C, "You have been removed from this game.", {}},
      {C, "x", C, "Your Selection : ", {}},
      {C, "q", C, "Returning to the BBS.", {}},
  };
  // Eve, new: joins Cy's game 2.
  std::vector<Step> eve = {
      {C, "1", C, "Press almost any key to begin. ", {}},
      {C, "x", C, "Your Selection : ", {}},
      {C, "2", C, "You are player number 2.",
       {{C, 1, 1, "Your have been added to this game.  You are player number 2."}}},
      {C, "x", C, "Your Selection : ", {}},
      {C, "q", C, "Returning to the BBS.", {}},
  };
  // The sysop's console with a caller on the standard streams: the view
  // owns the terminal from its first screen; the keys act at once.
  std::vector<Step> console = {
      {C, "", S, "pick a display mode",
       {{S, 2, 1, "Before we get started, please pick a display mode:"}, {S, 20, 1, kBlank}}},
      {C, "1", S, "Press almost any key to begin. ", {{S, 1, 1, "Astrarch version 1.05."}}},
      {C, "x", S, "Your Selection : ", {{S, 25, 1, "Player: Ann"}}},
  };
  for (const Step& s : SysopKeySteps(" Standard I/O")) console.push_back(s);
  console.push_back({C, "q", S, "Returning to the BBS.", {}});
  // The caller on a serial device: the standard streams are the sysop's
  // console, mirrored, with the status line, the sysop's keys and local keys.
  std::vector<Step> device = {
      {C, "", C, "pick a display mode",
       {{C, 2, 1, "Before we get started, please pick a display mode:"},
        {S, 2, 1, "Before we get started, please pick a display mode:"}, {S, 20, 1, kBlank}}},
      {S, "1", C, "Press almost any key to begin. ",  // the sysop picks for the caller
       {{C, 1, 1, "Astrarch version 1.05."}, {S, 1, 1, "Astrarch version 1.05."}}},
      {C, "x", S, "Your Selection : ", {{S, 25, 1, "Player: Ann"}}},
  };
  for (const Step& s : SysopKeySteps(" Internal Comm Active")) device.push_back(s);
  // The same, ended by SIGTERM at the display-mode menu: the door ends as
  // by F10, on both screens, and gives the terminal back.
  std::vector<Step> terminated = {device[0]};
  return {
      {"caller in game 1", Way::CallerAlone, {"/N:Ann", "/C:1"}, ann, Walk::kByItself},
      {"new caller starts and leaves", Way::CallerAlone, {"/N:Dee", "/C:1"}, dee, Walk::kByItself},
      {"new caller joins", Way::CallerAlone, {"/N:Eve", "/C:1"}, eve, Walk::kByItself},
      {"sysop's console, caller on the streams", Way::SysopConsole, {"/N:Ann", "/C:1", "/Z:30"},
       console, Walk::kByItself},
      {"sysop's console, caller on F-", Way::SerialDevice, {"F-", "/C:1", "/N:Ann", "/Z:30"}, device,
       Walk::kHangUp},
      {"sysop's console, caller on F-, SIGTERM", Way::SerialDevice, {"F-", "/C:1", "/N:Ann"},
       terminated, Walk::kTerminate},
  };
}

// Game 1 in progress with Ann and Bob; game 2 open with Cy alone.
void WriteGames(const TestDirectory& d) {
  GameSlot slots[8];
  slots[0].InProgress = true;
  slots[0].Players[1] = 1;
  slots[0].Players[2] = 2;
  slots[1].Open = true;
  slots[1].Players[1] = 3;
  gametest::PutMasterFile(d.path, slots);
  gametest::PutPlayerList(d.path, {gametest::Player("Ann", 1, 1, 1), gametest::Player("Bob", 2, 1, 2),
                                   gametest::Player("Cy", 3, 2, 1)});
  GameData g;
  g.Turn = 7;
  g.PlayerCount = 2;
  g.EmpiresLeft = 2;
  g.Empires[0].Name = "Null";
  g.Empires[1].Name = "Ann";
  g.Empires[2].Name = "Bob";
  for (int e = 1; e <= 2; ++e) g.Empires[e].Active = true;
  gametest::PlacePlanets(g);
  g.Planets[1].Owner = 1;
  g.Planets[2].Owner = 2;
  gametest::PutGameData(d.path, 1, g);
}

const char* SideName(Side s) { return s == Side::Caller ? "caller" : "console"; }

void Play(const Walk& walk, Door& door) {
  for (size_t i = 0; i < walk.steps.size(); ++i) {
    const Step& step = walk.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + " keys " + testing::PrintToString(step.keys));
    const double before = StatusMinutes(door.Read(Side::Console));
    door.Type(step.typist, step.keys);
    auto done = [&](const Screen& s) {
      if (!Shows(s, step.waitFor)) return false;
      return !step.status || step.status(door.Read(Side::Console), before);
    };
    // The status line must change at once: a second, with no key from the caller.
    ASSERT_TRUE(door.WaitFor(step.waitSide, done, step.status ? 1500 : 15000))
        << "waiting for " << step.waitFor << " on the " << SideName(step.waitSide)
        << (step.status ? " (status line)" : "") << DumpOf(door.Read(step.waitSide));
    for (const At& at : step.checks) {
      Screen s = door.Read(at.side);
      EXPECT_EQ(s[at.line - 1].substr(at.column - 1, at.text.size()), at.text)
          << SideName(at.side) << " line " << at.line << DumpOf(s);
    }
  }
  if (walk.end == Walk::kHangUp) door.HangUp();
  if (walk.end == Walk::kTerminate) door.Terminate();
  EXPECT_EQ(door.Exit(), 0);
  EXPECT_TRUE(door.ModesRestored());
  if (walk.end == Walk::kTerminate) {
    for (Side side : {Side::Caller, Side::Console})
      EXPECT_TRUE(Shows(door.Read(side), "The SysOp has terminated this program."))
          << SideName(side) << DumpOf(door.Read(side));
  }
}

TEST(TodaysTerminals, ScreensOnLibvtermAndOnTmux) {
  if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  const bool tmux = TmuxAvailable();
  for (const Walk& walk : Walks()) {
    for (bool onTmux : {false, true}) {
      if (onTmux && !tmux) continue;
      SCOPED_TRACE(std::string(walk.name) + (onTmux ? " on tmux" : " on libvterm"));
      TestDirectory d;
      WriteGames(d);
      std::unique_ptr<Door> door;
      if (onTmux) {
        auto t = std::make_unique<TmuxDoor>(d, walk.way, walk.args);
        ASSERT_TRUE(t->Started());
        door = std::move(t);
      } else {
        door = std::make_unique<VtDoor>(d, walk.way, walk.args);
      }
      Play(walk, *door);
      if (onTmux && walk.way != Way::CallerAlone) {
        // The door took the sysop's terminal over: none of the shell's
        // earlier lines was left between its screens.
        EXPECT_FALSE(Shows(door->Read(Side::Console), "1040")) << DumpOf(door->Read(Side::Console));
      }
    }
  }
  if (!tmux) GTEST_SKIP() << "tmux is not installed: checked on libvterm only";
}

}  // namespace
