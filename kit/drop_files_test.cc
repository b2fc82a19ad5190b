// Drop-file readers: a sample of every format, written from its layout,
// read through the command-line parse as the door reads it.
#include "kit/drop_files.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/numbers.h"
#include "kit/ticks.h"
#include "testing/fatal_catcher.h"
#include "testing/temp_dir.h"

namespace {

// Text lines joined with an end of line (CR LF unless given).
std::string Lines(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string s;
  // The last line gets its end too, so a file whose last line has none must be put together by the
  // test itself.
  for (const auto& l : lines) s += l + eol;
  return s;
}

// n lines, each "line k", with some set to given texts.
std::vector<std::string> Numbered(int n, std::vector<std::pair<int, std::string>> set) {
  std::vector<std::string> v;
  // The filler is neither a number nor a port digit, so a reader that fetches the wrong line fails
  // on it or shows it in the name.
  for (int i = 1; i <= n; ++i) v.push_back("line " + std::to_string(i));
  // Line numbers count from 1 and must lie within 1 to n, as the index is not checked.
  for (auto& [k, s] : set) v[k - 1] = s;
  return v;
}

// Gives each test a temporary directory and a freshly reset global state. A test that parses more
// than once must call ResetStartUp in between, or the second drop file would count as a duplicate.
class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test at once: with an empty path the files would be written to the root directory.
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    ResetStartUp();
  }
  void TearDown() override {
    // Kit outlives the fixture, so it is reset here to keep one test's session from reaching the
    // next.
    ResetStartUp();
    ASSERT_TRUE(tmp_.Remove());
  }

  void Write(const std::string& name, const std::string& content) {
    // Binary mode writes line ends and NUL bytes exactly as given. An existing file is emptied
    // first, and the stream closes on return, so the content is complete before the parse.
    std::ofstream f(dir_ + "/" + name, std::ios::binary);
    f << content;
  }

  // Parses the parameters; the fatal error's code, 0 when none.
  int Parse(const std::vector<std::string>& params) {
    return fatal_.Catch([&] { ParseDirectives(params); });
  }

  axtest::TempDir tmp_{"drop"};
  // Has no slash at its end; the tests add one for file names, and DropFilePath adds its own for a
  // directory parameter.
  std::string dir_;
  // Besides the code, it keeps the text passed with the error, which the tests compare with the
  // path at fault.
  axtest::FatalCatcher fatal_;
};

// One text format: the file, what it holds, and what the session gets.
struct TextCase {
  std::string directive;  // with its digits, before the directory
  std::string file;
  std::string content;
  std::string name;
  std::string location;  // empty: location not known
  // The minutes in the file less the two in hand, so 45 is expected as 43.
  int timeLeft;
  // The value after SetScreenLines: 43 in the file is expected as 42. Formats that carry no screen
  // length are expected to leave 24.
  int screenLines;
  int port;  // -1 local (the file says so), else PortNumber with LocalMode false
  int irq;
};

