// Fuzzes the web pages' writer with what a hostile directory or a league
// peer could hand it: a game data file (the input's first 1782 bytes,
// zeros after a short input), then admirals' names of any bytes (a length
// byte and the name, for empires 1 to 10), then the night's events (7
// bytes each). The game's page and the index are written twice: with the
// names as they are, and with every '<', '>', '"' and '\'' in them turned
// into a letter. Since a name must only ever reach the page escaped, the
// two pages hold exactly as many of each of those characters: one more in
// the first is a name's character written as markup. The map bulletin
// drawn from the same picture must be plain text of at most 24 lines of 79
// columns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "daily/bulletins.h"
#include "daily/galaxy_picture.h"
#include "daily/web_pages.h"
#include "records/record_format.h"

namespace {

// The name with the markup characters turned into letters.
std::string Neutral(std::string s) {
  for (char& c : s) {
    if (c == '<') c = 'L';
    if (c == '>') c = 'G';
    if (c == '"') c = 'Q';
    if (c == '\'') c = 'A';
  }
  return s;
}

struct Input {
  GameData Game;
  std::vector<TurnEvent> Events;  // names filled in from the game
};

Input Read(const uint8_t* data, size_t size) {
  Input in;
  std::vector<uint8_t> bytes(data, data + std::min(size, kGameDataSize));
  bytes.resize(kGameDataSize, 0);
  DecodeGameData(bytes.data(), in.Game);
  size_t at = std::min(size, kGameDataSize);
  for (int e = 1; e <= 10 && at < size; ++e) {
    const size_t want = data[at] % (kNameMax + 1);
    ++at;
    const size_t length = std::min(want, size - at);
    in.Game.Empires[e].Name.assign(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  for (; at + 7 <= size; at += 7) {
    TurnEvent t;
    t.Kind = static_cast<TurnEventKind>(data[at] % 8);
    t.Empire = data[at + 1] % 11;
    t.Defender = data[at + 2] % 11;
    t.World = data[at + 3] % (kPlanetCount + 1);
    t.Outcome = static_cast<BattleOutcome>(data[at + 4] % 3);
    t.Aftermath = static_cast<RebelAftermath>(data[at + 4] / 3 % 3);
    t.Ships = data[at + 5] * 1000 + data[at + 6];
    t.Defenders = data[at + 6];
    t.Left = data[at + 5];
    t.Drawn = "Wolfe 359";
    in.Events.push_back(t);
  }
  return in;
}

// The page and the index of the game, its names neutral or not.
std::string Pages(Input in, bool neutral) {
  GameData& g = in.Game;
  if (neutral)
    for (EmpireRecord& e : g.Empires) e.Name = Neutral(e.Name);
  SectionEvents told;
  told.Turn = g.Turn == 0 ? 1 : g.Turn;
  for (TurnEvent t : in.Events) {
    t.Name = g.Empires[t.Empire].Name;
    t.DefenderName = g.Empires[t.Defender].Name;
    told.Events.push_back(t);
  }
  PageGame page;
  page.Game = 3;
  page.Slot.InProgress = g.EndTurn <= 1;
  page.Slot.Completed = !page.Slot.InProgress;
  page.Known = page.Rewrite = true;
  page.Data = g;
  page.Standing = StandingsOf(g);
  page.Night = LastNightOfEvents(g, told);
  std::vector<PageGame> games(8);
  for (int n = 1; n <= 8; ++n) games[n - 1].Game = n;
  games[2] = page;
  const std::vector<FameEntry> fame = {{"3-9-0", "1/1/2027", 3, 9, 4, g.Empires[1].Name}};
  LeagueConfig league;
  league.Present = true;
  league.League = "Orion";
  league.Board = "NORTH";
  league.Hub = "HUB";

  // The map bulletin of the same picture.
  const std::string map = RenderPlain(MapBulletin(PictureOf(3, g, page.Standing, page.Night)));
  size_t column = 0, lines = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(map[i]);
    if (c == '\r' && i + 1 < map.size() && map[i + 1] == '\n') {
      ++i;
      ++lines;
      column = 0;
    } else if (c < 32 || c == 127 || ++column > 79) {
      abort();
    }
  }
  if (lines > 24) abort();
  return GamePageHtml(page, "1/1/2027") + IndexPageHtml(games, &fame, league, "1/1/2027");
}

size_t Count(const std::string& s, char c) { return static_cast<size_t>(std::count(s.begin(), s.end(), c)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Input in = Read(data, size);
  const std::string pages = Pages(in, false);
  const std::string neutral = Pages(in, true);
  for (char c : {'<', '>', '"', '\''})
    if (Count(pages, c) != Count(neutral, c)) abort();
  return 0;
}
