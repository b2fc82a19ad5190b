// DOOR32.SYS, the socket line and its telnet layer: the reader through the
// command-line parse, the telnet filter on its own, the socket back-end
// through the line's operations on socket pairs and TCP connections, and
// the door program handed a socket by number as a BBS does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <pty.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/drop_files.h"
#include "kit/kit_probe_test_support.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/serial.h"
#include "kit/session_test_support.h"
#include "kit/socket_line.h"
#include "testing/fatal_catcher.h"
#include "testing/temp_dir.h"

using namespace session_test;

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

const int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;
const int ECHO_ = 1, SGA = 3, TTYPE = 24, NAWS = 31, BINARY = 0;

// The eleven lines of a DOOR32.SYS.
std::string Door32(const std::string& type, const std::string& handle, const std::string& real,
                   const std::string& alias, const std::string& time,
                   const std::string& emulation = "1", const std::string& node = "1") {
  std::vector<std::string> lines = {type, handle, "38400", "Some BBS 1.0", "17", real, alias,
                                    "100", time, emulation, node};
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

class Door32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    ResetStartUp();
    Kit.output.RemoteDisplay = DisplayMode::Ansi;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sock_), 0);
    ASSERT_EQ(pipe(pipe_), 0);
  }
  void TearDown() override {
    ResetStartUp();
    Kit.output.RemoteDisplay = DisplayMode::Ansi;
    for (int fd : {sock_[0], sock_[1], pipe_[0], pipe_[1]}) close(fd);
    ASSERT_TRUE(tmp_.Remove());
  }
  void Write(const std::string& content, const std::string& name = "Door32.Sys") {
    std::ofstream f(dir_ + "/" + name, std::ios::binary | std::ios::trunc);
    f << content;
  }
  int Parse(const std::vector<std::string>& params) {
    return fatal_.Catch([&] { ParseDirectives(params); });
  }
  std::string T() const { return "/T:" + dir_; }

  axtest::TempDir tmp_{"door32"};
  std::string dir_;
  int sock_[2] = {-1, -1};
  int pipe_[2] = {-1, -1};
  axtest::FatalCatcher fatal_;
};

TEST_F(Door32Test, TheLineByCommTypeAndHandle) {
  const std::string sock = std::to_string(sock_[0]);
  const std::string pipe = std::to_string(pipe_[0]);
  struct Case {
    std::string type, handle;
    bool local;
    int handedFd;  // -2: the socket, -3: the pipe
    bool socket;
  };
  const std::vector<Case> cases = {
      {"0", "0", true, -1, false},       // local, whatever line 2 says (unless a socket)
      {"2", "-1", false, -1, false},     // telnet without a socket: standard I/O
      {"2", "999", false, -1, false},    // not an open descriptor: standard I/O
      {"2", pipe, false, -1, false},     // open, but not a socket: standard I/O
      {"2", "", false, -1, false},       // no handle at all
      {"2", sock, false, -2, true},      // the socket is the line
      {" 2 ", sock, false, -2, true},    // spaces around the numbers
      {"0", sock, false, -2, true},      // a socket on line 2 whatever line 1 says
      {"1", sock, false, -2, true},
      {"1", pipe, false, -3, false},     // serial with an open descriptor: the device
      {"1", "999", false, -1, false},    // serial without one: as without a drop file
      {"7", "-1", false, -1, false},     // an unknown type counts as a network line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type [" + c.type + "] handle [" + c.handle + "]");
    if (c.handle == "0" && IsStreamSocket(0)) continue;  // the test's own input is a socket
    ResetStartUp();
    Write(Door32(c.type, c.handle, "Real Name", "Alias", "60"));
    ASSERT_EQ(Parse({T()}), 0) << fatal_.text;
    EXPECT_EQ(Kit.session.LocalMode, c.local);
    EXPECT_EQ(Kit.session.LocalEcho, !c.local);
    int expected = c.handedFd == -2 ? sock_[0] : c.handedFd == -3 ? pipe_[0] : c.handedFd;
    EXPECT_EQ(Kit.session.StartUp.handedFd, expected);
    EXPECT_EQ(Kit.session.StartUp.handedSocket, c.socket);
  }
}

