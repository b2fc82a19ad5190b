// Fuzzes the league file's reader (AXLEAGUE.CFG): the input is read as the
// file's text. A file read is written again with every value in double
// quotes and read back to the same league: the quoting holds whatever a
// value was read as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "records/league_file.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

void Check(const std::string& text) {
  LeagueConfig c;
  std::string error;
  if (!ParseLeagueFile(text, c, error)) {
    if (error.empty() || c.Present) abort();
    return;
  }
  if (!c.Present || !ValidBoardTag(c.Board) || !ValidBoardTag(c.Hub)) abort();
  std::string again = "Board " + c.Board + "\nHub " + c.Hub + "\nSlots";
  if (!c.League.empty()) again = "League " + Quoted(c.League) + "\n" + again;
  for (int n = 1; n <= kGameSlots; ++n)
    if (c.Slot[n]) again += " " + std::to_string(n);
  again += "\n";
  for (const LeagueLink& l : c.Links) {
    if (!ValidBoardTag(l.Tag)) abort();
    again += "Link " + l.Tag + " " + Quoted(l.Outbound) + " " + Quoted(l.Inbound) + " " + Quoted(l.KeyFile) + "\n";
  }
  LeagueConfig back;
  if (!ParseLeagueFile(again, back, error)) abort();
  if (back.League != c.League || back.Board != c.Board || back.Hub != c.Hub || back.Links.size() != c.Links.size())
    abort();
  for (int n = 0; n <= kGameSlots; ++n)
    if (back.Slot[n] != c.Slot[n]) abort();
  for (size_t i = 0; i < c.Links.size(); ++i) {
    const LeagueLink &a = c.Links[i], &b = back.Links[i];
    if (a.Tag != b.Tag || a.Outbound != b.Outbound || a.Inbound != b.Inbound || a.KeyFile != b.KeyFile) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
