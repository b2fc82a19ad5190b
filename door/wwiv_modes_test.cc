// The door under WWIV's three TCP exec modes and its Unix-socket mode, each
// driven by a launcher in this test that does what WWIV is described to do
// (WWIV itself is not run here): it writes DOOR32.SYS with comm type 2, the
// caller's time in SECONDS on line 9 and, in mode "none" and STDIO, the
// caller's socket number on line 2, and starts the door with the sysop's
// guide's recipe:
//   none       the raw, already negotiated telnet socket on line 2:
//              /T:%I /Z:%T (AXBBS_TELNET=1)
//   STDIO      a pseudo-terminal on the standard streams, SIGHUP on hang-up,
//              the socket still named on line 2: /C:1 /T:%I /Z:%T
//   SOCK_PORT  WWIV listens on a loopback port: /T:%I /Z:%T CONNECT:%Z
//   SOCK_UNIX  WWIV listens on a Unix socket path: /T:%I /Z:%T CONNECT:%Z
// Each caller reaches the game, asks for the time left (under 8 minutes of
// a 10-minute session: "less than 7" seconds in; not 89 as /T alone gives), quits, and the door
// returns with 0; the BBS's hang-up ends the door at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/screen_process.h"

using screen_test::TestDirectory;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int IAC = 255, WILL = 251, DO = 253, DONT = 254, WONT = 252;

// The caller's end of the line: the screen it shows; a telnet client's
// answers (DO for ECHO and SGA, refusals else) when telnet is on.
class Caller {
 public:
  Caller(int fd, bool telnet) : fd_(fd), telnet_(telnet) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }
  screen_test::Terminal screen{screen_test::Terminal::kRows, screen_test::Terminal::Charset::kEightBit};
  std::string raw;  // every byte that arrived

  void Send(const std::string& s) { axtest::WriteAll(fd_, s); }
  bool WaitFor(const std::string& text, int ms = screen_test::kDefaultWaitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!screen.Contains(text) && Clock::now() < end) Pump(30);
    if (!screen.Contains(text)) return false;
    const auto settle = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < settle) Pump(30);
    return true;
  }
  void Pump(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return;
    raw.append(buf, static_cast<size_t>(n));
    std::string shown, answers;
    for (ssize_t i = 0; i < n; ++i) {
      const uint8_t b = static_cast<uint8_t>(buf[i]);
      if (!telnet_ || (state_ == 0 && b != IAC)) {
        shown += static_cast<char>(b);
      } else if (state_ == 0) {
        state_ = 1;
      } else if (state_ == 1) {
        if (b == IAC) shown += static_cast<char>(b);
        verb_ = b;
        state_ = (b >= WILL && b <= DONT) ? 2 : 0;
      } else {
        state_ = 0;
        if (verb_ == WILL) answers += {static_cast<char>(IAC), static_cast<char>(b == 1 || b == 3 ? DO : DONT), static_cast<char>(b)};
        if (verb_ == DO) answers += {static_cast<char>(IAC), static_cast<char>(WONT), static_cast<char>(b)};
      }
    }
    if (!shown.empty()) screen.Feed(shown.data(), shown.size());
    if (!answers.empty()) Send(answers);
  }

 private:
  int fd_;
  bool telnet_;
  int state_ = 0;
  uint8_t verb_ = 0;
};

// A data directory with a game in progress for Ada Lovelace (the demo's
// callers, two nights run).
void GameInProgress(const TestDirectory& d) {
  axtest::Launch setup;
  setup.dir = d.path;
  setup.argv = {AX_BINARY_DIR "/tools/axdemo", "setup"};
  ASSERT_EQ(axtest::RunProgram(setup, 60000), 0);
  for (int night = 0; night < 2; ++night) ASSERT_EQ(d.RunQuietly({d.Program("axdaily"), "E"}), 0);
}

// DOOR32.SYS as WWIV writes it: comm type 2, the handle, the alias, the
// time left in seconds (600: 10 minutes) on line 9, ANSI.
std::string WwivDoor32(const TestDirectory& d, const std::string& handle) {
  const std::string node = d.File("temp1");
  mkdir(node.c_str(), 0755);
  const std::string path = node + "/DOOR32.SYS";
  axtest::WriteAllBytes(path, "2\r\n" + handle + "\r\n38400\r\nWWIV 5.9\r\n1\r\nAda Lovelace\r\nAda Lovelace\r\n10\r\n600\r\n1\r\n1\r\n");
  return path;
}