TEST_F(DropFileTest, EveryTextFormatGivesNameTimePortAndExtras) {
  const std::vector<TextCase> cases = {
      {"/2", "Jumper.Dat",
       Lines(Numbered(9, {{3, "Springfield"}, {5, "John"}, {6, "Smith"}, {8, "45"}, {9, "COM2"}})),
       "John Smith", "Springfield", 43, 24, 1, 3},
      {"/4", "Chain.Txt",
       Lines(Numbered(21, {{1, "17"}, {2, "Jane Doe"}, {3, "Boston"}, {10, "43"},
                           {15, "  1"}, {16, "3000.0"}, {21, "3"}})),
       "Jane Doe", "#17 Boston", 48, 42, 2, 4},
      {"/5", "CurrUser.BBS", Lines(Numbered(13, {{1, "Al Bundy"}, {6, "4"}, {13, "30"}})),
       "Al Bundy", "", 28, 24, 3, 3},
      {"/6", "SFDoors.Dat",
       Lines(Numbered(7, {{1, "8"}, {2, "Kim Lee"}, {5, "1"}, {6, "1"}, {7, "20"}})),
       "Kim Lee", "#8", 18, 24, 0, 4},
      {"/D", "Door.Sys", Lines(Numbered(4, {{1, "Door User"}, {2, "2"}, {4, "60"}})),
       "Door User", "", 58, 24, 1, 3},
      {"/F", "UserInfo.Txt", Lines(Numbered(5, {{1, "Info User"}, {4, "1200"}, {5, "1"}})),
       "Info User", "", 18, 24, 0, 4},
      {"/H", "Info.Txt", Lines(Numbered(7, {{1, "Hal"}, {2, "REMOTE"}, {3, "2"}, {7, "15"}})),
       "Hal", "", 13, 24, 1, 3},
      {"/M", "Number.Txt", Lines(Numbered(5, {{1, "Num User"}, {4, "900"}, {5, "3"}})),
       "Num User", "", 13, 24, 2, 4},
      {"/R", "DoorInfo.Def", Lines(Numbered(12, {{4, "COM1"}, {7, "JOHN"}, {8, "DOE"}, {12, "25"}})),
       "JOHN DOE", "", 23, 24, 0, 4},
      {"/R1", "DorInfo1.Def", Lines(Numbered(12, {{4, "COM2"}, {7, "ANN"}, {8, "LEE"}, {12, "25"}})),
       "ANN LEE", "", 23, 24, 1, 3},
      {"/S", "Door.Sys",
       Lines(Numbered(21, {{1, "COM4:"}, {10, "Second Layout"}, {19, "50"}, {21, "25"}})),
       "Second Layout", "", 48, 24, 3, 3},
      {"/W", "CallInfo.BBS",
       Lines(Numbered(29, {{1, "Wildcat User"}, {5, "40"}, {23, "43"}, {28, "REMOTE"}, {29, "COM1"}})),
       "Wildcat User", "", 38, 42, 0, 4},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.directive);
    // Without this the second row would end with error 7, as the first has already used the
    // drop-file directive.
    ResetStartUp();
    Write(c.file, c.content);
    ASSERT_EQ(Parse({c.directive + ":" + dir_}), 0) << fatal_.text;
    EXPECT_TRUE(Kit.session.UserNameKnown);
    EXPECT_EQ(Kit.session.UserName, c.name);
    // An empty expected location means that the flag must be off, so a format that wrongly reports
    // a location fails too.
    EXPECT_EQ(Kit.session.UserLocationKnown, !c.location.empty());
    if (!c.location.empty()) {
      EXPECT_EQ(Kit.session.UserLocation, c.location);
    }
    EXPECT_TRUE(Kit.session.TimeLimited);
    EXPECT_EQ(Kit.session.TimeLeft, c.timeLeft);
    EXPECT_EQ(Kit.session.ScreenLines, c.screenLines);
    EXPECT_FALSE(Kit.session.LocalMode);
    EXPECT_EQ(Kit.session.PortNumber, c.port);
    // Two rows use Door.Sys with different layouts; removing each file keeps a row from passing on
    // what an earlier one left.
    unlink((dir_ + "/" + c.file).c_str());
  }
}

TEST_F(DropFileTest, TextFormatsThatSayTheSessionIsLocal) {
  struct LocalCase {
    std::string directive, file, content;
  };
  // The first two rows say local through the port line itself. The others hold a valid port as
  // well, and the local flag from the extra step has to win over it.
  const std::vector<LocalCase> cases = {
      {"/R1", "DorInfo1.Def", Lines(Numbered(12, {{4, "COM0"}, {12, "30"}}))},
      {"/D", "Door.Sys", Lines(Numbered(4, {{2, "0"}, {4, "30"}}))},
      {"/4", "Chain.Txt", Lines(Numbered(21, {{15, "   0"}, {16, "600"}, {10, "24"}, {21, "2"}}))},
      {"/6", "SFDoors.Dat", Lines(Numbered(7, {{5, "0"}, {6, "2"}, {7, "30"}}))},
      {"/H", "Info.Txt", Lines(Numbered(7, {{2, "LOCAL"}, {3, "2"}, {7, "30"}}))},
      {"/W", "CallInfo.BBS", Lines(Numbered(29, {{5, "30"}, {23, "24"}, {28, "LOCAL"}, {29, "COM2"}}))},
  };
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.directive);
    ResetStartUp();
    Write(c.file, c.content);
    ASSERT_EQ(Parse({c.directive + ":" + dir_}), 0) << fatal_.text;
    EXPECT_TRUE(Kit.session.DropFileSaysLocal);
    // The port step may have switched LocalMode off when it found a port, so this shows that the
    // whole parse puts the flag of the file first.
    EXPECT_TRUE(Kit.session.LocalMode);
    EXPECT_FALSE(Kit.session.LocalEcho);
    unlink((dir_ + "/" + c.file).c_str());
  }
}

