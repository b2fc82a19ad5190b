// The fleet step of a turn: the fleet file's rotation, arrivals in launch
// order, reinforcements and battles, captures and repulses, the recount of
// every empire's planets and the elimination of empires left with nothing.
#ifndef AX_DAILY_FLEETS_H_
#define AX_DAILY_FLEETS_H_

#include <cstdint>
#include <string>

#include "records/game_records.h"

// Runs the fleet step of game n on Game, with the turn log open, and puts
// the new fleet file in place at once (RotateFleets and CommitFleetFile).
void ProcessFleets(int game);

// The fleet step without its last move: the fleets still in flight are
// written to a temporary file, which stays open until CommitFleetFile; the
// fleet file in force is left as it is.
void RotateFleets(int game);

// True while a rotation's new fleet file waits to be put in place.
bool FleetFilePending();

// Puts the new fleet file of the last rotation in place of the old one as a
// whole (or removes both when no fleet is left in flight). The turn calls it
// once the game data counting the new file is saved; nothing when no
// rotation is pending.
void CommitFleetFile();

// Finishes or discards what a run stopped part-way left under a temporary
// fleet-file name: when the saved game data of one game already counts the
// fleets of the temporary file (and those launched since) while that game's
// fleet file still holds the fleets that had landed, the temporary file's
// fleets followed by the later launches replace the fleet file; any other
// temporary file is removed, the fleet file it was made from being still
// the one in force. Run while the data directory's guard is held.
void RecoverFleetFiles();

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
