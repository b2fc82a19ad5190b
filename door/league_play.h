// The door on a board of a league: the league slots' games are played
// here as any other, their players' records kept in the league's roster
// under league names ("Name@TAG"). On the hub every change is made to the
// league's own files; on a member board it is made to the replica at once,
// so that the caller sees it, and the same change is queued, in the same
// commit, as an order for the hub (records/league_orders.h).
#ifndef AX_DOOR_LEAGUE_PLAY_H_
#define AX_DOOR_LEAGUE_PLAY_H_

#include <string>

#include "records/commit.h"
#include "records/league_orders.h"

// Reads the data directory's league file into Records.League. False, with
// the reason, when it is there but wrong: the door then plays no game.
bool LoadLeague(std::string& error);

// The slot a new game takes: on a board of a league the first free league
// slot (a league game finds its players sooner), else the first free slot;
// 0 when every slot is in use.
int SlotForNewGame(const GameSlot slots[kGameSlots]);

// True when game n is a league game whose changes go to a hub as orders.
bool QueuesOrders(int game);

// Adds order o for game n to commit c when QueuesOrders(n); the order
// names the caller by its league name.
void QueueForHub(Commit& c, int game, LeagueOrder o);

// Under the data guard, the caller's record for a change to game n's
// players (a RecordFinder, records/game_rules.h), and list the list that
// keeps them: `me` when that list already holds the caller's record, else
// the caller's record in the other list (added to the roster, in c, when
// missing), which becomes the caller's record (Door.CurrentPlayer and
// Door.CallerList). False when the roster is full.
bool CallerRecordFor(Commit& c, int game, PlayerRecord& me, std::string& list);

// Before the caller, tied to no game, visits game n: the caller's record in
// the list that holds game n's players becomes the caller's record (when
// there is one), so that the visit knows the caller as that game does.
void CallerRecordForVisit(int game);

// After the caller is identified: the caller's record in the roster
// becomes the caller's record when it, and not the board's, ties the
// caller to a game. Then the notices of the caller's refused orders are
// shown and taken out of the notice file.
void IdentifyLeagueCaller();

// Tells the sysop's caller that the league file is wrong.
void ShowLeagueFileError(const std::string& error);

#endif  // AX_DOOR_LEAGUE_PLAY_H_