TEST_F(DropFileTest, TimeInSecondsAndTheTimeRule) {
  struct TimeCase {
    std::string seconds;
    int timeLeft;
  };
  // 600.5 s is 10 minutes, 8 after the 2 in hand; 300 s is 5, raised to 8;
  // a day is capped at 90.
  const std::vector<TimeCase> cases = {
      {"600.5", 8}, {"300", 8}, {" 1800 ", 28}, {"86400", 90}, {"-50", 8}, {"1e3", 14}};
  // The padded " 1800 " is 30 minutes and leaves 28. "-50" truncates to 0 minutes and is raised to
  // 8, and "1e3" is 16.67 minutes, cut to 16, leaving 14.
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.seconds);
    ResetStartUp();
    Write("Chain.Txt", Lines(Numbered(21, {{16, c.seconds}, {10, "24"}})));
    ASSERT_EQ(Parse({"/4:" + dir_}), 0);
    EXPECT_EQ(Kit.session.TimeLeft, c.timeLeft);
    // The running countdown must agree with TimeLeft, with a margin of 50 ticks.
    EXPECT_NEAR(TicksLeft(), c.timeLeft * kTicksPerMinute, 50);
  }
}

TEST_F(DropFileTest, DropFileTimeTogetherWithZInEitherOrder) {
  Write("Door.Sys", Lines(Numbered(4, {{2, "1"}, {4, "60"}})));
  // Here the file is read before the limit is known: it grants 58 minutes, and the later /Z has to
  // lower them to 28.
  ASSERT_EQ(Parse({"/D:" + dir_, "/Z:30"}), 0);
  EXPECT_EQ(Kit.session.TimeLeft, 28);
  ResetStartUp();
  ASSERT_EQ(Parse({"/Z:30", "/D:" + dir_}), 0);
  EXPECT_EQ(Kit.session.TimeLeft, 28);
  ResetStartUp();
  // The limit alone would allow 98 minutes, but it can only lower the time of the file, so 58
  // stays.
  ASSERT_EQ(Parse({"/Z:100", "/D:" + dir_}), 0);
  EXPECT_EQ(Kit.session.TimeLeft, 58);
}

TEST_F(DropFileTest, ScreenLinesAboveTwentyFourLoseOne) {
  // "281" shows the cut to 8 bits: it becomes 25 and then 24. 24 and 10 are not above the
  // threshold and stay, and the spaces around 50 are trimmed.
  for (auto [text, lines] : std::vector<std::pair<std::string, int>>{
           {"25", 24}, {"43", 42}, {"24", 24}, {"10", 10}, {" 50 ", 49}, {"281", 24}}) {
    SCOPED_TRACE(text);
    ResetStartUp();
    Write("Door.Sys", Lines(Numbered(21, {{1, "COM1:"}, {19, "30"}, {21, text}})));
    ASSERT_EQ(Parse({"/S:" + dir_}), 0);
    EXPECT_EQ(Kit.session.ScreenLines, lines);
  }
}

