// Distances on the 20 x 20 grid and the travel rule of fleets.
#include "records/galaxy_geometry.h"

#include <cmath>

int PlanetDistanceSquared(const GameData& g, int a, int b) {
  int dc = static_cast<int>(g.Planets[a].Column) - static_cast<int>(g.Planets[b].Column);
  int dr = static_cast<int>(g.Planets[a].Row) - static_cast<int>(g.Planets[b].Row);
  return dc * dc + dr * dr;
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
