// The one definition of distance and travel time, shared by both programs.
#ifndef AX_RECORDS_GALAXY_GEOMETRY_H_
#define AX_RECORDS_GALAXY_GEOMETRY_H_

#include "records/game_records.h"

// Squared distance between the cells (row, column) a and b.
int CellDistanceSquared(int rowA, int columnA, int rowB, int columnB);

// Squared distance between planets a and b (0 to 722).
int PlanetDistanceSquared(const GameData& g, int a, int b);

// Distance between planets a and b; exact for a perfect square.
double PlanetDistance(const GameData& g, int a, int b);

// Turns a fleet needs for distance d: Trunc((d + 1) / 3 + 0.999).
int TravelTurns(double d);

// True when the fleet has arrived in the processing that raised Turn to t:
// 3 * (t - LaunchTurn) - 1 >= d.
bool FleetArrived(const GameData& g, const FleetRecord& fleet, int t);

#endif  // AX_RECORDS_GALAXY_GEOMETRY_H_
