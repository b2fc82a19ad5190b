#include "records/game_view.h"

PlanetView ViewOfPlanet(const GameData& g, int p, int viewer) {
  const PlanetRecord& planet = g.Planets[p];
  PlanetView v;
  v.Owner = planet.Owner;
  if (planet.Owner == 0) return v;
  v.Figures = true;
  v.Production = planet.Production;
  v.Ships = viewer != kObserver && planet.Owner == viewer ? planet.Ships : planet.ReportedShips;
  return v;
}
