// One turn of a game in progress: the turn log's section, production, the
// galaxy news, the fleet step, the end-of-game check and the saves.
#ifndef AX_DAILY_TURN_PROCESSING_H_
#define AX_DAILY_TURN_PROCESSING_H_

#include <string>
#include <string_view>

#include "records/commit.h"

// Processes one turn of game n (1 to 8), with Slots loaded.
void ProcessTurn(int game);

// Lets every planet of Game produce ships for the turn Game.Turn; may set
// off abdications.
void RunProduction();

// Begins game n's turn-log section, gathered in memory.
void OpenTurnLog(int game);

// Adds one markup line to the section.
void TurnLogLine(std::string_view line);

// Ends the section and commits it, appended to the turn log (created when
// it is missing) in one write, with the rest of the game's change gathered
// so far (GameChange): for parts of a turn run on their own.
void CloseTurnLog();

// Adds the section's append to commit c and ends it (the night's way).
void StageTurnLog(Commit& c);

// Ends the section without writing it.
void DiscardTurnLog();

// The game being processed, 1 to 8; set by ProcessTurn (and by tests).
extern int TurnGame;

#endif  // AX_DAILY_TURN_PROCESSING_H_