TEST_F(Door32Test, NameTimeEmulationAndNode) {
  struct Case {
    std::string real, alias, time, emulation;
    std::string name;
    int minutes;
    DisplayMode display;  // RemoteDisplay after the parse (ANSI before it)
  };
  const std::vector<Case> cases = {
      {"Real Name", "Alias", "60", "1", "Alias", 58, DisplayMode::Ansi},
      {"Real Name", "", "60", "0", "Real Name", 58, DisplayMode::Ascii},
      {"Real Name", "   ", "60", "2", "Real Name", 58, DisplayMode::Avatar},  // an alias of spaces is empty
      {"R", "A", "5", "3", "A", 8, DisplayMode::Ansi},  // RIP: ANSI
      {"R", "A", "200", "4", "A", 90, DisplayMode::Ansi},
      {"R", "A", "1440", "9", "A", 90, DisplayMode::Ansi},  // a day in minutes; unknown mode kept
      {"R", "A", "1800", "x", "A", 28, DisplayMode::Ansi},  // above a day: seconds (30 minutes)
      {"R", "A", " 30.7 ", "", "A", 28, DisplayMode::Ansi},
      {"R", std::string(45, 'n'), "60", "1", std::string(39, 'n'), 58, DisplayMode::Ansi},
      {"R", "Tab\tName", "60", "1", "Tab Name", 58, DisplayMode::Ansi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias + " / " + c.time);
    ResetStartUp();
    Kit.output.RemoteDisplay = DisplayMode::Ansi;
    Write(Door32("2", "-1", c.real, c.alias, c.time, c.emulation, "3"));
    ASSERT_EQ(Parse({T()}), 0) << fatal_.text;
    EXPECT_TRUE(Kit.session.UserNameKnown);
    EXPECT_EQ(Kit.session.UserName, c.name);
    EXPECT_TRUE(Kit.session.TimeLimited);
    EXPECT_EQ(Kit.session.TimeLeft, c.minutes);
    EXPECT_EQ(Kit.output.RemoteDisplay, c.display);
    EXPECT_EQ(Kit.session.StartUp.node, 3);
  }
}

TEST_F(Door32Test, LiberalLayouts) {
  // LF line ends, a twelfth empty line, a file name in capitals, no node.
  std::string text = "2\n-1\n0\nBBS\n1\nAnn Real\nAnn\n10\n45\n1\n\n\n";
  Write(text, "DOOR32.SYS");
  ASSERT_EQ(Parse({T()}), 0) << fatal_.text;
  EXPECT_EQ(Kit.session.UserName, "Ann");
  EXPECT_EQ(Kit.session.TimeLeft, 43);
  EXPECT_EQ(Kit.session.StartUp.node, 0);
  EXPECT_FALSE(Kit.session.LocalMode);

  // A file that ends after the time line: the rest reads as empty lines.
  ResetStartUp();
  std::remove((dir_ + "/DOOR32.SYS").c_str());
  Write("0\n0\n0\nBBS\n1\nBob\n\n10\n20\n");
  ASSERT_EQ(Parse({"/t:" + dir_}), 0) << fatal_.text;
  EXPECT_EQ(Kit.session.UserName, "Bob");
  EXPECT_TRUE(Kit.session.LocalMode);
}

TEST_F(Door32Test, ErrorsAsForTheOtherDropFiles) {
  Write(Door32("2", "-1", "R", "A", "60"));
  ASSERT_EQ(mkdir((dir_ + "/empty").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> params;
    int code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{T(), "/S:" + dir_}, 7, ""},
      {{"/9", T()}, 7, ""},
      {{T(), T()}, 7, ""},
      {{"/T:" + dir_ + "/none"}, 9, dir_ + "/none/"},
      {{"/T:" + dir_ + "/empty"}, 4, dir_ + "/empty/Door32.Sys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params[0]);
    ResetStartUp();
    EXPECT_EQ(Parse(c.params), c.code);
    EXPECT_EQ(fatal_.text, c.text);
  }
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"abc", "2"}, {"", "2"}, {"60", "x"}, {"60", ""}, {"sixty", "0"}};
  for (const auto& [time, type] : bad) {
    SCOPED_TRACE(time + " / " + type);
    ResetStartUp();
    Write(Door32(type, "-1", "R", "A", time));
    EXPECT_EQ(Parse({T()}), 5);
    EXPECT_EQ(fatal_.text, dir_ + "/Door32.Sys");
  }
}

