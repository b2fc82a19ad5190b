// The galaxy as a picture: one model of a game's map, drawn by the web
// page's SVG (daily/web_pages.h) and by the ANSI map bulletin AXMAPn alike,
// so that the two never show different galaxies. Each world is where the
// game data puts it, in its owner's colour (the colour the turn log gives
// that empire), with what an observer is shown of it (records/game_view.h)
// and whether a fleet attacked it last night.
//
// The map bulletin, AXMAPn.ANS and AXMAPn.ASC, fits 80 x 24: the title,
// the column numbers, the 20 rows of the grid (each world's number in its
// cell, three columns a cell as on the door's screen map, '*' before a
// world attacked last night, '.' for empty space), the empires in their
// colours beside the grid, and a line that tells the marks.
#ifndef AX_DAILY_GALAXY_PICTURE_H_
#define AX_DAILY_GALAXY_PICTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "daily/bulletins.h"
#include "records/game_records.h"
#include "records/game_view.h"

// One world of the picture.
struct WorldMark {
  int Number = 0;              // 1 to kPlanetCount
  int Row = 0, Column = 0;     // its cell, 1 to 20; 0 when the data puts it off the grid (not drawn)
  PlanetView Seen;             // what an observer is shown of it
  uint8_t Colour = 14;         // its owner's PC colour (0-15)
  bool Attacked = false;       // a fleet attacked it last night
};

// One empire of the picture's key.
struct EmpireMark {
  int Empire = 0;              // 0 the Null empire
  std::string Name;            // its admiral, as the bulletins show it
  uint8_t Colour = 14;
  int Worlds = 0;
  EmpireStatus Status = EmpireStatus::kActive;  // the Null empire: kActive
};

struct GalaxyPicture {
  int Game = 0;
  long Turn = 0;                   // the turn the galaxy stands after
  bool Over = false;
  std::vector<WorldMark> Worlds;   // every world, by number
  std::vector<EmpireMark> Empires; // the Null empire, then the empires by number
};

// The PC colour of empire e (0 the Null empire).
uint8_t EmpireColourOf(int e);

// Game n's picture from its data, its standings and its last night.
GalaxyPicture PictureOf(int game, const GameData& g, const Standings& s, const LastNight& night);

// The map bulletin's lines (RenderAnsi / RenderPlain write them).
Bulletin MapBulletin(const GalaxyPicture& picture);

// AXMAPn.ANS / AXMAPn.ASC, without a directory.
std::string MapName(int game, bool ansi);

// The map bulletin's layout: where world cells and the key sit (1-based
// columns and lines on an 80 x 24 screen).
constexpr int kMapGridTop = 3;    // the line of row 1
constexpr int kMapKeyColumn = 66; // where the key of the empires begins
// The column of the first digit of the world in grid column c (two digits,
// right-aligned; the mark of an attack just before).
constexpr int MapCellColumn(int c) { return 3 * c + 2; }

#endif  // AX_DAILY_GALAXY_PICTURE_H_