// The caller's walk: display mode, title, the main menu, game 1, the time
// left (T), out of the game, out of the door.
void PlayAndQuit(Caller& c, pid_t pid, const char* minutes) {
  ASSERT_TRUE(c.WaitFor("pick a display mode")) << c.screen.Dump();
  c.Send("1");
  ASSERT_TRUE(c.WaitFor("Press almost any key to begin. ")) << c.screen.Dump();
  c.Send("\r");
  ASSERT_TRUE(c.WaitFor("Your Selection : ")) << c.screen.Dump();
  c.Send("1");
  ASSERT_TRUE(c.WaitFor("enter your move >")) << c.screen.Dump();
  c.Send("T");
  EXPECT_TRUE(c.WaitFor(std::string("You have less than ") + minutes + " minutes remaining.")) << c.screen.Dump();
  ASSERT_TRUE(c.WaitFor("Press almost any key to continue.")) << c.screen.Dump();
  c.Send("x");
  ASSERT_TRUE(c.WaitFor("enter your move >")) << c.screen.Dump();
  c.Send("Q");
  ASSERT_TRUE(c.WaitFor("Do you really want to quit? [Y/N]")) << c.screen.Dump();
  c.Send("Y");
  ASSERT_TRUE(c.WaitFor("Your Selection : ")) << c.screen.Dump();
  c.Send("q");
  ASSERT_TRUE(c.WaitFor("Returning to the BBS.")) << c.screen.Dump();
  EXPECT_EQ(axtest::WaitExit(pid, screen_test::kDefaultWaitMs), 0);
}

pid_t StartDoor(const TestDirectory& d, const std::vector<std::string>& argv, int in, int out,
                std::vector<std::pair<int, int>> keep, std::vector<std::string> env = {}) {
  axtest::Launch launch;
  launch.dir = d.File("temp1");
  launch.argv = argv;
  launch.in = in;
  launch.out = out;
  launch.err = out;
  launch.fds = std::move(keep);
  launch.env = std::move(env);
  launch.closeOthers = true;
  return axtest::StartProgram(launch);
}

