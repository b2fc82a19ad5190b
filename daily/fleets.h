// The fleet step of a turn: the fleet file's rotation, arrivals in launch
// order, reinforcements and battles, captures and repulses, the recount of
// every empire's planets and the elimination of empires left with nothing.
#ifndef AX_DAILY_FLEETS_H_
#define AX_DAILY_FLEETS_H_

#include <cstdint>
#include <string>

#include "records/game_records.h"

// Runs the fleet step of game n on Game, with the turn log open.
void ProcessFleets(int game);

// Lands one fleet that has arrived: reinforcement or battle, and outcome.
void LandFleet(const FleetRecord& fleet);

// Fights a battle, volley by volley, until one side has no ships left.
// Returns the number of shots that drew a random number.
uint64_t ResolveBattle(int32_t& attackers, int32_t& defenders);

// The hit chance of one shot with these forces.
double HitChance(int32_t attackers, int32_t defenders);

// Sets every empire's PlanetCount from the planets' owners and eliminates
// empires left with no planet and no fleet.
void RecountPlanets();

// Writes the elimination lines of empire e, marks it Finished and lowers
// EmpiresLeft.
void EliminateEmpire(int e);

// One of the ten verbs of an elimination, drawn at random.
std::string PickDefeatVerb();

// False for a record the door could never have written (no ships, a planet
// outside 1 to 45, an empire above 10); such a record is dropped unfought.
bool FleetRecordUsable(const FleetRecord& fleet);

#endif  // AX_DAILY_FLEETS_H_
