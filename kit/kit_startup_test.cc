// Start-up: the directives and their errors, the time rule, the rules after
// the last parameter; and, through the probe program, the fatal-error
// screen, PTCERR.LOG and the exit chain on the ways a run ends.
#include "kit/kit_startup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/kit_probe_test_support.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/ticks.h"
#include "testing/fatal_catcher.h"
#include "testing/temp_dir.h"

namespace {

using namespace probe_support;

// Fixture for parses run inside the test process. Kit is one global object, so the start-up's
// fields are put back both before a test, which must not see what an earlier one left, and after
// it, so that nothing leaks into tests of other parts.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStartUp();
  }
  void TearDown() override {
    ResetStartUp();
  }
  // Gives 0 when the parse ends without a fatal error, otherwise the error's code; the text that
  // came with the code is then in fatal_.text. It calls ParseDirectives and not ParseCommandLine,
  // so a case may name a port or an address without a line being opened.
  int Parse(const std::vector<std::string>& params) {
    return fatal_.Catch([&] { ParseDirectives(params); });
  }
  axtest::FatalCatcher fatal_;
};

TEST_F(StartUpTest, NoParametersKeepsTheLocalSessionWithoutLimit) {
  ASSERT_EQ(Parse({}), 0);
  EXPECT_TRUE(Kit.session.LocalMode);
  EXPECT_FALSE(Kit.session.LocalEcho);
  EXPECT_FALSE(Kit.session.UserNameKnown);
  EXPECT_FALSE(Kit.session.TimeLimited);
  // TicksLeft counts down on the running clock, so the check leaves 100 ticks for the time that
  // passes between the reset and this line.
  EXPECT_GT(TicksLeft(), kDefaultTicksLeft - 100);
  EXPECT_EQ(Kit.session.ScreenLines, 24);
  EXPECT_EQ(Kit.session.HallOfFamePath, ProgramDirectory());
}

// The fields dirtied here belong to StartUpEachParse, the base that ParseDirectives assigns
// afresh. Fields declared in StartUpState itself, such as LocalMode or PortNumber, carry over from
// one parse to the next and need ResetStartUp instead.
TEST_F(StartUpTest, ParseResetsWhatAnEarlierRunLeft) {
  Kit.session.TimeLimited = true;
  Kit.session.UserNameKnown = true;
  Kit.session.UserLocationKnown = true;
  Kit.session.SessionOver = true;
  Kit.session.ScreenLines = 50;
  ASSERT_EQ(Parse({}), 0);
  EXPECT_FALSE(Kit.session.TimeLimited || Kit.session.UserNameKnown || Kit.session.UserLocationKnown || Kit.session.SessionOver);
  EXPECT_EQ(Kit.session.ScreenLines, 24);
}

