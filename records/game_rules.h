// The rules a change to a game must pass, whoever makes it: the door for
// its caller, or the league program for a caller of another board. Each
// works on plain records; the callers read them afresh under the data
// guard and write what these routines changed.
#ifndef AX_RECORDS_GAME_RULES_H_
#define AX_RECORDS_GAME_RULES_H_

#include <cstdint>

#include "records/game_records.h"

// A fleet launch's checks on its origin and its ship count: the refusal
// text, or nullptr when the launch may go on.
const char* OriginRefusal(const PlanetRecord& origin, int empire);
const char* CountRefusal(const PlanetRecord& origin, int32_t ships);

// The first turn on which an admiral may ask to surrender: from turn 16 on
// (turn 16 included) the door takes the X command and the hub a member's
// surrender order; before it, X does nothing and the order is refused.
constexpr uint16_t kSurrenderFromTurn = 16;

// The game a record ties its caller to: its Game while that slot is open
// or in progress, else 0 (the game is over or gone).
int LiveGame(const PlayerRecord& p, const GameSlot slots[8]);

// The record's entry in slot's Players: the one its PlayerNumber names when
// that holds its record number, else wherever the number is found; 0 when
// the record is not listed.
int RecordEntry(const GameSlot& slot, const PlayerRecord& p);

// Adds record number r to a slot still collecting players and not full, at
// its first empty entry of 1 to 9 (Full once nine are in): the entry, or 0
// when the slot takes no one (nothing changed).
int AddEntry(GameSlot& slot, uint16_t r);

// Takes entry gap out of slot's Players: the last entry moves into the gap,
// and Full, Ready and Open follow the count left. Returns the record number
// of the player moved, 0 when the gap was the last entry.
uint16_t RemoveEntry(GameSlot& slot, int gap);

// The empire of game g that record number r plays and may still give
// orders for (active, not finished); 0 when none.
int EmpireOfRecord(const GameData& g, uint16_t r);

#endif  // AX_RECORDS_GAME_RULES_H_
