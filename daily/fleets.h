// The fleet step of a turn: the fleet file's rotation, arrivals in launch
// order, reinforcements and battles, captures and repulses, the recount of
// every empire's planets and the elimination of empires left with nothing.
#ifndef AX_DAILY_FLEETS_H_
#define AX_DAILY_FLEETS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "records/game_records.h"

// Runs the fleet step of game n on Night.Game, with the turn log open, and
// puts the new fleet file in place at once (RotateFleets and
// CommitFleetFile): a fleet step on its own, as the tests run it; the night
// stages the file with the rest of the turn instead.
void ProcessFleets(int game);

// The fleet step without its last move: the fleet file is read whole, the
// arrivals land, and the fleets still in flight make the new fleet file in
// memory; the file in force is left as it is. Records the door could never
// have written, and fleets launched after the game's turn (left from an
// earlier game of the slot), are dropped unfought. A fleet file that
// cannot be read throws GameFileFailure.
void RotateFleets(int game);

// True while a rotation's new fleet file waits to be put in place (for the
// tests of a stopped night).
bool FleetFilePending();

// Adds the pending new fleet file to commit c as the whole fleet file (its
// deletion when no fleet is left in flight); nothing when none is pending.
void StageFleetFile(Commit& c);

// Commits the pending new fleet file alone (see ProcessFleets).
void CommitFleetFile();

// Forgets the pending new fleet file.
void DiscardFleetFile();

// The fleet temporaries a run of an earlier version of the night may have
// left in the data directory ("FLEETS", a game's digit, "." and three
// letters from "@" to "Y"): of game n, or of every game for 0. Files only.
std::vector<std::string> FleetTemporaries(int game);

// Finishes or discards what a run of an earlier version stopped part-way
// left under a temporary fleet-file name: when the saved game data of one
// game already counts the fleets of the temporary file (and those launched
// since) while that game's fleet file still holds the fleets that had
// landed, the temporary file's fleets followed by the later launches
// replace the fleet file; any other temporary file is removed, the fleet
// file it was made from being still the one in force. Each as one commit;
// a directory under such a name, or files that cannot be read or written,
// never stop the run. Run while the data directory's guard is held.
void RecoverFleetFiles();

// Lands one fleet that has arrived: reinforcement or battle, and outcome.
void LandFleet(const FleetRecord& fleet);

// Fights a battle, volley by volley, until one side has no ships left.
// Returns the number of shots that drew a random number.
uint64_t ResolveBattle(int32_t& attackers, int32_t& defenders);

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