TEST_F(StartUpTest, ErrorsOfTheDirectives) {
  struct Case {
    std::vector<std::string> params;
    int code;
    std::string text;
  };
  // Rows with several parameters depend on their order, since the first error ends the parse. /X
  // keeps its number in a byte: 256 becomes 0 and is out of range (12), and 20 is refused as well
  // although it is the default limit. /C and /I exclude each other as duplicates (7), but either
  // of them with /L is 16. Marker parameters are counted by their first character, so "[", "]" and
  // "-" go together and "--" is the duplicate of "-".
  const std::vector<Case> cases = {
      {{"/X"}, 2, ""},
      {{"/X:0"}, 12, ""},
      {{"/X:256"}, 12, ""},
      {{"/X:20"}, 12, ""},
      {{"/X:abc"}, 11, ""},
      {{"/X:"}, 11, ""},
      {{"/X:5", "/X:6"}, 7, ""},
      {{"/I:3:2F8"}, 17, ""},
      {{"/I:G:02F8"}, 17, ""},
      {{"/I:3-02F8"}, 17, ""},
      {{"/I"}, 17, ""},
      {{"/I:3:02F80"}, 17, ""},
      {{"/I:3:02G8"}, 18, "02G8"},
      {{"/A:4"}, 20, ""},
      {{"/A:x"}, 19, ""},
      {{"/A:99999"}, 19, ""},
      {{"/A", "/A:10"}, 7, ""},
      {{"/C"}, 13, ""},
      {{"/C:"}, 13, ""},
      {{"/C:9"}, 13, ""},
      {{"/C:0"}, 13, ""},
      {{"/C:2", "/L"}, 16, ""},
      {{"/L", "/C:2", "/X"}, 16, ""},  // at once: /X is never reached
      {{"/L", "/I:3:02F8"}, 16, ""},
      {{"/I:3:02F8", "/L"}, 16, ""},
      {{"/C:1", "/C:2"}, 7, ""},
      {{"/C:1", "/I:3:02F8"}, 7, ""},
      {{"/L", "/L"}, 7, ""},
      {{"/K", "/K"}, 7, ""},
      {{"/Q", "/q"}, 7, ""},
      {{"/B", "/B"}, 7, ""},
      {{"+one", "+two"}, 7, ""},
      {{"[", "]", "-", "--"}, 7, ""},
      {{"/0"}, 3, "XBBS "},
      {{"/3"}, 3, "Opus-CBCS 1.13 "},
      {{"/8"}, 3, "Sapphire BBS "},
      {{"/g"}, 3, "Genesis "},
      {{"/U"}, 3, "UBBS "},
      {{"/"}, 2, ""},
      {{"x"}, 2, ""},
      {{""}, 2, ""},
      {{"5"}, 2, ""},
      {{"/Z"}, 2, ""},
      {{"/Z:abc"}, 8, ""},
      {{"/Z:30", "/Z:40"}, 7, ""},
      {{"/Y"}, 2, ""},
      {{"/Y:/no/such/directory"}, 8, ""},
      {{"/N:A", "/N:B"}, 7, ""},
      {{"/9", "/9"}, 7, ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& p : c.params) trace += p + " ";
    SCOPED_TRACE(trace);
    // SetUp runs once for the whole table, so each row needs its own reset: port, flags and
    // LocalMode set by one row would otherwise reach the next.
    ResetStartUp();
    EXPECT_EQ(Parse(c.params), c.code);
    EXPECT_EQ(fatal_.text, c.text);
  }
}

TEST_F(StartUpTest, ParametersWithoutError) {
  // Each row is one command line. The rows sit next to the limits of the error table: /A:5 is the
  // least time accepted where /A:4 is error 20, /X:19 is the highest limit, and "/ " with a space
  // passes where a bare "/" is error 2. The six markers may stand together, once each.
  const std::vector<std::vector<std::string>> cases = {
      {"/E", "/J", "/v", "/!", "/ "},
      {"+", "-", ".", "=", "[", "]"},
      {"/N:", "/N:Bob"},
      {"/A"},
      {"/A:5"},
      {"/A:-1"},  // 65535 as an unsigned value
      {"a"},
      {"A-"},
      {"/X:19"},
      {"/C:1", "/K", "/Q", "/B"},
  };
  for (const auto& params : cases) {
    SCOPED_TRACE(params[0]);
    ResetStartUp();
    // The cast makes a byte-sized code print as a number in the failure message; streamed as it
    // is, it would come out as a character.
    EXPECT_EQ(Parse(params), 0) << static_cast<int>(fatal_.code);
  }
}