// A connected pair of loopback TCP sockets: the caller's telnet client and
// the BBS's end (fds[0], fds[1]).
bool TcpPair(int fds[2]) {
  const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return false;
  fds[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fds[0], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  fds[1] = accept4(l, nullptr, nullptr, 0);  // handed to the door: not closed on exec
  close(l);
  return fds[1] >= 0;
}

TEST(WwivExecModes, NoneTheRawTelnetSocketOnLine2) {
  if (!screen_test::ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  // The time: %T (minutes) in /Z; /T alone takes line 9's 600 as minutes.
  struct Case {
    bool z;
    const char* minutes;
  };
  for (const Case& c : {Case{true, "7"}, Case{false, "89"}}) {
    SCOPED_TRACE(c.z ? "/T:%I /Z:%T" : "/T:%I");
    TestDirectory d;
    GameInProgress(d);
    int fds[2];
    ASSERT_TRUE(TcpPair(fds));
    const std::string door32 = WwivDoor32(d, std::to_string(fds[1]));
    std::vector<std::string> argv = {d.Program("axbbs"), "/T:" + door32};
    if (c.z) argv.push_back("/Z:10");
    const pid_t pid = StartDoor(d, argv, -1, -1, {{fds[1], fds[1]}}, {"AXBBS_TELNET=1"});
    ASSERT_GT(pid, 0);
    Caller caller(fds[0], true);
    PlayAndQuit(caller, pid, c.minutes);
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(WwivExecModes, StdioAPtyWithSighupOnHangUp) {
  if (!screen_test::ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  TestDirectory d;
  GameInProgress(d);
  int fds[2];
  ASSERT_TRUE(TcpPair(fds));  // WWIV still names the caller's socket on line 2
  const std::string door32 = WwivDoor32(d, std::to_string(fds[1]));
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  const pid_t pid = StartDoor(d, {d.Program("axbbs"), "/C:1", "/T:" + door32, "/Z:10"}, slave, slave, {{fds[1], fds[1]}});
  ASSERT_GT(pid, 0);
  close(slave);
  Caller caller(master, false);
  Caller socket(fds[0], false);
  PlayAndQuit(caller, pid, "7");
  socket.Pump(100);
  EXPECT_EQ(socket.raw, "");  // nothing went to the socket: no screen twice

  // The hang-up: WWIV closes the pty and sends SIGHUP; the door ends at once with 0.
  int m2 = -1, s2 = -1;
  ASSERT_EQ(openpty(&m2, &s2, nullptr, nullptr, nullptr), 0);
  fcntl(m2, F_SETFD, FD_CLOEXEC);
  const pid_t again = StartDoor(d, {d.Program("axbbs"), "/C:1", "/T:" + door32, "/Z:10"}, s2, s2, {{fds[1], fds[1]}});
  close(s2);
  Caller second(m2, false);
  ASSERT_TRUE(second.WaitFor("pick a display mode")) << second.screen.Dump();
  const auto t0 = Clock::now();
  close(m2);
  kill(again, SIGHUP);
  EXPECT_EQ(axtest::WaitExit(again, 5000), 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));
  close(fds[0]);
  close(fds[1]);
}

TEST(WwivExecModes, SockPortAndSockUnixConnectBack) {
  if (!screen_test::ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  for (const bool unixSocket : {false, true}) {
    SCOPED_TRACE(unixSocket ? "SOCK_UNIX" : "SOCK_PORT");
    TestDirectory d;
    GameInProgress(d);
    const std::string door32 = WwivDoor32(d, "-1");
    int listener = -1;
    std::string where;
    if (unixSocket) {
      listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      where = d.File("door.sock");
      snprintf(a.sun_path, sizeof a.sun_path, "%s", where.c_str());
      ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    } else {
      listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
      where = std::to_string(ntohs(a.sin_port));
    }
    ASSERT_EQ(listen(listener, 1), 0);
    const pid_t pid = StartDoor(d, {d.Program("axbbs"), "/T:" + door32, "/Z:10", "CONNECT:" + where}, -1, -1, {});
    ASSERT_GT(pid, 0);
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, screen_test::kDefaultWaitMs), 1);
    const int line = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(line, 0);
    Caller caller(line, false);
    PlayAndQuit(caller, pid, "7");
    close(line);

    // The caller hangs up: WWIV closes the connection, the door ends with 0.
    const pid_t again = StartDoor(d, {d.Program("axbbs"), "/T:" + door32, "/Z:10", "CONNECT:" + where}, -1, -1, {});
    ASSERT_EQ(poll(&p, 1, screen_test::kDefaultWaitMs), 1);
    const int second = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    Caller c2(second, false);
    ASSERT_TRUE(c2.WaitFor("pick a display mode")) << c2.screen.Dump();
    close(second);
    EXPECT_EQ(axtest::WaitExit(again, 5000), 0);
    close(listener);
  }
}

// Nothing listening at a Unix socket path: the fatal error names the path.
TEST(WwivExecModes, SockUnixWithNothingListeningNamesThePath) {
  TestDirectory d;
  const std::string door32 = WwivDoor32(d, "-1");
  const std::string path = d.File("nobody.sock");
  axtest::Launch launch;
  launch.dir = d.path;
  launch.argv = {d.Program("axbbs"), "/T:" + door32, "CONNECT:" + path};
  EXPECT_EQ(axtest::RunProgram(launch, 30000), 255);
  const std::string log = axtest::ReadAllBytes(d.File("PTCERR.LOG"));
  EXPECT_NE(log.find("ERROR 33"), std::string::npos) << log;
  EXPECT_NE(log.find("Unable to connect to the Unix socket " + path + "."), std::string::npos) << log;
  // /L with the connect-back line names it.
  launch.argv = {d.Program("axbbs"), "/L", "/N:Ann", "CONNECT:" + path};
  EXPECT_EQ(axtest::RunProgram(launch, 30000), 255);
  EXPECT_NE(axtest::ReadAllBytes(d.File("PTCERR.LOG")).find("/L can not be used with the connect-back line CONNECT:" + path + "."),
            std::string::npos);
}

}  // namespace
