// The sysop's guide's recipes (docs/sysop-guide.md) for hooking the door into a BBS, each run as the
// recipe says with the real axbbs in a temporary data directory: a caller
// on the standard input and output, a socket handed over in DOOR32.SYS with
// a telnet client at the other end, a DOS-style drop file in a node
// directory, a serial device (a pseudo-terminal standing in for a virtual
// modem), local play, and the nightly event. Each caller reaches the main
// menu, quits, and is then on the player list under the name the BBS gave.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/screen_process.h"

using screen_test::ScreenProcess;
using screen_test::Terminal;
using screen_test::TestDirectory;

namespace {

constexpr char kMenuPrompt[] = "Your Selection : ";
constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int ECHO_ = 1, SGA = 3, TTYPE = 24;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// True when the player list holds a record with this name.
bool OnPlayerList(const TestDirectory& d, const std::string& name) {
  std::vector<uint8_t> all = d.Bytes("AXPLAYER.LST");
  std::string text(all.begin(), all.end());
  return text.find(static_cast<char>(name.size()) + name) != std::string::npos;
}

// A node directory of the BBS with one drop file in it.
std::string NodeWithDropFile(const TestDirectory& d, const std::string& file,
                             const std::vector<std::string>& lines) {
  std::string node = d.File("node1");
  mkdir(node.c_str(), 0755);
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  axtest::WriteAllBytes(node + "/" + file, text);
  return node;
}

// DOOR.SYS as most BBS packages write it (the 52-line layout the door reads
// with /S): port on line 1, name on line 10, minutes on line 19, screen
// length on line 21.
std::vector<std::string> DoorSys(const std::string& port, const std::string& name) {
  std::vector<std::string> l(52, "");
  l[0] = port;
  l[1] = "38400";
  l[9] = name;
  l[10] = "Springfield";
  l[18] = "45";
  l[20] = "24";
  return l;
}

// DOOR32.SYS: comm type, handle, speed, BBS, record, real name, alias,
// security, minutes, emulation, node.
std::vector<std::string> Door32Sys(const std::string& type, const std::string& handle,
                                   const std::string& real, const std::string& alias) {
  return {type, handle, "38400", "Test BBS 1.0", "1", real, alias, "100", "60", "1", "1"};
}

// The usual walk of a caller on ScreenProcess: display mode, title, menu, quit.
::testing::AssertionResult WalkToMenuAndQuit(ScreenProcess& p) {
  if (!p.SendAfter("pick a display mode", "1"))
    return ::testing::AssertionFailure() << "no display-mode menu" << p.screen.Dump();
  if (!p.SendAfter("Press almost any key to begin. ", "x"))
    return ::testing::AssertionFailure() << "no title" << p.screen.Dump();
  if (!p.SendAfter(kMenuPrompt, "q")) return ::testing::AssertionFailure() << "no menu" << p.screen.Dump();
  if (!p.WaitForText("Returning to the BBS.")) return ::testing::AssertionFailure() << p.screen.Dump();
  int rc = p.WaitExit();
  if (rc != 0) return ::testing::AssertionFailure() << "exit code " << rc;
  return ::testing::AssertionSuccess();
}

// The caller's end of a line the test holds itself (a socket, a pty master):
// what arrives is shown on a terminal; with telnet the client answers the
// door's negotiation as a telnet client does (DO ECHO and SGA, refusing
// everything else) and takes the commands out of what it shows.
class CallerEnd {
 public:
  CallerEnd(int fd, bool telnet) : fd_(fd), telnet_(telnet) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  Terminal screen{Terminal::kRows, Terminal::Charset::kEightBit};
  std::vector<std::string> negotiations;  // what the door sent, as "WILL 1"

  void Send(const std::string& bytes) { axtest::WriteAll(fd_, bytes); }

  bool Saw(const std::string& negotiation) const {
    for (const auto& n : negotiations)
      if (n == negotiation) return true;
    return false;
  }

