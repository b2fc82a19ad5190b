/*
 * Turns the text of a board's league file into a LeagueConfig, or into one error naming a line.
 * ReadLeagueFile clears the caller's config, fetches the text and hands it to ParseLeagueFile,
 * which splits each line with Words and acts on its keyword. Rules that join several lines wait
 * until the last line is read, because the lines may come in any order. The result is built in a
 * local copy and handed over only when every check has passed.
 */
#include "records/league_file.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "kit/shared_files.h"
#include "records/record_format.h"
#include "records/records_state.h"

namespace {

// The cast to unsigned char matters: toupper is undefined for a negative value, which a plain char
// above 127 can be.
std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

bool Blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

// The line's words, up to a ';' outside double quotes. What stands in
// double quotes belongs to its word, blanks and ';' too ("/srv/my boxes/in"),
// the quotes themselves to none. False when a quote is left open.
bool Words(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  std::string word;
  bool inWord = false, quoted = false;
  for (char ch : line) {
    // The quoted state is tested first, so a blank or ';' inside quotes is kept as text. A closing
    // quote does not end the word: a"b c"d gives the one word ab cd.
    if (quoted) {
      if (ch == '"') {
        quoted = false;
      } else {
        word += ch;
      }
      continue;
    }
    if (ch == ';') break;
    if (Blank(ch)) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Set before the quote is looked at, so that "" counts as a word, though an empty one.
    inWord = true;
    if (ch == '"') {
      quoted = true;
    } else {
      word += ch;
    }
  }
  if (quoted) return false;
  if (inWord) words.push_back(word);
  return true;
}

bool Fail(std::string& error, int line, const std::string& what) {
  error = "AXLEAGUE.CFG line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

std::string LeagueFileName() { return DataDirectory() + "AXLEAGUE.CFG"; }

// Small letters are refused, so text from the file has to go through Upper first.
bool ValidBoardTag(const std::string& tag) {
  if (tag.empty() || tag.size() > kBoardTagMax) return false;
  return std::all_of(tag.begin(), tag.end(), [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'); });
}

// With the tag NORTH the room is 39 - 1 - 5 = 33, so a name of 36 characters loses its last 3. The
// subtraction is unsigned, so the tag must be shorter than kNameMax; a valid tag always is.
std::string LeagueCallerName(const std::string& name, const std::string& board) {
  const size_t room = kNameMax - 1 - board.size();
  return name.substr(0, room) + "@" + board;
}

bool ParseLeagueFile(const std::string& text, LeagueConfig& config, std::string& error) {
  LeagueConfig c;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w;
    if (!Words(line, w)) return Fail(error, number, "a double quote is not closed");
    if (w.empty()) continue;
    const std::string key = Upper(w[0]);
    if (key == "LEAGUE") {
      if (w.size() < 2) return Fail(error, number, "League needs a name");
      if (line.find('"') != std::string::npos) {
        // Quoted: the words as read, one blank between them.
        c.League = w[1];
        for (size_t i = 2; i < w.size(); ++i) c.League += " " + w[i];
      } else {
        c.League = line.substr(line.find(w[1]));
        c.League = c.League.substr(0, c.League.find(';'));
        while (!c.League.empty() && std::isspace(static_cast<unsigned char>(c.League.back()))) c.League.pop_back();
      }
    } else if (key == "BOARD" || key == "HUB") {
      // The tag is checked and stored in capitals, so "north" becomes NORTH. A repeated line
      // replaces the earlier tag.
      if (w.size() != 2 || !ValidBoardTag(Upper(w[1])))
        return Fail(error, number, key == "HUB" ? "Hub needs one board tag (1 to 8 of A-Z, 0-9)"
                                                : "Board needs one board tag (1 to 8 of A-Z, 0-9)");
      (key == "HUB" ? c.Hub : c.Board) = Upper(w[1]);
    } else if (key == "SLOTS") {
      if (w.size() < 2) return Fail(error, number, "Slots needs the league slots, 1 to 8");
      // Slots from several lines add up, and naming one twice does no harm. The digit is its own
      // index: '7' - '0' sets Slot[7].
      for (size_t i = 1; i < w.size(); ++i) {
        if (w[i].size() != 1 || w[i][0] < '1' || w[i][0] > '8')
          return Fail(error, number, "\"" + w[i] + "\" is not a slot from 1 to 8");
        c.Slot[w[i][0] - '0'] = true;
      }
    } else if (key == "LINK") {
      if (w.size() != 5)
        return Fail(error, number,
                    "Link needs a board tag, an outbound and an inbound directory and a key file (a path with "
                    "blanks in double quotes)");
      // An empty pair of quotes passes the word count above, so emptiness needs its own test.
      for (size_t i = 2; i < 5; ++i)
        if (w[i].empty()) return Fail(error, number, "Link names an empty path");
      LeagueLink link;
      link.Tag = Upper(w[1]);
      link.Outbound = w[2];
      link.Inbound = w[3];
      link.KeyFile = w[4];
      if (!ValidBoardTag(link.Tag)) return Fail(error, number, "\"" + w[1] + "\" is not a board tag");
      for (const LeagueLink& other : c.Links) {
        if (other.Tag == link.Tag) return Fail(error, number, "a second link to " + link.Tag);
      }
      c.Links.push_back(link);
    } else {
      return Fail(error, number, "unknown keyword \"" + w[0] + "\"");
    }
  }
  // From here on, errors carry the number of the last line read, or 0 for an empty text.
  if (c.Board.empty() || c.Hub.empty()) return Fail(error, number, "the file needs a Board and a Hub line");
  bool anySlot = false;
  for (int n = 1; n <= kGameSlots; ++n) anySlot = anySlot || c.Slot[n];
  if (!anySlot) return Fail(error, number, "the file names no league slot");
  for (const LeagueLink& link : c.Links) {
    if (link.Tag == c.Board) return Fail(error, number, "a link to this board itself");
    // As a second link to one tag was refused above, this rule and the next leave a member exactly
    // one link. A hub may have none.
    if (c.Board != c.Hub && link.Tag != c.Hub) return Fail(error, number, "a member links to its hub only");
  }
  if (c.Board != c.Hub && c.Links.empty()) return Fail(error, number, "a member needs a link to its hub");
  c.Present = true;
  config = c;
  return true;
}

bool ReadLeagueFile(LeagueConfig& config, std::string& error) {
  // Cleared first, so every failure below leaves Present false, as does a missing file, which is
  // no error.
  config = LeagueConfig{};
  if (!FileExists(LeagueFileName())) return true;
  std::string text;
  if (uint16_t result = ReadWholeFile(LeagueFileName(), text); result != 0) {
    error = "AXLEAGUE.CFG cannot be read (error " + std::to_string(result) + ")";
    return false;
  }
  // Exactly 65536 bytes still pass.
  if (text.size() > 64 * 1024) {
    error = "AXLEAGUE.CFG is larger than 64 KB";
    return false;
  }
  return ParseLeagueFile(text, config, error);
}
