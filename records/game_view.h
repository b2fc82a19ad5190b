// What a caller is shown of a game: the one rule that the door's screens
// and the night's published pages (the web pages, the map bulletin) share.
// Every caller sees the turn, the owner of every world and, of a world an
// empire holds, its production and a ship figure: the world's own ships to
// its owner, the reported ships (taken each night) to everyone else. Of a
// world of the Null empire no figure is shown, and no fleet in flight is
// shown to anyone but its own admiral (the door's turn line). An observer,
// a caller not in the game (and every reader of the pages), owns no world,
// so sees only the reported ships.
#ifndef AX_RECORDS_GAME_VIEW_H_
#define AX_RECORDS_GAME_VIEW_H_

#include <cstdint>

#include "records/game_records.h"

// The viewer who plays in no game (and the pages' reader).
constexpr int kObserver = 0;

// What a viewer is shown of one world.
struct PlanetView {
  int Owner = 0;         // the empire that holds it (0 the Null empire)
  bool Figures = false;  // production and ships are shown: an empire's world, not the Null empire's
  int Production = 0;    // its production, when Figures
  int32_t Ships = 0;     // its ships as the viewer is shown them, when Figures
};

// World p (1 to kPlanetCount) of g as empire viewer (kObserver: a caller
// not in the game) is shown it.
PlanetView ViewOfPlanet(const GameData& g, int p, int viewer);

#endif  // AX_RECORDS_GAME_VIEW_H_