  // Waits for text on the screen, then a settling pause (see ScreenProcess).
  bool WaitFor(const std::string& text, int ms = screen_test::kDefaultWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!screen.Contains(text) && std::chrono::steady_clock::now() < end) Pump(30);
    if (!screen.Contains(text)) return false;
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < settle) Pump(30);
    return true;
  }

  void Pump(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return;
    if (!telnet_) {
      screen.Feed(buf, static_cast<size_t>(n));
      return;
    }
    std::string shown, answers;
    for (ssize_t i = 0; i < n; ++i) Decode(static_cast<uint8_t>(buf[i]), shown, answers);
    if (!shown.empty()) screen.Feed(shown.data(), shown.size());
    if (!answers.empty()) Send(answers);
  }

 private:
  void Decode(uint8_t b, std::string& shown, std::string& answers) {
    if (state_ == 0) {
      if (b == IAC)
        state_ = 1;
      else
        shown += static_cast<char>(b);
    } else if (state_ == 1) {
      if (b == IAC) {
        shown += static_cast<char>(b);
        state_ = 0;
      } else if (b >= WILL && b <= DONT) {
        verb_ = b;
        state_ = 2;
      } else {
        state_ = 0;
      }
    } else {
      state_ = 0;
      const char* name = verb_ == WILL ? "WILL" : verb_ == WONT ? "WONT" : verb_ == DO ? "DO" : "DONT";
      negotiations.push_back(std::string(name) + " " + std::to_string(b));
      if (verb_ == WILL && !answered_[b]) {
        answered_[b] = true;
        answers += Bytes({IAC, (b == ECHO_ || b == SGA) ? DO : DONT, b});
      } else if (verb_ == DO && !answered_[b]) {
        answered_[b] = true;
        answers += Bytes({IAC, WONT, b});
      }
    }
  }
  int fd_;
  bool telnet_;
  int state_ = 0;
  uint8_t verb_ = 0;
  bool answered_[256] = {};
};

