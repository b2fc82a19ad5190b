// The turn log AXGAMEn.LOG: "---" section headers and markup lines of a
// three-character prefix (colour letter, monochrome letter, break flag).
#ifndef AX_RECORDS_TURN_LOG_H_
#define AX_RECORDS_TURN_LOG_H_

#include <cstdint>
#include <string>

// The PC colour (0-15) a markup letter stands for; light grey (7) for any other.
uint8_t LogColour(char letter);

// The markup letter of empire e: 'a' + e - 1 for 1 to 10, 'm' for 0.
char EmpireLetter(int e);

// The prefix of a line naming empire e: its letter followed by "k0".
std::string EmpirePrefix(int e);

// True when line is a section header; turn is set when its number is valid.
bool IsSectionHeader(const std::string& line);
bool SectionTurn(const std::string& line, long& turn);

#endif  // AX_RECORDS_TURN_LOG_H_
