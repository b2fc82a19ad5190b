// What a caller is shown of a game: the one rule that the door's screens
// and the night's published pages (the web pages, the map bulletin) share.
// Every caller sees the turn, the owner of every world and, of a world an
// empire holds, its production and a ship figure: the world's own ships to
// its owner, the reported ships (taken each night) to everyone else. Of a
// world of the Null empire no figure is shown, and no fleet in flight is
// shown to anyone but its own admiral (the door's turn line). An observer,
// a caller not in the game (and every reader of the pages), owns no world,
// so sees only the reported ships. A robot admiral decides its orders on
// its empire's view alone (ViewOfEmpire): the same sight as the door's.
#ifndef AX_RECORDS_GAME_VIEW_H_
#define AX_RECORDS_GAME_VIEW_H_

#include <cstdint>
#include <string>

#include "records/game_records.h"

// The viewer who plays in no game (and the pages' reader).
constexpr int kObserver = 0;

// What a viewer is shown of one world.
struct PlanetView {
  uint8_t Row = 0, Column = 0;  // its place on the grid, shown always
  int Owner = 0;         // the empire that holds it (0 the Null empire)
  bool Figures = false;  // production and ships are shown: an empire's world, not the Null empire's
  int Production = 0;    // its production, when Figures
  int32_t Ships = 0;     // its ships as the viewer is shown them, when Figures
};

// World p (1 to kPlanetCount) of g as empire viewer (kObserver: a caller
// not in the game) is shown it.
PlanetView ViewOfPlanet(const GameData& g, int p, int viewer);

// An empire as the player listing shows it.
struct RivalView {
  std::string Name;
  uint8_t PlanetCount = 0;
  bool Finished = false, Winner = false;  // "dead", "winner"
};

// Whether the status screen offers an empire's admiral the [S]end command:
// in play, holding a world, its surrender not asked for.
bool LaunchOffered(const EmpireRecord& empire);

// The whole of what the door shows empire e's admiral: the turn, the
// turn line's own ships and fleets in deep space, the commands offered,
// every planet and every empire of the listing.
struct EmpireView {
  int Empire = 0;
  uint16_t Turn = 0;
  int32_t ShipsInSpace = 0;    // the empire's own, in its fleets in flight
  uint16_t FleetsInSpace = 0;
  bool MayLaunch = false;      // [S]end is offered
  bool MaySurrender = false;   // X is taken (from kSurrenderFromTurn on)
  int EmpireCount = 0;         // empires 1 to EmpireCount are listed
  RivalView Empires[kEmpireMax + 1];
  PlanetView Planets[kPlanetCount + 1];  // 1 to kPlanetCount
};

EmpireView ViewOfEmpire(const GameData& g, int e);

#endif  // AX_RECORDS_GAME_VIEW_H_
