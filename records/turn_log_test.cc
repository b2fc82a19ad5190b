/*
 * Checks the turn log's line format in both directions: letters and prefixes against fixed values,
 * section headers against good and bad numbers, and written lines by reading them back. The tests
 * share no state and touch no file, since the routines work on one line of text at a time.
 */
#include "records/turn_log.h"

#include <gtest/gtest.h>

namespace {

// Besides the 14 letters, the cases try the characters just outside the range, '`' before 'a' and
// 'o' after 'n', which would index past the table if a bound were off by one.
TEST(TurnLogTest, ColourLetters) {
  const std::pair<char, int> cases[] = {
      {'a', 11}, {'b', 10}, {'c', 12}, {'d', 13}, {'e', 9}, {'f', 3}, {'g', 2}, {'h', 4},
      {'i', 5},  {'j', 1},  {'k', 15}, {'l', 7},  {'m', 14}, {'n', 6}, {'z', 7}, {'A', 7},
      {'o', 7},  {'`', 7},  {' ', 7},  {'\0', 7}};
  for (auto [letter, colour] : cases) ASSERT_EQ(LogColour(letter), colour) << letter;
}

TEST(TurnLogTest, EmpireLettersAndPrefixes) {
  EXPECT_EQ(EmpireLetter(0), 'm');
  for (int e = 1; e <= 10; ++e) ASSERT_EQ(EmpireLetter(e), 'a' + e - 1);
  EXPECT_EQ(LogColour(EmpireLetter(1)), 11);
  EXPECT_EQ(LogColour(EmpireLetter(9)), 5);
  EXPECT_EQ(LogColour(EmpireLetter(0)), 14);
  EXPECT_EQ(EmpirePrefix(3), "ck0");
  EXPECT_EQ(EmpirePrefix(0), "mk0");
}

// The header and valid flags differ where the dashes make a header but its number is refused. In
// "--- +$10" a space and a sign come before hexadecimal 10, which is 16.
TEST(TurnLogTest, SectionHeaders) {
  struct Case {
    const char* line;
    bool header, valid;
    long turn;
  } cases[] = {
      {"---1", true, true, 1},        {"---123", true, true, 123},
      {"---007", true, true, 7},      {"---", true, false, 0},
      {"---x", true, false, 0},       {"---5a", true, false, 0},
      {"--- 5", true, true, 5},       {"---99999999999", true, false, 0},
      {"--- +$10", true, true, 16},   {"----3", true, true, -3},
      {"---$", true, false, 0},       {"---1 ", true, false, 0},
      {"---2147483647", true, true, 2147483647}, {"---2147483648", true, false, 0},
      {"----2147483648", true, true, -2147483648L},
      {"--5", false, false, 0},       {"nl1---3", false, false, 0},
      {"", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(IsSectionHeader(c.line), c.header);
    long turn = -1;
    ASSERT_EQ(SectionTurn(c.line, turn), c.valid);
    if (c.valid) {
      ASSERT_EQ(turn, c.turn);
    }
  }
}

// What the night writes reads back as it was meant.
TEST(TurnLogTest, WrittenLinesReadBack) {
  // The highest 16-bit number is 65535; 65543 shows that a header's turn may go beyond it.
  for (long turn : {1L, 9L, 10L, 65535L, 65543L}) {
    long read = -1;
    ASSERT_TRUE(SectionTurn(SectionHeader(turn), read)) << turn;
    ASSERT_EQ(read, turn);
  }
  EXPECT_EQ(SectionHeader(12), "---12");
  const struct {
    LogMarkup m;
    const char* text;
    const char* line;
  } written[] = {{kLogText, " with ", "nl0 with "},        {kLogTextEnd, "", "nl1"},
                 {kLogHighlight, "7", "mk07"},             {kLogHighlightEnd, " Map", "mk1 Map"},
                 {kLogResultEnd, "   Won", "kk1   Won"},    {kLogEliminationEnd, " gone", "kl1 gone"},
                 {kLogNewsTitleEnd, " News", "lk1 News"},  {EmpireMarkup(2), "Bob", "bk0Bob"}};
  for (const auto& w : written) {
    SCOPED_TRACE(w.line);
    ASSERT_EQ(MarkupLine(w.m, w.text), w.line);
    LogMarkup m{};
    std::string_view text;
    ASSERT_TRUE(ReadMarkupLine(w.line, m, text));
    EXPECT_EQ(m.Colour, w.m.Colour);
    EXPECT_EQ(m.Mono, w.m.Mono);
    EXPECT_EQ(m.LineEnd, w.m.LineEnd);
    EXPECT_EQ(text, w.text);
    // A markup line taken for a header would cut a section in two.
    EXPECT_FALSE(IsSectionHeader(w.line));
  }
  LogMarkup m{};
  std::string_view text;
  EXPECT_FALSE(ReadMarkupLine("nl", m, text));  // too short: an empty screen line
  EXPECT_FALSE(ReadMarkupLine("", m, text));
  EXPECT_EQ(SectionNumber("--- +$10"), " +$10");
  EXPECT_EQ(SectionNumber("nl1---"), "");
}

}  // namespace