TEST_F(StartUpTest, MessagesOfTheCodes) {
  struct Case {
    int code;
    std::string text, message;
  };
  // The text is put into the message unchanged, so "XBBS " with its own trailing space gives two
  // spaces before "file". Two codes choose their wording by the text: 33 speaks of a Unix socket
  // when the text is a path and of a port when it is a number, and 16 names the CONNECT parameter
  // when it is given one. Codes 1, 6 and 255 have no message and give an empty string.
  const std::vector<Case> cases = {
      {2, "", "Unknown or incorrect argument on command line."},
      {3, "XBBS ", "XBBS  file format not supported yet."},
      {4, "D/Door.Sys", "Unable to find D/Door.Sys.  Check implementation or notify Sysop."},
      {5, "Door.Sys", "Error in Door.Sys.  Check implementation."},
      {7, "", "Duplicate directives."},
      {8, "", "Path/Filename for Hall of Fame is not valid."},
      {9, "nodir/", "nodir/ is not a valid path."},
      {11, "", "Invalid or missing numeric in /X:nn."},
      {12, "", "Hall of Fame limit out of range, must be in 1-19."},
      {13, "", "Invalid or missing value in /C:n.  'n' should be 1-8"},
      {16, "", "/L can not be used with either /C or /I"},
      {17, "", "Invalid format in /I:i:nnnn."},
      {18, "02G8", "02G8 is not a valid Hexadecimal address in /I statement."},
      {19, "", "Invalid numeric in /A:x."},
      {20, "", "/A timeleft should be at least 5."},
      {31, "", "Unable to find/initialize FOSSIL driver."},
      {32, "/dev/x (gone)", "Unable to open serial device /dev/x (gone)."},
      {33, "4711", "Unable to connect to port 4711 on the loopback address."},
      {33, "/run/bbs/n1.sock", "Unable to connect to the Unix socket /run/bbs/n1.sock."},
      {16, "CONNECT:4711", "/L can not be used with the connect-back line CONNECT:4711."},
      {1, "", ""},
      {6, "", ""},
      {255, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FatalErrorMessage(c.code, c.text), c.message) << c.code;
}

TEST_F(StartUpTest, PortDirectives) {
  ASSERT_EQ(Parse({"/C:12"}), 0);  // only the last character counts
  EXPECT_FALSE(Kit.session.LocalMode);
  EXPECT_TRUE(Kit.session.LocalEcho);
  EXPECT_EQ(Kit.session.PortNumber, 1);
  EXPECT_EQ(Kit.session.PortBase, 0x2F8);
  // /C by itself does not ask for the kit's own serial driver; /I does, as the kCommOwnDriver bit
  // checked further down shows.
  EXPECT_EQ(Kit.session.CommFlags, 0);

  ResetStartUp();
  // The colon may be left out. The digit 4 becomes the 0-based port number 3, with COM4's usual
  // address.
  ASSERT_EQ(Parse({"/C4"}), 0);
  EXPECT_EQ(Kit.session.PortNumber, 3);
  EXPECT_EQ(Kit.session.PortBase, 0x2E8);

  ResetStartUp();
  ASSERT_EQ(Parse({"/C:6"}), 0);  // beyond COM4: no address of its own
  EXPECT_EQ(Kit.session.PortNumber, 5);
  EXPECT_EQ(Kit.session.PortBase, 0);

  struct IrqCase {
    std::string param;
    int irq, vector, mask, base;
  };
  // The first colon is optional and letters may be in either case, but the interrupt must be one
  // hexadecimal digit and the address four: /I:3:2F8, with three, is error 17 in the error table.
  // The digit a stands for 10 and F for 15.
  const std::vector<IrqCase> irqs = {{"/I:3:02F8", 3, 0x0B, 0xF7, 0x2F8},
                                     {"/i3:03e8", 3, 0x0B, 0xF7, 0x3E8},
                                     {"/I:0:0100", 0, 0x08, 0xFE, 0x100},
                                     {"/I:7:FFFF", 7, 0x0F, 0x7F, 0xFFFF},
                                     {"/I:a:03F8", 10, 0x72, 0xFB, 0x3F8},
                                     {"/I:F:02E8", 15, 0x77, 0xFB, 0x2E8}};
  for (const IrqCase& c : irqs) {
    SCOPED_TRACE(c.param);
    ResetStartUp();
    ASSERT_EQ(Parse({c.param}), 0);
    EXPECT_FALSE(Kit.session.LocalMode);
    EXPECT_EQ(Kit.session.CommFlags & 1, 1);
    EXPECT_EQ(Kit.session.PortBase, c.base);
  }
}

TEST_F(StartUpTest, FossilAndPlusParameters) {
  struct Case {
    std::string param;
    int flags;
    bool plus;
  };
  // The flags add up: F- gives 1 (own driver), F+ gives 2 (FOSSIL required) and @ adds 4
  // (de-initialise), so F+@ is 2 + 4 = 6. In F-+ the minus counts and the plus after it adds
  // nothing. For an A parameter the plus need not follow the letter directly, as aX+ shows.
  const std::vector<Case> cases = {{"F", 0, false},   {"F-+", 1, false}, {"f+", 2, false},
                                   {"F@", 4, false},  {"F+@", 6, false}, {"F-@", 5, false},
                                   {"A+", 0, true},   {"aX+", 0, true},  {"A", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    ResetStartUp();
    ASSERT_EQ(Parse({c.param}), 0);
    EXPECT_EQ(Kit.session.CommFlags, c.flags);
    EXPECT_EQ(Kit.session.PlusParameter, c.plus);
  }
}

// Underscores become spaces, because a name with spaces would be split into several parameters by
// the shell. An empty name leaves the caller unknown instead of naming him "".
TEST_F(StartUpTest, NameDirective) {
  ASSERT_EQ(Parse({"/N:John_Smith"}), 0);
  EXPECT_TRUE(Kit.session.UserNameKnown);
  EXPECT_EQ(Kit.session.UserName, "John Smith");
  ResetStartUp();
  ASSERT_EQ(Parse({"/NBob"}), 0);
  EXPECT_EQ(Kit.session.UserName, "Bob");
  ResetStartUp();
  ASSERT_EQ(Parse({"/N:"}), 0);
  EXPECT_FALSE(Kit.session.UserNameKnown);
  ResetStartUp();
  // 45 characters go in and 39 are kept, the longest name UserName may hold.
  ASSERT_EQ(Parse({"/N:" + std::string(45, 'n')}), 0);
  EXPECT_EQ(Kit.session.UserName, std::string(39, 'n'));
  ResetStartUp();
  // The ESC and the DEL each turn into one space, so a name cannot carry a working escape sequence
  // to either screen; the printable rest, "[31m", stays as plain text.
  ASSERT_EQ(Parse({"/N:Bad\x1b[31mName\x7f"}), 0);
  EXPECT_EQ(Kit.session.UserName, "Bad [31mName ");
}

TEST_F(StartUpTest, SwitchDirectives) {
  ASSERT_EQ(Parse({"/K", "/Q", "/X:7", "/L"}), 0);
  EXPECT_FALSE(Kit.session.CarrierCheck);
  EXPECT_TRUE(Kit.session.NoLocalBells);
  EXPECT_EQ(Kit.session.HallOfFameLimit, 7);
  EXPECT_TRUE(Kit.session.LocalMode);
  ResetStartUp();
  ASSERT_EQ(Parse({"/X:261"}), 0);  // kept in a byte
  EXPECT_EQ(Kit.session.HallOfFameLimit, 5);
}

// The byte comes first, then the subtraction, then the cap: 300 is 44 modulo 256 and gives 42,
// while 200 gives 198 and is cut to 90.
TEST_F(StartUpTest, SessionLength) {
  struct Case {
    std::string param;
    int timeLeft;
  };
  // n - 2, at most 90, in a byte; 0 and 1 give no time at all.
  const std::vector<Case> cases = {{"/Z:30", 28}, {"/Z:200", 90}, {"/Z:300", 42},
                                   {"/Z:92", 90}, {"/Z2", 0},     {"/Z:0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    ResetStartUp();
    ASSERT_EQ(Parse({c.param}), 0);
    EXPECT_TRUE(Kit.session.TimeLimited);
    EXPECT_EQ(Kit.session.TimeLeft, c.timeLeft);
    // The ticks are already running down, hence the tolerance of 50.
    EXPECT_NEAR(TicksLeft(), c.timeLeft * kTicksPerMinute, 50);
  }
}

TEST_F(StartUpTest, TimeGrantedByADropFile) {
  struct Case {
    int minutes;
    int z;  // 0: no /Z
    int timeLeft;
  };
  // A grant below 10 minutes, negative ones included, counts as 10, so 5, 9 and -5 all give 10 - 2
  // = 8, and 11 gives 9. /Z can still lower the result beneath that floor: with 5 minutes and /Z:6
  // the caller gets 6 - 2 = 4, and /Z:1 leaves 0. The upper cap of 90 holds here too.
  const std::vector<Case> cases = {{60, 0, 58}, {60, 30, 28}, {5, 0, 8},   {9, 0, 8},
                                   {10, 0, 8},  {11, 0, 9},   {200, 0, 90}, {-5, 0, 8},
                                   {5, 6, 4},   {5, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    ResetStartUp();
    // /Z must be parsed first, because the parse notes its value in Kit.session.StartUp and
    // SetTimeFromDropFile then weighs the file's minutes against it.
    if (c.z) {
      ASSERT_EQ(Parse({"/Z:" + std::to_string(c.z)}), 0);
    }
    SetTimeFromDropFile(static_cast<int16_t>(c.minutes));
    EXPECT_TRUE(Kit.session.TimeLimited);
    EXPECT_EQ(Kit.session.TimeLeft, c.timeLeft);
  }
}

TEST_F(StartUpTest, SessionLengthAfterTheEmptyDropFileDirective) {
  // /9 reads no drop file, so /Z after it still gives the time limit.
  ASSERT_EQ(Parse({"/9", "/Z:30"}), 0);
  EXPECT_TRUE(Kit.session.TimeLimited);
  EXPECT_EQ(Kit.session.TimeLeft, 28);
}

TEST_F(StartUpTest, HallOfFamePath) {
  axtest::TempDir tmp("fame");
  ASSERT_FALSE(tmp.path().empty());
  std::string dir = tmp.path();
  ASSERT_EQ(Parse({"/Y:" + dir + "/fame.dat"}), 0);
  EXPECT_EQ(Kit.session.HallOfFamePath, dir + "/fame.dat");
  struct stat st{};
  EXPECT_NE(stat((dir + "/fame.dat").c_str(), &st), 0);  // probed, not left behind
  ResetStartUp();
  // What makes a path invalid is its missing directory: the fame.dat accepted above did not exist
  // either.
  EXPECT_EQ(Parse({"/Y:" + dir + "/none/fame.dat"}), 8);
}

TEST(MarkerParameter, SixCharacters) {
  for (char c : std::string("+-.=[]")) EXPECT_TRUE(IsMarkerParameter(c)) << c;
  // The length 8 is given because the characters include a NUL; without it the string would end
  // there and the two braces would go untested.
  for (char c : std::string("/Aa0 \0{}", 8)) EXPECT_FALSE(IsMarkerParameter(c)) << c;
}

// ---- The probe program: start-up as the door runs it -----------------------

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    // The probe program is told through its environment where to leave a mark when its exit chain
    // runs; ExitChainRan looks for that file.
    mark_ = "PROBE_EXIT_MARK=" + dir_ + "/exit.mark";
  }
  void TearDown() override { ASSERT_TRUE(tmp_.Remove()); }
  // Runs the probe to its end with dir_ as its directory, where drop files are found and
  // PTCERR.LOG is written. Tests that must act while the program runs, by a signal or by closing
  // its input, build a Probe themselves and call Finish afterwards.
  ProbeRun RunProbe(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    env.push_back("PROBE_FAST=1");
    env.push_back(mark_);
    Probe p(dir_, args, env);
    return p.Finish();
  }
  std::string ReadFile(const std::string& name) { return axtest::ReadAllBytes(dir_ + "/" + name); }
  // The mark outlives the run that wrote it. A test that checks it after several runs must unlink
  // it before each, or the first run's mark would pass for the later ones.
  bool ExitChainRan() { return ReadFile("exit.mark") == "exit\n"; }

  axtest::TempDir tmp_{"probe"};
  std::string dir_, mark_;
};

// The lines of a text, without their ends (CR LF or LF).
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : s) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // An unfinished last line is kept, but a text ending in LF yields no extra empty line. The log
  // checks rely on this: one record is exactly 5 lines, its closing blank line included.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Index of the first line equal to s at or after from, -1 when none.
int FindLine(const std::vector<std::string>& lines, const std::string& s, size_t from = 0) {
  // The search compares line ends, so s may also be the tail of a longer line. An empty s matches
  // the first line looked at.
  for (size_t i = from; i < lines.size(); ++i) {
    // The console may prefix its own drawing codes; compare the text's end.
    if (lines[i].size() >= s.size() && lines[i].compare(lines[i].size() - s.size(), s.size(), s) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

TEST_F(ProbeTest, NormalStartUpReportsTheCaller) {
  ProbeRun r = RunProbe({"/N:John_Smith", "/Z:30"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Name: John Smith\n"), std::string::npos) << r.err;
  // /Z:30 grants 28 minutes; the report may already say 27 because the clock has started.
  EXPECT_TRUE(std::regex_search(r.err, std::regex("Minutes left: 2[78]\n"))) << r.err;
  EXPECT_NE(r.err.find("Local: 1\n"), std::string::npos);
  EXPECT_TRUE(ExitChainRan());
  struct stat st{};
  EXPECT_NE(stat((dir_ + "/PTCERR.LOG").c_str(), &st), 0);
}

TEST_F(ProbeTest, DropFileInTheCurrentDirectory) {
  // The first line comes back as the caller's name and the fourth as the minutes: 45 - 2 = 43, or
  // 42 once some time has passed.
  std::ofstream(dir_ + "/door.sys") << "Drop Caller\r\n0\r\nx\r\n45\r\n";
  ProbeRun r = RunProbe({"/D"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Name: Drop Caller\n"), std::string::npos) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex("Minutes left: 4[23]\n"))) << r.err;
  EXPECT_NE(r.err.find("Local: 1\n"), std::string::npos);
}

TEST_F(ProbeTest, FatalErrorScreenAndLogRecord) {
  ProbeRun r = RunProbe({"/N:Someone", "/X:0"});
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(ExitChainRan());

  std::vector<std::string> screen = SplitLines(r.out);
  int m = FindLine(screen, "Hall of Fame limit out of range, must be in 1-19.");
  ASSERT_GE(m, 0) << r.out;
  const std::vector<std::string> after = {
      "", "Check AXINFO.DOC for proper installation of this program.",
      "Report error message to SysOp.", "", "Error saved in PTCERR.LOG.",
      "Now returning to BBS."};
  int at = m;
  for (const auto& line : after) {
    // Searching from at + 1 and demanding exactly at + 1 makes the lines follow one another
    // without a gap, with nothing printed between them.
    int next = FindLine(screen, line, at + 1);
    ASSERT_EQ(next, at + 1) << "missing: " << line << "\n" << r.out;
    at = next;
  }

  std::string log = ReadFile("PTCERR.LOG");
  // Hours, minutes, seconds, month and day are written without leading zeros, month before day,
  // and each line of the record ends in CR LF.
  std::regex record(
      "Astrarch\r\n"
      "Abnormal termination of program at ([0-9]|1[0-9]|2[0-3]):[1-5]?[0-9]:[1-5]?[0-9]  "
      "(1[0-2]|[1-9])/(3[01]|[12][0-9]|[1-9])/20[0-9][0-9]\\.\r\n"
      "ERROR 12\r\n"
      "Hall of Fame limit out of range, must be in 1-19\\.\r\n"
      "\r\n");
  // regex_match must cover the whole file, so the record is also proved to be the sole content of
  // the log.
  EXPECT_TRUE(std::regex_match(log, record)) << log;

  // A second error is appended after the first.
  r = RunProbe({"/Q", "/Q"});
  EXPECT_EQ(r.status, 255);
  log = ReadFile("PTCERR.LOG");
  std::vector<std::string> lines = SplitLines(log);
  // Two records of 5 lines each: the second starts at index 5, with its code at 7 and its message
  // at 8.
  ASSERT_EQ(lines.size(), 10u) << log;
  EXPECT_EQ(lines[2], "ERROR 12");
  EXPECT_EQ(lines[5], "Astrarch");
  EXPECT_EQ(lines[7], "ERROR 7");
  EXPECT_EQ(lines[8], "Duplicate directives.");
}

TEST_F(ProbeTest, FatalErrorScreenAppearsWhenTheLogCannotBeWritten) {
  // A directory in the log's place makes opening it for writing fail even for root, which taking
  // away permissions would not do.
  ASSERT_EQ(mkdir((dir_ + "/PTCERR.LOG").c_str(), 0755), 0);
  ProbeRun r = RunProbe({"/Z"});
  EXPECT_EQ(r.status, 255);
  std::vector<std::string> screen = SplitLines(r.out);
  EXPECT_GE(FindLine(screen, "Unknown or incorrect argument on command line."), 0) << r.out;
  EXPECT_GE(FindLine(screen, "Error could not be saved in PTCERR.LOG."), 0) << r.out;
  EXPECT_GE(FindLine(screen, "Now returning to BBS."), 0) << r.out;
  EXPECT_TRUE(ExitChainRan());
}

TEST_F(ProbeTest, SerialDeviceThatCannotBeOpenedIsAFatalError) {
  // F- asks for the kit's own driver, so /C:2 goes to the device named in AXBBS_COM2. Without it,
  // /C in the tests below puts the caller on standard input and output and no device is opened.
  ProbeRun r = RunProbe({"F-", "/C:2"}, {"AXBBS_COM2=" + dir_ + "/no-such-device"});
  EXPECT_EQ(r.status, 255);
  std::vector<std::string> lines = SplitLines(ReadFile("PTCERR.LOG"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "ERROR 32");
  EXPECT_EQ(lines[3], "Unable to open serial device " + dir_ +
                          "/no-such-device (No such file or directory).");
  // The caller was to be on the device: the error shows on the standard output.
  EXPECT_NE(r.out.find("Unable to open serial device"), std::string::npos) << r.out;

  r = RunProbe({"/I:4:0ABC"});
  EXPECT_EQ(r.status, 255);
  lines = SplitLines(ReadFile("PTCERR.LOG"));
  ASSERT_EQ(lines.size(), 10u);
  // Index 8 is the message of the second record, appended to the one the first run left.
  EXPECT_EQ(lines[8],
            "Unable to open serial device at address 0ABC (no serial device has that address).");
}

TEST_F(ProbeTest, ConnectBackLineWithNothingListeningIsAFatalError) {
  // A port that was just free: nothing listens there.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in the address is still 0, so the system picks a free one and getsockname reads it
  // back. The socket never listens and is closed before the probe starts, so the connection is
  // refused.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string port = std::to_string(ntohs(a.sin_port));
  close(s);
  ProbeRun r = RunProbe({"/N:Ann", "CONNECT:" + port});
  EXPECT_EQ(r.status, 255);
  std::vector<std::string> lines = SplitLines(ReadFile("PTCERR.LOG"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "ERROR 33");
  EXPECT_EQ(lines[3], "Unable to connect to port " + port + " on the loopback address.");
  EXPECT_NE(r.out.find("Unable to connect to port " + port), std::string::npos) << r.out;
}

TEST_F(ProbeTest, HangUpAndTerminationSignalsEndTheRunThroughTheExitChain) {
  for (int signo : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signo);
    unlink((dir_ + "/exit.mark").c_str());
    // A remote caller on standard I/O, waiting for a key.
    Probe p(dir_, {"/C:1", "/N:Waiting_Caller"}, {"PROBE_KEY=1", "PROBE_FAST=1", mark_});
    // The prompt shows that start-up is over, with the signal handlers installed, and that the
    // program is about to wait for a key. A signal sent earlier could meet the default action and
    // kill the process.
    ASSERT_TRUE(p.WaitFor("Press a key"));
    kill(p.pid(), signo);
    ProbeRun r = p.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    // The wait must end without handing the program a key to report.
    EXPECT_EQ(r.err.find("Key:"), std::string::npos);
    EXPECT_TRUE(ExitChainRan());
    if (signo == SIGTERM) {
      // The caller is told, as with the sysop's termination key.
      EXPECT_NE(r.out.find("The SysOp has terminated this program."), std::string::npos) << r.out;
    }
  }
}

// Long work that never waits for a key: a signal ends it at the next text
// written, through the exit chain; work that writes nothing either ends at
// the second signal (the BBS's SIGHUP, then its SIGTERM).
TEST_F(ProbeTest, SignalsEndLongWorkToo) {
  for (int signo : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signo);
    unlink((dir_ + "/exit.mark").c_str());
    Probe p(dir_, {"/C:1", "/N:Busy_Caller"}, {"PROBE_BUSY=output", mark_});
    // Waiting for the hundredth piece of output makes sure the signal arrives in the middle of the
    // work and not during start-up.
    ASSERT_TRUE(p.WaitFor("working 100"));
    kill(p.pid(), signo);
    ProbeRun r = p.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ExitChainRan());
  }
  Probe p(dir_, {"/C:1", "/N:Busy_Caller"}, {"PROBE_BUSY=compute", mark_});
  ASSERT_TRUE(p.WaitFor("Busy"));
  kill(p.pid(), SIGHUP);
  // The pause lets the first signal be noted before the second is sent, so that SIGTERM is really
  // the second to arrive.
  usleep(100 * 1000);
  kill(p.pid(), SIGTERM);
  ProbeRun r = p.Finish();
  // Finish reports a death by signal as 1000 plus the signal's number. The process is thus ended
  // by SIGTERM itself and does not leave with a status of its own, unlike the busy run that writes
  // output.
  EXPECT_EQ(r.status, 1000 + SIGTERM);
}

TEST_F(ProbeTest, HangUpOfALocalSessionEndsItQuietly) {
  Probe p(dir_, {"/N:Sysop"}, {"PROBE_KEY=1", mark_});
  ASSERT_TRUE(p.WaitFor("Press a key"));
  kill(p.pid(), SIGHUP);
  ProbeRun r = p.Finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ExitChainRan());
  // A local session has no caller to lose, so the hang-up must not show the time-out message.
  EXPECT_EQ(r.out.find("Program timeout."), std::string::npos) << r.out;
}

TEST_F(ProbeTest, CallerLeavingEndsTheRunThroughTheExitChain) {
  Probe p(dir_, {"/C:1"}, {"PROBE_KEY=1", mark_});
  ASSERT_TRUE(p.WaitFor("Press a key"));
  // On the standard-I/O line the end of input means that the caller has gone, so the program
  // leaves the key wait and ends with status 0, as it does after a hang-up signal.
  p.CloseStdin();  // end of the caller's input
  ProbeRun r = p.Finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ExitChainRan());
}

}  // namespace
