// Fuzzes the bulletins' reading of a turn log: the first byte says whether
// the game is over at the section's turn, the rest is AXGAME1.LOG. Its
// newest section, read back as the last-night bulletin, must be plain text
// (printable characters, CR LF, at most 79 columns) and, in ANSI, only
// colour changes besides: whatever the log holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "daily/bulletins.h"
#include "records/turn_log.h"

namespace {

// Each line of text as the bulletin's plain form must be.
void CheckPlain(const std::string& text) {
  size_t column = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') abort();
      ++i;
      column = 0;
      continue;
    }
    if (c < 32 || c == 127 || ++column > 79) abort();
  }
}

// The ANSI form without its colour sequences (ESC [ digits and ; ... m).
std::string WithoutColours(const std::string& ansi) {
  std::string rest;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] != '\x1b') {
      rest += ansi[i];
      continue;
    }
    size_t j = i + 1;
    if (j >= ansi.size() || ansi[j] != '[') abort();
    for (++j; j < ansi.size() && ((ansi[j] >= '0' && ansi[j] <= '9') || ansi[j] == ';'); ++j) {
    }
    if (j >= ansi.size() || ansi[j] != 'm') abort();
    i = j;
  }
  return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string log(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> section = NewestSection(log);
  long turn = 1;
  if (!section.empty()) SectionTurn(section.front(), turn);
  GameData g;
  g.PlayerCount = 4;
  g.Turn = static_cast<uint16_t>(turn);
  g.EndTurn = (data[0] & 1) ? static_cast<uint16_t>(turn) : 1;
  const Bulletin b = LastNightBulletin(1, g, section);
  const std::string plain = RenderPlain(b);
  CheckPlain(plain);
  if (WithoutColours(RenderAnsi(b)) != plain) abort();
  return 0;
}
