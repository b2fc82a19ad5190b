// The turn log AXGAMEn.LOG, a text file of CR LF lines in sections, one per
// turn. A section begins with its header, "---" and the turn's number; each
// of its other lines is a markup line: a three-character prefix (a colour
// letter, a monochrome letter, and '1' when the line ends a screen line,
// '0' when the next line goes on with it) and the text. The night writes
// the log and the bulletins and the door's viewer read it, all through the
// routines here; the phrases the bulletins recognise in a section are the
// vocabulary below, which the night writes them from.
#ifndef AX_RECORDS_TURN_LOG_H_
#define AX_RECORDS_TURN_LOG_H_

#include <cstdint>
#include <string>
#include <string_view>

// The dashes that begin a section header, and the log's line end.
inline constexpr std::string_view kSectionMark = "---";
inline constexpr std::string_view kLogLineEnd = "\r\n";

// A markup line's prefix.
struct LogMarkup {
  char Colour;   // colour letter
  char Mono;     // monochrome letter
  bool LineEnd;  // the line ends a screen line
};
inline constexpr size_t kMarkupSize = 3;

// The prefixes the night writes, by what they mark (colour; monochrome).
inline constexpr LogMarkup kLogText{'n', 'l', false};         // running text (brown; light grey)
inline constexpr LogMarkup kLogTextEnd{'n', 'l', true};
inline constexpr LogMarkup kLogHighlight{'m', 'k', false};    // names and numbers (yellow; white)
inline constexpr LogMarkup kLogHighlightEnd{'m', 'k', true};
inline constexpr LogMarkup kLogResultEnd{'k', 'k', true};     // a battle's outcome (white; white)
inline constexpr LogMarkup kLogEliminationEnd{'k', 'l', true};  // an empire's end (white; light grey)
inline constexpr LogMarkup kLogNewsTitleEnd{'l', 'k', true};  // a news item's title (light grey; white)

// The PC colour (0-15, kit/colours.h) a markup letter stands for; light
// grey (7) for any other.
uint8_t LogColour(char letter);

// The markup letter of empire e: 'a' + e - 1 for 1 to 10, 'm' for 0.
char EmpireLetter(int e);

// The markup of a piece naming empire e: its letter, 'k', going on.
LogMarkup EmpireMarkup(int e);

// The prefix of a line naming empire e as text: its letter followed by "k0"
// (for readers that match log lines whole, as the tests do).
std::string EmpirePrefix(int e);

// A markup line taken apart: its prefix and its text.
struct LogLine {
  LogMarkup Markup;
  std::string Text;
};

// ---- The vocabulary: each phrase of a section that the bulletins look for
// when they read a section back, as the night writes it (the text of one
// markup line, or a part of one).

// A news item opens with its title, a line of its own, and its heading,
// which the item's text goes on from.
inline constexpr std::string_view kNewsTitle = "                            Subspace Communication ";
inline constexpr std::string_view kNewsHeading = "           Galaxy-NEWS: ";
// An admiral's title, before the name (itself marked with the empire's
// letter).
inline constexpr std::string_view kFleetAdmiral = "Fleet Admiral ";
// A rebellion: kRebelsAtWorld, the world, ..., kGovernmentOf, the admiral
// who lost it.
inline constexpr std::string_view kRebelsAtWorld = "Rebel forces at world ";
inline constexpr std::string_view kGovernmentOf = "           government of ";
// After an admiral's name: every world of theirs goes to the Null empire.
inline constexpr std::string_view kHasAbdicated = " has abdicated the";
inline constexpr std::string_view kHasSurrendered = " has surrendered the";
// The words that make a rebellion's later sentences news: the shipyards
// destroyed, an alien fleet arrived.
inline constexpr std::string_view kShipyards = "shipyards";
inline constexpr std::string_view kAlienFleet = "alien fleet";
// The fleet step, each after an admiral's name: a battle's first line
// (kIsAttacking), its second (kIsDefending, then the defending ships), an
// attack on no ships (kWonWithoutFight); an arrival on one's own world.
inline constexpr std::string_view kIsAttacking = " is attacking";
inline constexpr std::string_view kIsDefending = " is defending with ";
inline constexpr std::string_view kWonWithoutFight = " has won without a fight!";
inline constexpr std::string_view kHasReinforced = " has reinforced";
// A fought battle's outcome, a line of its own (kLogResultEnd).
inline constexpr std::string_view kAttackersWon = "   The Attackers are Victorious.";
inline constexpr std::string_view kDefendersWon = "   The Defenders have fought off the Aggressors.";
// An elimination: the name and "'s", then kEliminated and the verb.
inline constexpr std::string_view kEliminated = " empire has been ";

// A line's text as the news reads on from the line before: without the
// spaces that indent it.
constexpr std::string_view Unindented(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// ---- Writing (lines without their line end).

// A markup line: the prefix of m, then text.
std::string MarkupLine(LogMarkup m, std::string_view text);

// The header of turn's section: "---" and the number in decimal.
std::string SectionHeader(long turn);

// ---- Reading (a line without its line end).

// True when line is a section header (it begins with the dashes).
bool IsSectionHeader(std::string_view line);

// The text of a section header after its dashes.
std::string_view SectionNumber(std::string_view line);

// True when line is a section header whose number is valid, and turn set
// to it: leading spaces, one sign, then decimal digits or "$" and
// hexadecimal digits, within the signed 32-bit range; nothing else.
bool SectionTurn(std::string_view line, long& turn);

// A markup line as read: false for a line too short for its prefix (shown
// as an empty line); else m and text are set.
bool ReadMarkupLine(std::string_view line, LogMarkup& m, std::string_view& text);

#endif  // AX_RECORDS_TURN_LOG_H_