// Starts axbbs as a BBS that hands over an open descriptor does: the
// descriptor `keep` stays open in the door, the standard input is empty,
// the standard output and error go to a file. Returns the process id.
pid_t StartKeeping(const TestDirectory& d, const std::vector<std::string>& argv, int keep) {
  axtest::Launch launch;
  launch.dir = d.path;
  launch.argv = argv;
  launch.out = open(d.File("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  launch.err = launch.out;
  if (keep >= 0) launch.fds = {{keep, keep}};
  launch.closeOthers = true;
  pid_t pid = axtest::StartProgram(launch);
  close(launch.out);
  return pid;
}

int WaitForExit(pid_t pid, int ms = screen_test::kDefaultWaitMs) { return axtest::WaitExit(pid, ms); }

// Recipe: a stdio door. The BBS runs the door with the caller on its
// standard input and output; /C:1 comes first, so the drop file's port line
// is not read and the caller stays on the stream even when the BBS writes a
// local port (COM0:, comm type 0) for a network caller.
TEST(BbsRecipes, StdioDoorWithTheDropFileAfterC1) {
  if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  struct Case {
    std::string file, directive;
    std::vector<std::string> lines;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"DOOR.SYS", "/S:", DoorSys("COM0:", "Bea Stdio"), "Bea Stdio"},
      {"DOOR32.SYS", "/T:", Door32Sys("0", "0", "Bea Real", "Bea Alias"), "Bea Alias"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TestDirectory d;
    std::string node = NodeWithDropFile(d, c.file, c.lines);
    ScreenProcess p;
    ASSERT_TRUE(p.Start(d.path, {d.Program("axbbs"), "/C:1", c.directive + node},
                        ScreenProcess::kRemote));
    ASSERT_TRUE(p.WaitForText("pick a display mode")) << p.screen.Dump();
    EXPECT_FALSE(p.screen.Contains("Direct Video"));  // offered in a local session only
    ASSERT_TRUE(WalkToMenuAndQuit(p));
    EXPECT_TRUE(OnPlayerList(d, c.name));

    // The other order: the drop file's local port wins and the session is
    // a local one (no carrier watch, no idle time-out).
    TestDirectory d2;
    node = NodeWithDropFile(d2, c.file, c.lines);
    ScreenProcess q;
    ASSERT_TRUE(q.Start(d2.path, {d2.Program("axbbs"), c.directive + node, "/C:1"},
                        ScreenProcess::kRemote));
    ASSERT_TRUE(q.WaitForText("pick a display mode")) << q.screen.Dump();
    EXPECT_TRUE(q.screen.Contains("Direct Video")) << q.screen.Dump();
  }
}

// Recipe: a DOOR32.SYS socket door. The BBS leaves the caller's socket open
// across the start of the door and writes its number on line 2; the door
// speaks telnet on it (asked for, or once the client negotiates) and gives
// the connection back when it ends.
TEST(BbsRecipes, Door32SocketDoorWithATelnetClient) {
  if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  // Telnet asked for (AXBBS_TELNET=1); the plain default, where the
  // client's first negotiation turns telnet on; and the plain default with
  // a BBS that relays the caller itself (Synchronet), which takes the
  // telnet commands out and sends no negotiation.
  enum Way { kAsked, kTelnetClient, kRelay };
  for (Way way : {kAsked, kTelnetClient, kRelay}) {
    const bool asked = way == kAsked;
    SCOPED_TRACE(way == kAsked ? "AXBBS_TELNET=1" : way == kTelnetClient ? "telnet client" : "relay");
    if (asked) setenv("AXBBS_TELNET", "1", 1);
    TestDirectory d;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    fcntl(sv[0], F_SETFD, FD_CLOEXEC);  // the client's end
    std::string node = NodeWithDropFile(d, "DOOR32.SYS",
                                        Door32Sys("2", std::to_string(sv[1]), "Ann Real", "Ann"));
    pid_t pid = StartKeeping(d, {d.Program("axbbs"), "/T:" + node}, sv[1]);
    unsetenv("AXBBS_TELNET");
    ASSERT_GT(pid, 0);
    CallerEnd caller(sv[0], true);
    if (way != kRelay) caller.Send(Bytes({IAC, WILL, TTYPE}));  // the client offers its terminal type
    ASSERT_TRUE(caller.WaitFor("pick a display mode")) << caller.screen.Dump();
    if (way != kRelay) {
      EXPECT_TRUE(caller.Saw("WILL 1"));   // the door echoes
      EXPECT_TRUE(caller.Saw("WILL 3"));   // and suppresses go-ahead
      EXPECT_TRUE(caller.Saw("DONT 24"));  // and wants no terminal type
    }
    // A 0xFF typed (IAC IAC from a telnet client, one byte from the relay)
    // is no choice; then ANSI colour.
    caller.Send((way == kRelay ? Bytes({IAC}) : Bytes({IAC, IAC})) + "1");
    ASSERT_TRUE(caller.WaitFor("Press almost any key to begin. ")) << caller.screen.Dump();
    EXPECT_EQ(caller.screen.AttributeOf("Astrarch"), 0x0E);
    caller.Send(std::string("\r\0", 2));  // Enter as a telnet client sends it
    ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.screen.Dump();
    caller.Send("q");
    ASSERT_TRUE(caller.WaitFor("Returning to the BBS.")) << caller.screen.Dump();
    EXPECT_EQ(WaitForExit(pid), 0);
    EXPECT_TRUE(OnPlayerList(d, "Ann"));
    EXPECT_EQ(caller.negotiations.size(), way == kRelay ? 0u : 3u);  // nothing more was negotiated
    // The connection is the BBS's again.
    ASSERT_EQ(write(sv[1], "BBS prompt", 10), 10);
    ASSERT_TRUE(caller.WaitFor("BBS prompt"));
    close(sv[0]);
    close(sv[1]);
  }
}

// Recipe: the connect-back line, as a BBS that relays the caller itself
// opens it (ENiGMA's socket mode): it listens on a loopback port, writes
// comm type 2 and handle -1 in DOOR32.SYS, passes the port on the command
// line and relays the first connection made to it as plain bytes. The
// caller plays through it, then hangs up; the door ends with 0.
TEST(BbsRecipes, ConnectBackLine) {
  if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  TestDirectory d;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string port = std::to_string(ntohs(a.sin_port));
  std::string node = NodeWithDropFile(d, "DOOR32.SYS", Door32Sys("2", "-1", "Cy Real", "Cy"));
  pid_t pid = StartKeeping(d, {d.Program("axbbs"), "/T:" + node, "CONNECT:" + port}, -1);
  ASSERT_GT(pid, 0);
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, screen_test::kDefaultWaitMs), 1);
  int line = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(line, 0);
  close(listener);
  CallerEnd caller(line, false);
  ASSERT_TRUE(caller.WaitFor("pick a display mode")) << caller.screen.Dump();
  caller.Send("1");
  ASSERT_TRUE(caller.WaitFor("Press almost any key to begin. ")) << caller.screen.Dump();
  caller.Send("\r\n");
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.screen.Dump();
  EXPECT_TRUE(OnPlayerList(d, "Cy"));
  // Plain bytes: no negotiation went to the caller.
  EXPECT_EQ(caller.screen.Raw().find('\xff'), std::string::npos);
  close(line);  // the caller hangs up
  EXPECT_EQ(WaitForExit(pid), 0);
}