TEST_F(DropFileTest, PortGivenOnTheCommandLineWins) {
  Write("DorInfo1.Def", Lines(Numbered(12, {{4, "COM3"}, {12, "30"}})));
  // The file names the third port, which would be stored as 2; the 1 expected below can only come
  // from the command line.
  ASSERT_EQ(Parse({"/C:2", "/R1:" + dir_}), 0);
  EXPECT_EQ(Kit.session.PortNumber, 1);
  EXPECT_FALSE(Kit.session.LocalMode);
  // The usual base address of the second PC serial port, so the address follows the port given by
  // the directive.
  EXPECT_EQ(Kit.session.PortBase, 0x2F8);

  // The port line is not read, but LOCAL found by the extra step still counts.
  ResetStartUp();
  Write("Info.Txt", Lines(Numbered(7, {{2, "LOCAL"}, {3, "3"}, {7, "30"}})));
  ASSERT_EQ(Parse({"/C:2", "/H:" + dir_}), 0);
  EXPECT_TRUE(Kit.session.LocalMode);
  // The port of the directive stays stored although the session is local.
  EXPECT_EQ(Kit.session.PortNumber, 1);
}

TEST_F(DropFileTest, LocalDropFileMakesALaterPortDirectiveIneffective) {
  Write("DorInfo1.Def", Lines(Numbered(12, {{4, "COM0"}, {12, "30"}})));
  // The port step does run here, since /C comes later, and "COM0" raises the local flag. The later
  // directive is accepted without an error but changes nothing.
  ASSERT_EQ(Parse({"/R1:" + dir_, "/C:1"}), 0);
  EXPECT_TRUE(Kit.session.LocalMode);
  ResetStartUp();
  ASSERT_EQ(Parse({"/R1:" + dir_, "/I:3:02F8"}), 0);
  EXPECT_TRUE(Kit.session.LocalMode);
  // The flags and the base address must be those of a fresh start, which shows that none of the
  // values of /I was taken over.
  EXPECT_EQ(Kit.session.CommFlags, 0);
  EXPECT_EQ(Kit.session.PortBase, 0x3F8);
  ResetStartUp();
  // Though without effect, the port directives are still counted, so a second one is a duplicate.
  EXPECT_EQ(Parse({"/R1:" + dir_, "/C:1", "/C:2"}), 7);
  ResetStartUp();
  EXPECT_EQ(Parse({"/R1:" + dir_, "/C:1", "/I:3:02F8"}), 7);
  // Nor is /L then in conflict with a port.
  ResetStartUp();
  EXPECT_EQ(Parse({"/R1:" + dir_, "/C:1", "/L"}), 0);
}

TEST_F(DropFileTest, LinesEndingInLfAloneAndALastLineWithoutEnd) {
  std::string content = Lines(Numbered(3, {{1, "Lf User"}, {2, "2"}}), "\n") + "75";
  Write("Door.Sys", content);
  ASSERT_EQ(Parse({"/D:" + dir_}), 0);
  EXPECT_EQ(Kit.session.UserName, "Lf User");
  EXPECT_EQ(Kit.session.TimeLeft, 73);
  EXPECT_EQ(Kit.session.PortNumber, 1);
}

TEST_F(DropFileTest, FileFoundWhateverTheCaseOfItsName) {
  for (std::string name : {"DOOR.SYS", "door.sys", "Door.Sys", "dOoR.sYs"}) {
    SCOPED_TRACE(name);
    ResetStartUp();
    Write(name, Lines(Numbered(4, {{1, "Case User"}, {2, "1"}, {4, "30"}})));
    // The directory ends in a slash here, and DropFilePath must not need to add another.
    ASSERT_EQ(Parse({"/D:" + dir_ + "/"}), 0) << fatal_.text;
    EXPECT_EQ(Kit.session.UserName, "Case User");
    // On a file system that tells cases apart, the next name would otherwise be a second file that
    // matches the same search.
    unlink((dir_ + "/" + name).c_str());
  }
}

TEST_F(DropFileTest, FileInTheCurrentDirectoryWithoutADirectory) {
  Write("Number.Txt", Lines(Numbered(5, {{1, "Here"}, {4, "600"}, {5, "1"}})));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  int code = Parse({"/M"});
  // The state is reset before the second parse, in which a ":" with nothing after it must mean the
  // current directory too. The name checked at the end comes from this parse.
  int code2 = (ResetStartUp(), Parse({"/M:"}));
  // The working directory belongs to the whole process, so it is restored before the results are
  // checked and a failure there cannot leave it changed.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(code2, 0);
  EXPECT_EQ(Kit.session.UserName, "Here");
}

