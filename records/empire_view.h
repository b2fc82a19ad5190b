// What an admiral is shown of a game: the rule the door's status screen,
// its map and its player listing draw by, as data. The door draws each
// planet's entry from it, and a robot admiral decides its orders on it
// alone: the same sight for both, nothing more (no fleet in flight of
// another empire, no world's figures the screen does not show).
#ifndef AX_RECORDS_EMPIRE_VIEW_H_
#define AX_RECORDS_EMPIRE_VIEW_H_

#include <cstdint>
#include <string>

#include "records/game_records.h"

// A planet as the status screen shows it to empire `viewer` (0: an
// observer). Its place and owner are shown always; its production and
// ships only when an empire holds it (Shown): the viewer's own ships as
// they are, another empire's as reported at the last night. A world of the
// Null empire shows neither.
struct PlanetView {
  uint8_t Row = 0, Column = 0;
  uint8_t Owner = 0;       // 0 the Null empire
  bool Shown = false;      // Production and Ships are shown
  uint16_t Production = 0;
  int32_t Ships = 0;
};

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

#endif  // AX_RECORDS_EMPIRE_VIEW_H_
