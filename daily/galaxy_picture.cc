// The galaxy's picture and its map bulletin.
#include "daily/galaxy_picture.h"

#include <algorithm>

#include "kit/colours.h"
#include "kit/output.h"
#include "records/turn_log.h"

namespace {

constexpr uint8_t kText = static_cast<uint8_t>(Colour::Brown);
constexpr uint8_t kHeading = static_cast<uint8_t>(Colour::Yellow);
constexpr uint8_t kSpace = static_cast<uint8_t>(Colour::DarkGrey);
constexpr uint8_t kMark = static_cast<uint8_t>(Colour::White);
// Columns 66 to 79 give the key 14 characters, so column 80 stays empty.
constexpr size_t kKeyWidth = 79 - (kMapKeyColumn - 1);  // the key's room on a line

bool OnGrid(int v) { return v >= 1 && v <= kGridSize; }

void Add(BulletinLine& line, uint8_t colour, const std::string& text) {
  // Text in the colour of the last piece joins it, so a run of empty cells becomes one piece.
  if (!line.empty() && line.back().Colour == colour) {
    line.back().Text += text;
  } else {
    line.push_back({colour, text});
  }
}

// The length of a line's text.
size_t Width(const BulletinLine& line) {
  size_t n = 0;
  for (const BulletinPiece& p : line) n += p.Text.size();
  return n;
}

// Line k of the key beside the grid (0 its heading): the empires by number
// after the Null empire, each name cut to the room there is.
BulletinLine KeyLine(const GalaxyPicture& picture, size_t k) {
  BulletinLine l;
  if (k == 0) {
    Add(l, kText, "Empires");
  } else if (k <= picture.Empires.size()) {
    const EmpireMark& e = picture.Empires[k - 1];
    Add(l, kHeading, PadLeft(std::to_string(e.Empire), 2) + " ");
    // The number and its space take 3 of the 14 columns, which leaves 11 for the name.
    Add(l, e.Colour, e.Name.substr(0, kKeyWidth - 3));
  }
  return l;
}

}  // namespace

uint8_t EmpireColourOf(int e) { return LogColour(EmpireLetter(e)); }

GalaxyPicture PictureOf(int game, const GameData& g, const Standings& s, const LastNight& night) {
  GalaxyPicture picture;
  picture.Game = game;
  picture.Turn = s.Turn;
  picture.Over = s.Over;
  for (int p = 1; p <= kPlanetCount; ++p) {
    const PlanetRecord& planet = g.Planets[p];
    WorldMark w;
    w.Number = p;
    // Both values must be on the grid, or both stay 0: MapBulletin tests Row alone before it
    // indexes its cells with Column too.
    if (OnGrid(planet.Row) && OnGrid(planet.Column)) {
      w.Row = planet.Row;
      w.Column = planet.Column;
    }
    w.Seen = ViewOfPlanet(g, p, kObserver);
    w.Colour = EmpireColourOf(w.Seen.Owner);
    w.Attacked = std::find(night.Battlefields.begin(), night.Battlefields.end(), p) != night.Battlefields.end();
    picture.Worlds.push_back(w);
  }
  picture.Empires.push_back({0, "Null", EmpireColourOf(0), s.NullWorlds, EmpireStatus::kActive});
  std::vector<StandingsRow> rows = s.Rows;
  // Sorts a copy, since s is const; the key lists the empires by number after Null.
  std::sort(rows.begin(), rows.end(), [](const StandingsRow& a, const StandingsRow& b) { return a.Empire < b.Empire; });
  for (const StandingsRow& r : rows) picture.Empires.push_back({r.Empire, r.Name, EmpireColourOf(r.Empire), r.Planets, r.Status});
  return picture;
}

// Gives 23 lines: title, ruler, 20 rows and the legend. Grid row r is line r + 2, as kMapGridTop
// states, so a line added above the grid must change that constant too.
Bulletin MapBulletin(const GalaxyPicture& picture) {
  // The worlds by their cells.
  const WorldMark* cells[kGridSize + 1][kGridSize + 1] = {};
  // Of two worlds on one cell the earlier in the list is drawn, which from PictureOf is the lower
  // number.
  for (const WorldMark& w : picture.Worlds)
    if (w.Row != 0 && cells[w.Row][w.Column] == nullptr) cells[w.Row][w.Column] = &w;

  Bulletin b;
  b.push_back({{kHeading, "Astrarch"},
               {kText, "  Game "},
               {kHeading, std::to_string(picture.Game)},
               {kText, picture.Over ? "  The galaxy at the end, turn " : "  The galaxy after turn "},
               {kHeading, std::to_string(picture.Turn)}});
  BulletinLine ruler = {{kText, "   "}};
  for (int c = 1; c <= kGridSize; ++c) Add(ruler, kText, PadLeft(std::to_string(c), 3));
  b.push_back(ruler);
  for (int r = 1; r <= kGridSize; ++r) {
    BulletinLine l = {{kText, PadLeft(std::to_string(r), 3)}};
    for (int c = 1; c <= kGridSize; ++c) {
      const WorldMark* w = cells[r][c];
      if (w == nullptr) {
        Add(l, kSpace, "  .");
        continue;
      }
      // The mark is a blank when there was no attack, to keep the cell three wide. In grid column
      // 1 it stands in screen column 4 and the digits in 5 and 6, which agrees with
      // MapCellColumn(1) = 5.
      Add(l, kMark, w->Attacked ? "*" : " ");
      Add(l, w->Colour, PadLeft(std::to_string(w->Number), 2));
    }
    // Row 1 carries the heading and row 2 the Null empire, so the 20 rows have room for 19
    // entries.
    const BulletinLine key = KeyLine(picture, static_cast<size_t>(r - 1));
    if (!key.empty()) {
      // A row is 3 + 20 * 3 = 63 characters wide, so 2 spaces bring the key to column 66. The
      // subtraction is unsigned: a row wider than 65 would wrap to a huge count.
      Add(l, kText, std::string(static_cast<size_t>(kMapKeyColumn - 1) - Width(l), ' '));
      l.insert(l.end(), key.begin(), key.end());
    }
    b.push_back(l);
  }
  b.push_back({{kText, "Each world in its empire's colour; "},
               {kMark, "*"},
               {kText, " a world attacked last night."}});
  return b;
}

std::string MapName(int game, bool ansi) { return "AXMAP" + GameDigit(game) + (ansi ? ".ANS" : ".ASC"); }
