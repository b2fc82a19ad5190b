// The turn log's markup, colour letters and section headers.
#include "records/turn_log.h"

#include "kit/colours.h"
#include "kit/numbers.h"

uint8_t LogColour(char letter) {
  // The letters 'a' to 'n' in order.
  static constexpr Colour kColours[14] = {
      Colour::LightCyan, Colour::LightGreen, Colour::LightRed, Colour::LightMagenta, Colour::LightBlue,
      Colour::Cyan,      Colour::Green,      Colour::Red,      Colour::Magenta,      Colour::Blue,
      Colour::White,     Colour::LightGrey,  Colour::Yellow,   Colour::Brown,
  };
  // The range test keeps the index within the 14 entries: 'a' gives 0 and 'n' 13.
  const Colour colour = letter >= 'a' && letter <= 'n' ? kColours[letter - 'a'] : Colour::LightGrey;
  return static_cast<uint8_t>(colour);
}

char EmpireLetter(int e) {
  // The last empire letter is 'j', for 10; any other number, 0 included, gets 'm', yellow in the
  // table above.
  if (e >= 1 && e <= 10) return static_cast<char>('a' + e - 1);
  return 'm';
}

LogMarkup EmpireMarkup(int e) { return {EmpireLetter(e), 'k', false}; }

std::string EmpirePrefix(int e) { return MarkupLine(EmpireMarkup(e), ""); }

std::string MarkupLine(LogMarkup m, std::string_view text) {
  std::string line{m.Colour, m.Mono, m.LineEnd ? '1' : '0'};
  line += text;
  return line;
}

std::string SectionHeader(long turn) { return std::string(kSectionMark) + std::to_string(turn); }

bool IsSectionHeader(std::string_view line) { return line.starts_with(kSectionMark); }

std::string_view SectionNumber(std::string_view line) {
  // The result views the caller's line, so it must not outlive that text.
  return IsSectionHeader(line) ? line.substr(kSectionMark.size()) : std::string_view();
}

// Sets turn on success only, so a refused line leaves the caller's value as it was. In "----3" the
// mark takes three dashes and the fourth is the sign, giving -3.
bool SectionTurn(std::string_view line, long& turn) {
  int32_t number = 0;
  if (!IsSectionHeader(line) || !ParseTypedNumber(SectionNumber(line), number)) return false;
  turn = number;
  return true;
}

bool ReadMarkupLine(std::string_view line, LogMarkup& m, std::string_view& text) {
  if (line.size() < kMarkupSize) return false;
  // Any third character but '1' counts as '0'.
  m = {line[0], line[1], line[2] == '1'};
  text = line.substr(kMarkupSize);
  return true;
}