TEST_F(Door32Test, PortDirectivesKeepTheirPrecedence) {
  const std::string sock = std::to_string(sock_[0]);
  // Before the file: the line is not taken from it.
  Write(Door32("0", sock, "R", "A", "60"));
  ASSERT_EQ(Parse({"/C:1", T()}), 0);
  EXPECT_FALSE(Kit.session.LocalMode);
  EXPECT_EQ(Kit.session.StartUp.handedFd, -1);
  ResetStartUp();
  ASSERT_EQ(Parse({"/L", T()}), 0);
  EXPECT_TRUE(Kit.session.LocalMode);
  EXPECT_EQ(Kit.session.StartUp.handedFd, -1);
  ResetStartUp();
  ASSERT_EQ(Parse({"/I:4:03F8", T()}), 0);
  EXPECT_EQ(Kit.session.StartUp.handedFd, -1);

  // After it: /C names the port in place of the socket; after a file that
  // says local it is ignored.
  ResetStartUp();
  Write(Door32("2", sock, "R", "A", "60"));
  ASSERT_EQ(Parse({T(), "/C:2"}), 0);
  EXPECT_FALSE(Kit.session.LocalMode);
  EXPECT_EQ(Kit.session.PortNumber, 1);
  EXPECT_EQ(Kit.session.StartUp.handedFd, -1);
  ResetStartUp();
  Write(Door32("0", "-1", "R", "A", "60"));
  ASSERT_EQ(Parse({T(), "/C:2"}), 0);
  EXPECT_TRUE(Kit.session.LocalMode);
  ResetStartUp();
  Write(Door32("2", sock, "R", "A", "60"));
  EXPECT_EQ(Parse({T(), "/L"}), 0);
  EXPECT_TRUE(Kit.session.LocalMode);

  // /N before keeps its name, /Z limits the time in either order.
  ResetStartUp();
  ASSERT_EQ(Parse({"/N:Given_Name", "/Z:30", T()}), 0);
  EXPECT_EQ(Kit.session.UserName, "Given Name");
  EXPECT_EQ(Kit.session.TimeLeft, 28);
  ResetStartUp();
  ASSERT_EQ(Parse({T(), "/Z:30"}), 0);
  EXPECT_EQ(Kit.session.UserName, "A");
  EXPECT_EQ(Kit.session.TimeLeft, 28);
}

