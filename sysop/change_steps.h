// The steps every change of axsysop takes (sysop/changes.cc defines them;
// the commands of sysop/changes.cc and sysop/robot_changes.cc take them):
// the plan told and confirmed, the guard taken with a journal resolved and
// the daily log begun, the lines of the change told and logged, the guard
// let go with the log's end line.
#ifndef AX_SYSOP_CHANGE_STEPS_H_
#define AX_SYSOP_CHANGE_STEPS_H_

#include <string>

#include "records/commit.h"
#include "records/game_records.h"

// Prints plan and asks the sysop to confirm it (unless --yes): true for an
// answer beginning with y or Y.
bool Confirmed(const std::string& plan);

// The guarded part of a change: the guard taken (giving up after the
// door's bound), a journal left by a stopped program resolved, the random
// generator seeded, the daily log opened with the change's first line
// ("Astrarch maintenance: what."). False (the guard held too long) when
// nothing was touched.
bool BeginChange(const std::string& what);

// The daily log's end line of the change, the log closed, the guard let go.
void EndChange();

// The refusal when the guard was held too long (exit 33).
int GuardHeld();

// Tells and logs a line of the change.
void Tell(const std::string& line);

// Whether slot n is a league slot of the league file (false when there is
// none, or it is refused).
bool LeagueSlot(int n);

// Writes c (every file it changes checked writable first) and returns 0;
// or tells and logs the run-time error of the file that is not writable,
// ends the change and returns the error, nothing changed.
int CommitOrTell(Commit& c);

// The night's routines work on the game in Night: game n's data, its
// slots and an empty change for it, its turn-log section begun (without a
// header: what it tells goes on from the newest section).
void HoldGameAsTheNightDoes(int n, const GameSlot slots[kGameSlots], const GameData& g, const std::string& what);

// Makes the night's change of game n with its turn-log lines and the
// master file; 0, or the run-time error of a file that fails (told, the
// change ended).
int CommitAsTheNightDoes();

#endif  // AX_SYSOP_CHANGE_STEPS_H_