// Recipe: a DOS-style drop file in the node directory, here DORINFO1.DEF
// (/R1): its port line (COM1) makes the caller remote, on the standard
// input and output.
TEST(BbsRecipes, DosDropFileInANodeDirectory) {
  if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  TestDirectory d;
  std::string node = NodeWithDropFile(
      d, "DORINFO1.DEF",
      {"TEST BBS", "SYS", "OP", "COM1", "38400 BAUD,N,8,1", "0", "CARL", "DOS", "SPRINGFIELD", "1",
       "30", "50"});
  ScreenProcess p;
  ASSERT_TRUE(p.Start(d.path, {d.Program("axbbs"), "/R1:" + node}, ScreenProcess::kRemote));
  ASSERT_TRUE(WalkToMenuAndQuit(p));
  EXPECT_TRUE(OnPlayerList(d, "CARL DOS"));
}

// Recipe: a serial device, or the pseudo-terminal of a virtual modem: F-
// selects the door's own serial driver, AXBBS_COM1 names the device of COM1.
TEST(BbsRecipes, SerialDeviceOrVirtualModemPty) {
  if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  TestDirectory d;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string device = ttyname(slave);
  std::string node = NodeWithDropFile(d, "DOOR.SYS", DoorSys("COM1:", "Dee Modem"));
  setenv("AXBBS_COM1", device.c_str(), 1);
  ScreenProcess p;
  bool started = p.Start(d.path, {d.Program("axbbs"), "F-", "/S:" + node}, ScreenProcess::kRemote);
  unsetenv("AXBBS_COM1");
  ASSERT_TRUE(started);
  CallerEnd caller(master, false);
  ASSERT_TRUE(caller.WaitFor("pick a display mode")) << caller.screen.Dump();
  close(slave);  // the door has the device open itself now
  caller.Send("1");
  ASSERT_TRUE(caller.WaitFor("Press almost any key to begin. ")) << caller.screen.Dump();
  caller.Send("x");
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.screen.Dump();
  caller.Send("q");
  ASSERT_TRUE(caller.WaitFor("Returning to the BBS.")) << caller.screen.Dump();
  EXPECT_EQ(p.WaitExit(), 0);
  EXPECT_TRUE(OnPlayerList(d, "Dee Modem"));
  EXPECT_EQ(p.screen.Raw().find("pick a display mode"), std::string::npos);  // not on stdout
  close(master);
}

// Recipe: local play at the sysop's terminal.
TEST(BbsRecipes, LocalPlay) {
  if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  TestDirectory d;
  ScreenProcess p;
  ASSERT_TRUE(p.Start(d.path, {"./axbbs", "/N:Sysop_Sam"}, ScreenProcess::kLocal));  // in the data directory
  ASSERT_TRUE(WalkToMenuAndQuit(p));
  EXPECT_TRUE(OnPlayerList(d, "Sysop Sam"));
}

// Recipe: the nightly event from the BBS's event or cron, as the sysop's guide's
// command line has it.
TEST(BbsRecipes, NightlyEventFromCron) {
  TestDirectory d;
  int rc = d.RunQuietly({"/bin/sh", "-c", "cd '" + d.path + "' && ./axdaily E"});
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(d.Exists("AXDAILY.LOG"));
}

}  // namespace