TEST_F(Door32Test, FullPathOfTheFileAndTheConnectBackLine) {
  const std::string sock = std::to_string(sock_[0]);
  Write(Door32("2", "-1", "R", "Alias", "60"));
  // /T with the file's own path, in any case of its name, as with its directory.
  for (const std::string& t : {"/T:" + dir_ + "/door32.sys", "/T:" + dir_ + "/DOOR32.SYS", "/T" + dir_}) {
    SCOPED_TRACE(t);
    ResetStartUp();
    ASSERT_EQ(Parse({"/C:1", t}), 0);
    EXPECT_EQ(Kit.session.UserName, "Alias");
  }
  ResetStartUp();
  EXPECT_EQ(Parse({"/T:" + dir_ + "/nothere/DOOR32.SYS"}), kErrBadPath);
  EXPECT_EQ(fatal_.text, dir_ + "/nothere/");

  // CONNECT:port: the connect-back line, whatever the drop file says of the
  // line and in either order; the directives keep their meaning.
  struct Case {
    std::string type, handle;
    std::vector<std::string> params;
    int code;
    int port;
  };
  const std::vector<Case> cases = {
      {"2", "-1", {"CONNECT:2323", "@T"}, 0, 2323},
      {"0", "-1", {"@T", "connect:1"}, 0, 1},           // a file that says local
      {"2", sock, {"@T", "Connect:65535"}, 0, 65535},   // a socket on line 2: not taken
      {"2", "-1", {"CONNECT:0", "@T"}, kErrBadArgument, 0},
      {"2", "-1", {"CONNECT:65536"}, kErrBadArgument, 0},
      {"2", "-1", {"CONNECT:23a"}, kErrBadArgument, 0},
      {"2", "-1", {"CONNECT:"}, kErrBadArgument, 0},
      {"2", "-1", {"CONNECT"}, kErrBadArgument, 0},
      {"2", "-1", {"CONNECT:23", "CONNECT:24"}, kErrDuplicate, 0},
      {"2", "-1", {"/L", "CONNECT:23"}, kErrLocalWithPort, 0},
      {"2", "-1", {"CONNECT:23", "/L"}, kErrLocalWithPort, 0},
      // A Unix socket's path (WWIV's SOCK_UNIX): absolute, short enough, no control character.
      {"2", "-1", {"CONNECT:/run/bbs/node1.sock", "@T"}, 0, 0},
      {"2", "-1", {"CONNECT:/" + std::string(107, 'x')}, kErrBadArgument, 0},
      {"2", "-1", {"CONNECT:/run/a\x1b.sock"}, kErrBadArgument, 0},
      {"2", "-1", {"CONNECT:/run/a.sock", "CONNECT:24"}, kErrDuplicate, 0},
      {"2", "-1", {"/L", "CONNECT:/run/a.sock"}, kErrLocalWithPort, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> params;
    for (const auto& p : c.params) params.push_back(p == "@T" ? T() : p);
    SCOPED_TRACE(testing::PrintToString(params));
    ResetStartUp();
    Write(Door32(c.type, c.handle, "R", "A", "60"));
    ASSERT_EQ(Parse(params), c.code);
    if (c.code != 0) continue;
    EXPECT_FALSE(Kit.session.LocalMode);
    EXPECT_TRUE(Kit.session.LocalEcho);
    EXPECT_EQ(Kit.session.StartUp.connectPort, c.port);
    EXPECT_EQ(Kit.session.StartUp.connectPath, c.port == 0 ? "/run/bbs/node1.sock" : "");
    EXPECT_EQ(Kit.session.StartUp.handedFd, -1);
  }
}

// ---- The telnet layer ----------------------------------------------------------

struct Filtered {
  std::string data, replies;
};

Filtered Filter(TelnetState& s, const std::string& in, bool bytewise) {
  Filtered f;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
  if (bytewise) {
    for (size_t i = 0; i < in.size(); ++i) TelnetInput(s, p + i, 1, f.data, f.replies);
  } else {
    TelnetInput(s, p, in.size(), f.data, f.replies);
  }
  return f;
}

TEST(Telnet, InputFilterAndAnswers) {
  struct Case {
    const char* what;
    bool offered;  // our offer (WILL ECHO, WILL SGA) was sent first
    std::string in, data, replies;
  };
  const std::vector<Case> cases = {
      {"plain text", true, "abc", "abc", ""},
      {"IAC IAC is one 0xFF", true, Bytes({'a', IAC, IAC, 'b'}), Bytes({'a', 255, 'b'}), ""},
      {"CR NUL is Enter once", true, Bytes({'x', '\r', 0, 'y'}), "x\ry", ""},
      {"CR LF is Enter once", true, "x\r\ny", "x\ry", ""},
      {"CR CR is two", true, "\r\r\n", "\r\r", ""},
      {"a lone LF and NUL stay", true, Bytes({'\n', 0}), Bytes({'\n', 0}), ""},
      {"CR, a command, LF", true, Bytes({'\r', IAC, 241, '\n'}), "\r", ""},
      {"commands are dropped", true, Bytes({'a', IAC, 241, IAC, 246, IAC, 249, IAC, 244, 'b'}), "ab", ""},
      {"DO of our offer is its answer", true, Bytes({IAC, DO, ECHO_, IAC, DO, SGA}), "", ""},
      {"DO ECHO unasked is accepted", false, Bytes({IAC, DO, ECHO_}), "", Bytes({IAC, WILL, ECHO_})},
      {"DO TTYPE refused", true, Bytes({IAC, DO, TTYPE}), "", Bytes({IAC, WONT, TTYPE})},
      {"DO BINARY refused", true, Bytes({IAC, DO, BINARY}), "", Bytes({IAC, WONT, BINARY})},
      {"WILL NAWS refused", true, Bytes({IAC, WILL, NAWS}), "", Bytes({IAC, DONT, NAWS})},
      {"WILL SGA accepted", true, Bytes({IAC, WILL, SGA}), "", Bytes({IAC, DO, SGA})},
      {"WONT and DONT of what is off: nothing", false,
       Bytes({IAC, WONT, TTYPE, IAC, DONT, TTYPE}), "", ""},
      {"DONT of what is on is confirmed", false, Bytes({IAC, DO, ECHO_, IAC, DONT, ECHO_}), "",
       Bytes({IAC, WILL, ECHO_, IAC, WONT, ECHO_})},
      {"DONT of our offer is its refusal", true, Bytes({IAC, DONT, ECHO_}), "", ""},
      {"a repeated request gets one answer", true,
       Bytes({IAC, WILL, SGA, IAC, WILL, SGA, IAC, DO, ECHO_, IAC, DO, ECHO_}), "",
       Bytes({IAC, DO, SGA})},
      {"subnegotiation dropped", true,
       Bytes({'a', IAC, SB, TTYPE, 0, 'V', 'T', IAC, IAC, 1, IAC, SE, 'b'}), "ab", ""},
      {"a subnegotiation without IAC SE ends at the next command", true,
       Bytes({IAC, SB, NAWS, 0, 80, IAC, WILL, TTYPE, 'z'}), "z", Bytes({IAC, DONT, TTYPE})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool bytewise : {false, true}) {
      TelnetState s;
      if (c.offered) TelnetOffer(s);
      Filtered f = Filter(s, c.in, bytewise);
      ASSERT_EQ(f.data, c.data) << "bytewise " << bytewise;
      ASSERT_EQ(f.replies, c.replies) << "bytewise " << bytewise;
    }
  }
}

TEST(Telnet, NegotiationCannotGoOnForEver) {
  // A peer that asks again after every refusal gets a bounded number of answers.
  TelnetState s;
  std::string in;
  for (int i = 0; i < 100; ++i) in += Bytes({IAC, DO, TTYPE, IAC, WILL, TTYPE});
  Filtered f = Filter(s, in, false);
  EXPECT_EQ(f.replies.size(), 3u * kTelnetMaxReplies);
  // A peer that toggles an accepted option is bounded too.
  TelnetState t;
  in.clear();
  for (int i = 0; i < 100; ++i) in += Bytes({IAC, DO, ECHO_, IAC, DONT, ECHO_});
  EXPECT_EQ(Filter(t, in, false).replies.size(), 3u * kTelnetMaxReplies);

  // A subnegotiation that never ends gives the input back after its limit.
  TelnetState u;
  in = Bytes({IAC, SB, TTYPE}) + std::string(kTelnetMaxSubnegotiation + 10, 'x') + "hello";
  Filtered g = Filter(u, in, false);
  ASSERT_GE(g.data.size(), 5u);
  EXPECT_EQ(g.data.substr(g.data.size() - 5), "hello");
  EXPECT_LE(g.data.size(), 5u + 11u);
}

TEST(Telnet, OfferAndEscape) {
  TelnetState s;
  EXPECT_EQ(TelnetOffer(s), Bytes({IAC, WILL, ECHO_, IAC, WILL, SGA}));
  EXPECT_EQ(TelnetEscape(Bytes({'a', 255, 'b', 255, 255})), Bytes({'a', 255, 255, 'b', 255, 255, 255, 255}));
  EXPECT_EQ(TelnetEscape(""), "");
  // What is escaped comes back as it was (CR aside).
  std::string all;
  for (int i = 0; i < 256; ++i)
    if (i != '\r') all += static_cast<char>(i);
  TelnetState r;
  EXPECT_EQ(Filter(r, TelnetEscape(all), false).data, all);
}

// ---- The socket line through the line's operations -------------------------------

// A connected TCP pair on the loopback interface.
bool TcpPair(int& server, int& client, int mss = 0) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (mss > 0) setsockopt(listener, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof mss);
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(listener);
    return false;
  }
  client = socket(AF_INET, SOCK_STREAM, 0);
  if (mss > 0) setsockopt(client, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof mss);
  if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(listener);
    return false;
  }
  server = accept(listener, nullptr, nullptr);
  close(listener);
  return server >= 0;
}

