/*
 * Copies out of a game only what one viewer may see, with ViewOfEmpire passing every planet
 * through the single rule in ViewOfPlanet.
 */
#include "records/game_view.h"

#include "records/game_rules.h"

PlanetView ViewOfPlanet(const GameData& g, int p, int viewer) {
  const PlanetRecord& planet = g.Planets[p];
  PlanetView v;
  v.Row = planet.Row;
  v.Column = planet.Column;
  v.Owner = planet.Owner;
  // Returning here leaves Figures false and both numbers 0, so the Null empire's strength never
  // enters the view.
  if (planet.Owner == 0) return v;
  v.Figures = true;
  v.Production = planet.Production;
  v.Ships = viewer != kObserver && planet.Owner == viewer ? planet.Ships : planet.ReportedShips;
  return v;
}

bool LaunchOffered(const EmpireRecord& empire) {
  return empire.Active && empire.PlanetCount > 0 && !empire.SurrenderPending;
}

EmpireView ViewOfEmpire(const GameData& g, int e) {
  EmpireView v;
  const EmpireRecord& own = g.Empires[e];
  v.Empire = e;
  v.Turn = g.Turn;
  v.ShipsInSpace = own.ShipsInSpace;
  v.FleetsInSpace = own.FleetsInSpace;
  v.MayLaunch = LaunchOffered(own);
  v.MaySurrender = g.Turn >= kSurrenderFromTurn;
  v.EmpireCount = EmpireCount(g);
  // Entry 0 and those past EmpireCount keep their defaults, since empires count from 1.
  for (int k = 1; k <= v.EmpireCount; ++k) {
    const EmpireRecord& rival = g.Empires[k];
    v.Empires[k] = {rival.Name, rival.PlanetCount, rival.Finished, rival.Winner};
  }
  for (int p = 1; p <= kPlanetCount; ++p) v.Planets[p] = ViewOfPlanet(g, p, e);
  return v;
}
