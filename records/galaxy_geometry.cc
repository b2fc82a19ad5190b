// Distances on the 20 x 20 grid and the travel rule of fleets.
#include "records/galaxy_geometry.h"

#include <cmath>

int CellDistanceSquared(int rowA, int columnA, int rowB, int columnB) {
  const int dc = columnA - columnB, dr = rowA - rowB;
  return dc * dc + dr * dr;
}

int PlanetDistanceSquared(const GameData& g, int a, int b) {
  return CellDistanceSquared(g.Planets[a].Row, g.Planets[a].Column, g.Planets[b].Row, g.Planets[b].Column);
}

// The square root of a whole number held in a double is correctly rounded,
// so a perfect square gives its exact root.
double PlanetDistance(const GameData& g, int a, int b) {
  return std::sqrt(static_cast<double>(PlanetDistanceSquared(g, a, b)));
}

int TravelTurns(double d) { return static_cast<int>((d + 1.0) / 3.0 + 0.999); }

bool FleetArrived(const GameData& g, const FleetRecord& fleet, int t) {
  double d = PlanetDistance(g, fleet.From, fleet.To);
  return 3.0 * (t - static_cast<int>(fleet.LaunchTurn)) - 1.0 >= d;
}