// Waits for and reads what is there on fd (up to 2 seconds for the first byte).
std::string ReadSome(int fd, int ms = 2000) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return "";
  return ReadAvailable(fd);
}

// Reads until n bytes have come (or 5 seconds without any).
std::string ReadBytes(int fd, size_t n) {
  std::string s;
  while (s.size() < n) {
    std::string more = ReadSome(fd, 5000);
    if (more.empty()) break;
    s += more;
  }
  return s;
}

class SocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartCallersSession();
    ConsoleUseSink(local_.w, false);
    SetLocalKeyboard(-1);
    GuardAgainstHalt();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
    door_ = sv_[0];
    peer_ = sv_[1];
  }
  void TearDown() override {
    RealClock();
    SocketLineAttach(-1, TelnetMode::Off);
    EndCallersSession();
    for (int fd : {door_, peer_}) {
      if (fd >= 0) close(fd);
    }
  }
  void Attach(bool telnet) {
    SocketLineAttach(door_, telnet ? TelnetMode::On : TelnetMode::Off);
    if (telnet) {
      ASSERT_EQ(ReadSome(peer_), Bytes({IAC, WILL, ECHO_, IAC, WILL, SGA}));
    }
  }
  void Send(const std::string& s) {
    for (char c : s) SendChar(c);
    FlushLine();
  }
  std::string Received() {
    std::string s;
    while (CharWaiting()) s += ReceiveChar();
    return s;
  }
  std::string LocalScreen() { return ReadAvailable(local_.r); }

  int sv_[2];
  int door_ = -1, peer_ = -1;
  Pipe local_;
};

TEST_F(SocketLineTest, TelnetBothWays) {
  Attach(true);
  EXPECT_EQ(Kit.line.CommType, CommType::Socket);
  EXPECT_EQ(Kit.line.CommInfo, " Telnet socket");
  WriteAll(peer_, Bytes({IAC, DO, ECHO_, IAC, DO, SGA, IAC, WILL, TTYPE, IAC, WILL, NAWS, 'h', 'i',
                         '\r', 0, IAC, IAC, '\r', '\n', IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, 'q'}));
  std::string got;
  for (int i = 0; i < 200 && got.size() < 6; ++i) {
    got += Received();
    if (got.size() < 6) usleep(10000);
  }
  EXPECT_EQ(got, Bytes({'h', 'i', '\r', 255, '\r', 'q'}));
  EXPECT_EQ(ReadSome(peer_), Bytes({IAC, DONT, TTYPE, IAC, DONT, NAWS}));
  EXPECT_EQ(SocketTelnetState().Us[ECHO_], 1);

  Send(Bytes({'x', 255, 'y'}));
  EXPECT_EQ(ReadSome(peer_), Bytes({'x', 255, 255, 'y'}));
}

TEST_F(SocketLineTest, RawSocketPassesBytesAsTheyAre) {
  Attach(false);
  EXPECT_EQ(Kit.line.CommInfo, " Socket");
  EXPECT_EQ(ReadAvailable(peer_), "");  // no offer
  WriteAll(peer_, Bytes({'a', IAC, DO, 1}));
  usleep(20000);
  EXPECT_EQ(Received(), Bytes({'a', IAC, DO, 1}));
  Send(Bytes({255}));
  EXPECT_EQ(ReadSome(peer_), Bytes({255}));
}

