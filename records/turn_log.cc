// The turn log's colour letters, empire letters and section headers.
#include "records/turn_log.h"

#include <cctype>

uint8_t LogColour(char letter) {
  static const uint8_t kColours[14] = {11, 10, 12, 13, 9, 3, 2, 4, 5, 1, 15, 7, 14, 6};
  if (letter >= 'a' && letter <= 'n') return kColours[letter - 'a'];
  return 7;
}

char EmpireLetter(int e) {
  if (e >= 1 && e <= 10) return static_cast<char>('a' + e - 1);
  return 'm';
}

std::string EmpirePrefix(int e) { return std::string(1, EmpireLetter(e)) + "k0"; }

bool IsSectionHeader(const std::string& line) { return line.compare(0, 3, "---") == 0; }

// The number after the dashes: an optional sign and at least one digit,
// nothing else, within the range of a 32-bit number.
bool SectionTurn(const std::string& line, long& turn) {
  if (!IsSectionHeader(line)) return false;
  size_t i = 3;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  if (i >= line.size()) return false;
  long long value = 0;
  for (; i < line.size(); ++i) {
    if (!isdigit(static_cast<unsigned char>(line[i]))) return false;
    value = value * 10 + (line[i] - '0');
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return false;
  turn = static_cast<long>(value);
  return true;
}
