// The door's side of the data directory's guard: every change the door
// makes to the game files is one cycle of reading what it changes afresh,
// checking again what the change depends on, and writing, all under the
// guard, so that it never undoes a change another node or the nightly event
// made meanwhile. No cycle waits for a key while it holds the guard.
#ifndef AX_DOOR_DOOR_GUARD_H_
#define AX_DOOR_DOOR_GUARD_H_

#include <string>

#include "records/game_records.h"
#include "records/game_rules.h"

// Takes the guard for one change; when the nightly event (or another node)
// keeps it for more than a moment, tells the caller that the galaxy is
// being updated and goes on waiting. A change a stopped program left
// unfinished is then resolved (records/commit.h) before anything is read.
void TakeGalaxyGuard();

// Lets go of the guard taken by TakeGalaxyGuard.
void ReleaseGalaxyGuard();

// Holds the guard for the lifetime of a block.
struct GalaxyGuard {
  GalaxyGuard() { TakeGalaxyGuard(); }
  ~GalaxyGuard() { ReleaseGalaxyGuard(); }
  GalaxyGuard(const GalaxyGuard&) = delete;
  GalaxyGuard& operator=(const GalaxyGuard&) = delete;
};

// The line the caller is shown while the door waits for the guard.
void GalaxyUpdateNotice();

// Tells a caller in a game that the galaxy has moved on to a new turn since
// the status screen was drawn, so that nothing was changed, waits for a key
// and redraws the status screen from the game data as it is now.
void MovedOnNotice();

// Re-reads the game data file before a write: when another node or the
// daily event changed it since this visit last read or wrote it, the
// visit's copy (Door.InGameData) is replaced by the file's and true is
// returned.
bool RefreshGameData();

// Writes the visit's copy of the game data whole: alone, or as part of
// commit c, which it then makes (the other files of the change staged in c
// beforehand).
void StoreGameData();
void StoreGameData(Commit& c);

// Makes commit c, a change to the visit's game whose rule
// (records/game_rules.h) changed the visit's copy of the game data and
// staged what it writes; labelled as a change to the game when it has no
// label of its own. The visit's copy is then the file's.
void RunGameChange(Commit& c);

// Record `known` (by its record number) as the list named name holds it
// now; `known` itself when the list has no such record.
PlayerRecord FreshRecord(const std::string& name, const PlayerRecord& known);

// The caller's record (CurrentPlayer's record number) as its list
// holds it now; CurrentPlayer itself when the list has no such record.
PlayerRecord FreshCallerRecord();

// Adds the caller's record, rewritten in place, to commit c.
void StageCallerRecord(Commit& c, const PlayerRecord& p);

// The list holding the caller's record: the board's player list, or the
// league's roster while the caller plays a league game.
std::string CallerListName();

#endif  // AX_DOOR_DOOR_GUARD_H_