TEST_F(SocketLineTest, RingHolds1024AndPurgeEmptiesIt) {
  Attach(true);
  std::string sent;
  for (int i = 0; i < 1025; ++i) sent += static_cast<char>('a' + i % 26);
  WriteAll(peer_, sent);
  usleep(20000);
  ASSERT_TRUE(CharWaiting());
  EXPECT_EQ(ReceiveChar(), 'a');
  WriteAll(peer_, "XY");
  usleep(20000);
  std::string got = Received();
  ASSERT_EQ(got.size(), 1024u);
  EXPECT_EQ(got.substr(0, 1023), sent.substr(1, 1023));
  EXPECT_EQ(got.back(), 'X');

  WriteAll(peer_, "abc");
  usleep(20000);
  PurgeInput();
  EXPECT_FALSE(CharWaiting());
  EXPECT_EQ(ReceiveChar(), 0);
}

TEST_F(SocketLineTest, PeerGoneIsCarrierLossOnceTheRingIsRead) {
  Attach(true);
  EXPECT_TRUE(CarrierDetect());
  WriteAll(peer_, "k");
  close(peer_);
  peer_ = -1;
  usleep(20000);
  EXPECT_TRUE(CarrierDetect());
  EXPECT_EQ(ReceiveChar(), 'k');
  EXPECT_FALSE(CarrierDetect());
  EXPECT_TRUE(Kit.line.CarrierLost);
}

TEST_F(SocketLineTest, HangUpShutsTheConnectionDownForTheBbsToo) {
  Attach(true);
  int bbs = dup(door_);  // the BBS still holds the socket
  for (char c : std::string("bye")) SendChar(c);
  DropCarrier();
  EXPECT_FALSE(CarrierDetect());
  EXPECT_EQ(ReadToEnd(peer_), "bye");  // then the end of the stream
  close(bbs);
}

TEST_F(SocketLineTest, ProgramEndLeavesTheConnectionToTheBbs) {
  // Telnet asked for (AXBBS_TELNET=1), and the plain default.
  for (bool telnet : {true, false}) {
    int code = RunChild([&] {
      if (telnet) setenv("AXBBS_TELNET", "1", 1); else unsetenv("AXBBS_TELNET");
      Kit.session.StartUp.handedFd = door_;
      Kit.session.StartUp.handedSocket = true;
      Kit.session.StartUp.node = 2;
      if (OpenComm(StartUpLineParams()) != 0 || Kit.line.CommType != CommType::Socket ||
          Kit.line.CommInfo != (telnet ? " Telnet socket node 2" : " Socket node 2"))
        _exit(1);
      SendChar('!');
      Halt(0);  // the line's exit procedure sends what is left
    });
    EXPECT_EQ(code, 0) << telnet;
    std::string got = ReadSome(peer_);
    EXPECT_EQ(got, telnet ? Bytes({IAC, WILL, ECHO_, IAC, WILL, SGA, '!'}) : std::string("!"));
    // The door's copy is gone, ours (the BBS's) keeps the connection up.
    WriteAll(door_, "still here");
    EXPECT_EQ(ReadSome(peer_), "still here");
  }
}

TEST_F(SocketLineTest, PlainUntilThePeerSpeaksTelnet) {
  SocketLineAttach(door_, TelnetMode::Detect);
  EXPECT_EQ(Kit.line.CommInfo, " Socket");
  EXPECT_EQ(ReadAvailable(peer_), "");  // nothing offered unasked
  // A 0xFF not followed by a command is the caller's byte, even split off.
  WriteAll(peer_, Bytes({'a', 255, 'b', 255}));
  usleep(20000);
  EXPECT_EQ(Received(), Bytes({'a', 255, 'b'}));
  WriteAll(peer_, Bytes({'c'}));
  usleep(20000);
  EXPECT_EQ(Received(), Bytes({255, 'c'}));
  Send(Bytes({'x', 255}));
  EXPECT_EQ(ReadSome(peer_), Bytes({'x', 255}));
  // An IAC command, split across two pieces: telnet from here.
  WriteAll(peer_, Bytes({'d', IAC}));
  usleep(20000);
  EXPECT_EQ(Received(), "d");
  WriteAll(peer_, Bytes({DO, ECHO_, IAC, WILL, TTYPE, 'e', IAC, IAC}));
  usleep(20000);
  EXPECT_EQ(Received(), Bytes({'e', 255}));
  EXPECT_EQ(Kit.line.CommInfo, " Telnet socket");
  // Answers first, then the offer of what is not yet agreed.
  EXPECT_EQ(ReadSome(peer_), Bytes({IAC, WILL, ECHO_, IAC, DONT, TTYPE, IAC, WILL, SGA}));
  Send(Bytes({'y', 255}));
  EXPECT_EQ(ReadSome(peer_), Bytes({'y', 255, 255}));
}