TEST_F(DropFileTest, NamesAreCutAndLoseTheirControlCharacters) {
  // 50 characters are more than the 39 that are kept.
  std::string longName(50, 'x');
  Write("Door.Sys", Lines(Numbered(4, {{1, longName}, {2, "1"}, {4, "30"}})));
  ASSERT_EQ(Parse({"/D:" + dir_}), 0);
  EXPECT_EQ(Kit.session.UserName, std::string(39, 'x'));

  ResetStartUp();
  Write("Door.Sys", Lines(Numbered(4, {{1, "Evil\x1b[2JName\x7f!"}, {2, "1"}, {4, "30"}})));
  ASSERT_EQ(Parse({"/D:" + dir_}), 0);
  // The escape character and the 127 each become one space, while the printable "[2J" stays, so
  // the length does not change.
  EXPECT_EQ(Kit.session.UserName, "Evil [2JName !");

  // The second half of a name (DorInfo's last name) is cleaned too.
  ResetStartUp();
  Write("DoorInfo.Def", Lines(Numbered(12, {{4, "COM1"}, {7, "A"}, {8, "B\x07"}, {12, "30"}})));
  ASSERT_EQ(Parse({"/R:" + dir_}), 0);
  // The joined name is "A B" and a control character, which turns into the space at the end.
  EXPECT_EQ(Kit.session.UserName, "A B ");
}

TEST_F(DropFileTest, MissingDirectoryFileAndBadNumbers) {
  // The directory itself is missing, which has to be reported as error 9 before the file is looked
  // for.
  EXPECT_EQ(Parse({"/D:" + dir_ + "/nothere"}), 9);
  // The slash was added by DropFilePath before it reported the directory.
  EXPECT_EQ(fatal_.text, dir_ + "/nothere/");
  EXPECT_EQ(FatalErrorMessage(9, fatal_.text), dir_ + "/nothere/ is not a valid path.");

  ResetStartUp();
  // The directory exists now, so the error is about the file and the text is its full path.
  EXPECT_EQ(Parse({"/W:" + dir_}), 4);
  EXPECT_EQ(fatal_.text, dir_ + "/CallInfo.BBS");
  EXPECT_EQ(FatalErrorMessage(4, fatal_.text),
            "Unable to find " + dir_ + "/CallInfo.BBS.  Check implementation or notify Sysop.");

  for (std::string content :
       {Lines(Numbered(4, {{4, "abc"}})), Lines(Numbered(4, {{4, ""}})),
        Lines(Numbered(4, {{4, "12x"}})), Lines(Numbered(2, {})), std::string()}) {
    SCOPED_TRACE(content);
    ResetStartUp();
    Write("Door.Sys", content);
    EXPECT_EQ(Parse({"/D:" + dir_}), 5);
    EXPECT_EQ(fatal_.text, dir_ + "/Door.Sys");
  }
  ResetStartUp();
  Write("Door.Sys", Lines(Numbered(21, {{1, "COM1"}, {19, "30"}, {21, "many"}})));
  EXPECT_EQ(Parse({"/S:" + dir_}), 5);
}

TEST_F(DropFileTest, SecondDropFileDirectiveIsDuplicate) {
  Write("Door.Sys", Lines(Numbered(4, {{2, "1"}, {4, "30"}})));
  Write("Info.Txt", Lines(Numbered(7, {{3, "1"}, {7, "30"}})));
  EXPECT_EQ(Parse({"/D:" + dir_, "/H:" + dir_}), 7);
  ResetStartUp();
  // /9 reads no file but still takes the place of the one drop file.
  EXPECT_EQ(Parse({"/9", "/D:" + dir_}), 7);
  ResetStartUp();
  EXPECT_EQ(Parse({"/9"}), 0);
  // Alone, /9 supplies no time and no line: the session stays without a limit and local.
  EXPECT_FALSE(Kit.session.TimeLimited);
  EXPECT_TRUE(Kit.session.LocalMode);
}

// ---- Binary layouts ---------------------------------------------------------

void Put(std::string& data, size_t offset, const std::string& bytes) {
  // Replaces as many bytes as it inserts, so the fields behind it keep their offsets as long as
  // the text fits within the data.
  data.replace(offset, bytes.size(), bytes);
}