TEST_F(SocketLineTest, ConnectionThatTakesNothingForAMinuteEndsTheProgram) {
  Attach(true);
  ResetClock();
  Pipe report;
  int code = RunChild([&] {
    std::string block(4096, '.');
    while (send(door_, block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }
    SendChar('x');
    FlushLine();
    _exit(5);
  });
  EXPECT_EQ(code, 0);
  std::string screen = LocalScreen();
  EXPECT_NE(screen.find("Program timeout.  No input for 2 minutes."), std::string::npos) << screen;
}

int g_drainPeer = -1;
std::string g_drainedBytes;
void PartialDrain(int32_t ticks) {
  AdvanceHook(ticks > 1 ? 1 : ticks);
  // Odd-sized reads, so that the door's sends end at odd places.
  pollfd p{g_drainPeer, POLLIN, 0};
  poll(&p, 1, 100);
  char buf[777];
  ssize_t n = read(g_drainPeer, buf, sizeof buf);
  if (n > 0) g_drainedBytes.append(buf, static_cast<size_t>(n));
}

TEST_F(SocketLineTest, DoubledIacSurvivesSendsThatStopHalfWay) {
  int server = -1, client = -1;
  ASSERT_TRUE(TcpPair(server, client, 536));
  int small = 4096;
  setsockopt(server, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  SocketLineAttach(server, TelnetMode::On);
  ASSERT_EQ(ReadBytes(client, 6), Bytes({IAC, WILL, ECHO_, IAC, WILL, SGA}));
  fcntl(client, F_SETFL, O_NONBLOCK);
  ResetClock();
  g_drainPeer = client;
  g_drainedBytes.clear();
  SetWaitHook(PartialDrain);
  std::string out;
  for (int i = 0; i < 60000; ++i) out += (i % 3 == 2) ? 'a' : static_cast<char>(255);
  Send(out);
  SetWaitHook(AdvanceHook);
  fcntl(client, F_SETFL, 0);
  std::string wire = TelnetEscape(out);
  g_drainedBytes += ReadBytes(client, wire.size() - g_drainedBytes.size());
  EXPECT_EQ(g_drainedBytes.size(), wire.size());
  EXPECT_TRUE(g_drainedBytes == wire);
  SocketLineAttach(-1, TelnetMode::Off);
  close(server);
  close(client);
}

// Segments the server's side of a TCP pair has sent so far.
unsigned SegmentsOut(int fd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 ? info.tcpi_data_segs_out : 0;
}

TEST_F(SocketLineTest, AScreenGoesOutInFullSegmentsAndNothingIsHeldBack) {
  // A screen that one send carries, and one of six buffers' worth and
  // more: each in full segments but its last (the big one's flushes joined
  // under the cork), the small one in one send, and nothing left corked.
  for (int lines : {24, 640}) {
    int server = -1, client = -1;
    ASSERT_TRUE(TcpPair(server, client, 536));
    SocketLineAttach(server, TelnetMode::On);
    ASSERT_EQ(ReadBytes(client, 6).size(), 6u);
    tcp_info info{};
    socklen_t len = sizeof info;
    ASSERT_EQ(getsockopt(server, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
    const unsigned mss = info.tcpi_snd_mss;
    std::string screen;
    for (int y = 0; y < lines; ++y) screen += "\x1b[1;33m" + std::string(70, 'a' + y % 26) + "\r\n";
    const unsigned segments = SegmentsOut(server);
    const size_t sends = SocketSendCount();
    for (char c : screen) SendChar(c);
    FlushLine();
    EXPECT_EQ(ReadBytes(client, screen.size()), screen) << lines;
    const unsigned full = static_cast<unsigned>((screen.size() + mss - 1) / mss);
    EXPECT_LE(SegmentsOut(server) - segments, full) << lines << " lines, mss " << mss;
    if (screen.size() < kLineBufferSize) {
      EXPECT_EQ(SocketSendCount() - sends, 1u);
    }
    int cork = -1;
    len = sizeof cork;
    ASSERT_EQ(getsockopt(server, IPPROTO_TCP, TCP_CORK, &cork, &len), 0);
    EXPECT_EQ(cork, 0) << lines;  // the tail is not held
    SocketLineAttach(-1, TelnetMode::Off);
    close(server);
    close(client);
  }
}

TEST_F(SocketLineTest, TheBbsGetsItsOwnNoDelayBack) {
  // The door pushes each send while it runs; at its end the socket has the
  // setting the BBS handed over, either way.
  for (int bbs : {0, 1}) {
    int server = -1, client = -1;
    ASSERT_TRUE(TcpPair(server, client));
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &bbs, sizeof bbs);
    int code = RunChild([&] {
      Kit.session.StartUp.handedFd = server;
      Kit.session.StartUp.handedSocket = true;
      if (OpenComm(StartUpLineParams()) != 0) _exit(1);
      int v = -1;
      socklen_t len = sizeof v;
      if (getsockopt(server, IPPROTO_TCP, TCP_NODELAY, &v, &len) != 0 || v == 0) _exit(2);
      SendChar('!');
      Halt(0);
    });
    EXPECT_EQ(code, 0) << bbs;
    EXPECT_EQ(ReadSome(client), "!");
    int v = -1;
    socklen_t len = sizeof v;
    ASSERT_EQ(getsockopt(server, IPPROTO_TCP, TCP_NODELAY, &v, &len), 0);
    EXPECT_EQ(v != 0, bbs != 0);
    close(server);
    close(client);
  }
}

TEST_F(SocketLineTest, AKeyIsTakenInOneReceive) {
  // A key that arrives alone is read by one receive: none more to learn
  // that nothing follows. An end of the stream after it is still seen.
  Attach(false);
  WriteAll(peer_, "w");
  pollfd p{door_, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  const size_t before = SocketReceiveCount();
  ASSERT_TRUE(CharWaiting());
  EXPECT_EQ(ReceiveChar(), 'w');
  EXPECT_EQ(SocketReceiveCount() - before, 1u);
  close(peer_);
  peer_ = -1;
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_FALSE(CarrierDetect());
}

TEST(HandedLine, AnOpenDescriptorOfASerialLineIsOpenedAsTheDevice) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string got;
  int code = RunChild([&] {
    ResetStartUp();
    Kit.session.LocalMode = false;
    Kit.session.StartUp.handedFd = slave;
    Kit.session.StartUp.handedSocket = false;
    if (OpenComm(StartUpLineParams()) != 0 || Kit.line.CommType != CommType::Device) _exit(1);
    for (char c : std::string("on the device")) SendChar(c);
    FlushLine();
    for (int i = 0; i < 400 && !CharWaiting(); ++i) usleep(5000);
    if (ReceiveChar() != 'k') _exit(2);
    Halt(0);
  }, [&] {
    got = ReadBytes(master, 13);
    WriteAll(master, "k");  // the device is raw: the key arrives as it is typed
  });
  EXPECT_EQ(got, "on the device");
  EXPECT_EQ(code, 0);
  close(slave);
  close(master);
}

// ---- The door handed a socket by number --------------------------------------------

TEST(Door32Process, TheDoorInheritsTheSocketNamedInTheDropFile) {
  axtest::TempDir tmp("door32p");
  ASSERT_FALSE(tmp.path().empty());
  std::string dir = tmp.path();
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  fcntl(sv[0], F_SETFD, FD_CLOEXEC);  // the telnet client's end stays with the test
  {
    std::ofstream f(dir + "/door32.sys", std::ios::binary);
    f << Door32("2", std::to_string(sv[1]), "Ann Real", "Ann", "30", "1", "4");
  }
  // Telnet asked for (AXBBS_TELNET=1), and the plain default, on which the
  // client's own negotiation turns telnet on.
  for (bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "AXBBS_TELNET=1" : "default");
    std::vector<std::string> env = {"PROBE_KEY=1", "PROBE_FAST=1"};
    if (asked) env.push_back("AXBBS_TELNET=1");
    probe_support::Probe probe(dir, {"/T:" + dir}, env);
    // The test keeps sv[1] open too, as the BBS that handed it over does.
    ASSERT_TRUE(probe.WaitFor(asked ? "Comm: Telnet socket node 4" : "Comm: Socket node 4"));
    std::string got = ReadSome(sv[0]);
    if (asked) {
      EXPECT_EQ(got.substr(0, 6), Bytes({IAC, WILL, ECHO_, IAC, WILL, SGA}));
    } else {
      EXPECT_EQ(got.find(static_cast<char>(IAC)), std::string::npos);
    }
    while (got.find("Press a key") == std::string::npos) {
      std::string more = ReadSome(sv[0], 5000);
      if (more.empty()) break;
      got += more;
    }
    EXPECT_NE(got.find("Press a key\r\n"), std::string::npos);
    // The client answers the offer, asks for options of its own, and types Enter as CR NUL.
    WriteAll(sv[0], Bytes({IAC, DO, ECHO_, IAC, DO, SGA, IAC, WILL, TTYPE, IAC, IAC, '\r', 0}));
    ASSERT_TRUE(probe.WaitFor("Key: 255"));
    EXPECT_EQ(ReadSome(sv[0]), asked ? Bytes({IAC, DONT, TTYPE})
                                     : Bytes({IAC, WILL, ECHO_, IAC, WILL, SGA, IAC, DONT, TTYPE}));
    probe_support::ProbeRun run = probe.Finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Name: Ann\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Minutes left: 28"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Local: 0"), std::string::npos) << run.err;
    // The door has ended; the connection is still the BBS's.
    WriteAll(sv[1], "back at the BBS");
    EXPECT_EQ(ReadSome(sv[0]), "back at the BBS");
  }
  close(sv[0]);
  close(sv[1]);
  ASSERT_TRUE(tmp.Remove());
}

}  // namespace