void PutWord(std::string& data, size_t offset, int v) {
  // Low byte first, the order in which Int16At puts the word together again.
  data[offset] = static_cast<char>(v & 0xFF);
  data[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Seconds as a Microsoft Binary Format single.
std::string Mbf(double value) {
  uint8_t b[4] = {0, 0, 0, 0};
  // Zero has no leading one bit to leave out, so it keeps the four zero bytes.
  if (value != 0) {
    int exp = 0;
    double m = frexp(fabs(value), &exp);  // m in [0.5, 1)
    // Scales the fraction to a whole number of 24 bits whose top bit is set. For 2700 the fraction
    // is 0.6591796875 and the exponent 12, giving A8C000 hexadecimal.
    uint32_t mant = static_cast<uint32_t>(ldexp(m, 24));
    b[0] = mant & 0xFF;
    b[1] = (mant >> 8) & 0xFF;
    // The top bit is dropped and the sign takes its place: A8 becomes 28 for a positive 2700.
    b[2] = ((mant >> 16) & 0x7F) | (value < 0 ? 0x80 : 0);
    // The exponent is biased by 128, so 12 is stored as 8C hexadecimal. MbfSingleToDouble undoes
    // this and the 24-bit scale in one step.
    b[3] = static_cast<uint8_t>(exp + 128);
  }
  return std::string(reinterpret_cast<char*>(b), 4);
}

TEST(MbfSingle, KnownValues) {
  struct Case {
    uint8_t bytes[4];
    double value;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1.0},    {{0x00, 0x00, 0x00, 0x82}, 2.0},
      {{0x00, 0x00, 0x80, 0x81}, -1.0},   {{0x00, 0x00, 0x20, 0x84}, 10.0},
      {{0x00, 0x00, 0x61, 0x8C}, 3600.0}, {{0x00, 0x00, 0x00, 0x80}, 0.5},
      {{0x12, 0x34, 0x56, 0x00}, 0.0},
  };
  // The comparison can be exact, since these values are whole mantissas scaled by powers of two.
  // The last row has mantissa bytes but an exponent of 0, and must still give zero.
  for (const Case& c : cases) EXPECT_EQ(MbfSingleToDouble(c.bytes), c.value);
}

TEST_F(DropFileTest, PcBoardFirstLayoutAndAuntie) {
  for (std::string directive : {"/1", "/7"}) {
    SCOPED_TRACE(directive);
    ResetStartUp();
    // Longer than the 80 bytes that are needed, to show that the rest does no harm.
    std::string data(128, ' ');
    Put(data, 14, "PCB User" + std::string(17, ' '));
    Put(data, 76, Mbf(2700.0));  // 45 minutes
    // Anything but "L" leaves the session to the command line. The layout gives no port number, so
    // /C:1 supplies it below.
    data[10] = '-';
    Write(directive == "/1" ? "PCBoard.Sys" : "Auntie.Sys", data);
    ASSERT_EQ(Parse({directive + ":" + dir_, "/C:1"}), 0) << fatal_.text;
    EXPECT_EQ(Kit.session.UserName, "PCB User");
    EXPECT_EQ(Kit.session.TimeLeft, 43);
    EXPECT_FALSE(Kit.session.LocalMode);
    EXPECT_EQ(Kit.session.PortNumber, 0);
  }
  // A NUL from the second byte on cuts the name; "L" at 10 makes it local.
  ResetStartUp();
  // Exactly the smallest size that is accepted.
  std::string data(80, '\0');
  // The length of 8 is given because a plain literal would end at the NUL and lose the text behind
  // it, which the reader has to cut off.
  Put(data, 14, std::string("Ann\0junk", 8));
  // 300 seconds are 5 minutes, which the time rule raises to 8.
  Put(data, 76, Mbf(300.0));
  data[10] = 'L';
  Write("PCBoard.Sys", data);
  ASSERT_EQ(Parse({"/1:" + dir_}), 0);
  EXPECT_EQ(Kit.session.UserName, "Ann");
  EXPECT_EQ(Kit.session.TimeLeft, 8);
  EXPECT_TRUE(Kit.session.LocalMode);
  EXPECT_TRUE(Kit.session.DropFileSaysLocal);

  // 79 bytes: the last byte of the time is missing.
  ResetStartUp();
  Write("PCBoard.Sys", data.substr(0, 79));
  EXPECT_EQ(Parse({"/1:" + dir_}), 5);
  EXPECT_EQ(fatal_.text, dir_ + "/PCBoard.Sys");
}

TEST_F(DropFileTest, PcBoardSecondLayoutPortByte) {
  struct PortCase {
    char c;
    bool local;
    int port, irq;
  };
  // Digit characters and raw numbers are both covered: '2' is stored as 1 and the byte 3 as 2. '9'
  // is neither a port nor a local mark, so the session keeps the local mode it started with.
  const PortCase cases[] = {{'L', true, 0, 4},  {'0', true, 0, 4}, {0, true, 0, 4},
                            {'1', false, 0, 4}, {'2', false, 1, 3}, {3, false, 2, 4},
                            {4, false, 3, 3},   {'9', true, 0, 4}};
  for (const PortCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    ResetStartUp();
    // Exactly the 126 bytes of the layout, with the port byte as the last one.
    std::string data(126, ' ');
    Put(data, 84, "Second PCB" + std::string(15, ' '));
    PutWord(data, 109, 70);
    data[125] = c.c;
    Write("PCBoard.Sys", data);
    ASSERT_EQ(Parse({"/P:" + dir_}), 0);
    EXPECT_EQ(Kit.session.UserName, "Second PCB");
    EXPECT_EQ(Kit.session.TimeLeft, 68);
    EXPECT_EQ(Kit.session.LocalMode, c.local);
    EXPECT_EQ(Kit.session.PortNumber, c.port);
  }
  ResetStartUp();
  // One byte less leaves out the port byte, so the whole file is refused.
  Write("PCBoard.Sys", std::string(125, ' '));
  EXPECT_EQ(Parse({"/P:" + dir_}), 5);
}

TEST_F(DropFileTest, NameFromNBeforeABinaryFileStaysAndAfterReplaces) {
  std::string data(126, ' ');
  Put(data, 84, "File Name");
  PutWord(data, 109, 30);
  data[125] = '1';
  Write("PCBoard.Sys", data);
  // The name is given first, so the reader must not overwrite it; the underscore arrives as a
  // space.
  ASSERT_EQ(Parse({"/N:Given_Name", "/P:" + dir_}), 0);
  EXPECT_EQ(Kit.session.UserName, "Given Name");
  ResetStartUp();
  // Now the file has set its own name, and the later /N replaces it.
  ASSERT_EQ(Parse({"/P:" + dir_, "/N:Given_Name"}), 0);
  EXPECT_EQ(Kit.session.UserName, "Given Name");
  ResetStartUp();
  Write("Door.Sys", Lines(Numbered(4, {{1, "Text Name"}, {2, "1"}, {4, "30"}})));
  // A text format also gives way to a /N that follows it.
  ASSERT_EQ(Parse({"/D:" + dir_, "/N:Later"}), 0);
  EXPECT_EQ(Kit.session.UserName, "Later");
}

std::string LastUser(const std::string& location, const std::string& name, int minutes,
                     int screen, int local, int port) {
  // Larger than the 1032 bytes needed. The NUL background ends the name and the location right
  // after their text.
  std::string data(1100, '\0');
  Put(data, 0, location);
  Put(data, 104, name);
  // Stored as given; the reader adds two, so callers pass two less than the screen length they
  // mean.
  data[173] = static_cast<char>(screen);
  data[1024] = static_cast<char>(local);
  data[1026] = static_cast<char>(port);
  PutWord(data, 1030, minutes);
  return data;
}

TEST_F(DropFileTest, LastUserLayout) {
  Write("LastUser.Dat", LastUser("Dallas, TX", "Max Power", 40, 23, 1, 1));
  ASSERT_EQ(Parse({"/O:" + dir_}), 0);
  EXPECT_EQ(Kit.session.UserName, "Max Power");
  EXPECT_EQ(Kit.session.UserLocation, "Dallas, TX");
  EXPECT_TRUE(Kit.session.UserLocationKnown);
  EXPECT_EQ(Kit.session.TimeLeft, 38);
  EXPECT_EQ(Kit.session.ScreenLines, 24);  // 23 + 2 = 25, less one
  EXPECT_FALSE(Kit.session.LocalMode);
  // The port byte is taken unchanged in this layout, so 1 stays 1.
  EXPECT_EQ(Kit.session.PortNumber, 1);

  // Two hexadecimal digits name the node's file; local; no name: the
  // location stands in for it.
  ResetStartUp();
  // A name of spaces only trims to nothing, and the NUL cuts the location to "Home". 100 minutes
  // leave 98, which the cap brings to 90, and 20 + 2 = 22 lines are not above 24 and so lose none.
  Write("LastUS1a.Dat", LastUser(std::string("Home\0x", 6), std::string(32, ' '), 100, 20, 0, 2));
  ASSERT_EQ(Parse({"/O1a:" + dir_}), 0);
  EXPECT_EQ(Kit.session.UserName, "Home");
  EXPECT_FALSE(Kit.session.UserLocationKnown);
  EXPECT_EQ(Kit.session.TimeLeft, 90);
  EXPECT_EQ(Kit.session.ScreenLines, 22);
  EXPECT_TRUE(Kit.session.LocalMode);

  ResetStartUp();
  // Cut to 1031 bytes, the data lacks the high byte of the minutes, the last byte of the layout.
  Write("LastUser.Dat", LastUser("x", "y", 30, 0, 1, 0).substr(0, 1031));
  EXPECT_EQ(Parse({"/O:" + dir_}), 5);
}

TEST_F(DropFileTest, FileNamesOfNodeNumberedFormats) {
  Write("DorInfo7.Def", Lines(Numbered(12, {{4, "COM1"}, {7, "Seven"}, {8, "X"}, {12, "30"}})));
  // The digit becomes part of the file name, and the directory starts after it.
  ASSERT_EQ(Parse({"/R7:" + dir_}), 0);
  EXPECT_EQ(Kit.session.UserName, "Seven X");
  ResetStartUp();
  // Not two hexadecimal digits: the plain name, and the rest is the directory.
  EXPECT_EQ(Parse({"/O" + dir_}), 4);
  EXPECT_EQ(fatal_.text, dir_ + "/LastUser.Dat");
  ResetStartUp();
  EXPECT_EQ(Parse({"/OFF:" + dir_}), 4);
  // Two letters count as hexadecimal digits too, and they enter the name as typed.
  EXPECT_EQ(fatal_.text, dir_ + "/LastUSFF.Dat");
}

TEST(DropFileNumbers, RealAndWholeNumbers) {
  struct RealCase {
    const char* text;
    bool ok;
    double value;
  };
  // "inf" and "0x10" would pass the C library's strtod, so the parser has to refuse them itself.
  // It also refuses a value too large for a double, inner spaces and a sign without digits.
  const RealCase reals[] = {{"600.5", true, 600.5}, {"-3", true, -3}, {".5", true, 0.5},
                            {"5.", true, 5},        {"1E2", true, 100}, {"", false, 0},
                            {"abc", false, 0},      {"1 2", false, 0},  {"inf", false, 0},
                            {"0x10", false, 0},     {"1e999", false, 0}, {"+", false, 0}};
  for (const RealCase& c : reals) {
    // Starts at a value that no row expects, so a success that stores nothing is noticed.
    double v = -1;
    EXPECT_EQ(ParseRealNumber(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  int32_t w = 0;
  // The lowest 32-bit value is accepted, while 2147483648 is one above the highest and is refused.
  // The number of twenty digits would overflow 64 bits as well.
  EXPECT_TRUE(ParseWholeNumber("-2147483648", w));
  EXPECT_EQ(w, INT32_MIN);
  EXPECT_FALSE(ParseWholeNumber("2147483648", w));
  EXPECT_FALSE(ParseWholeNumber("99999999999999999999", w));
  EXPECT_FALSE(ParseWholeNumber("4.5", w));
  EXPECT_FALSE(ParseWholeNumber("-", w));
}

}  // namespace
