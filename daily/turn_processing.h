// One turn of a game in progress: the turn log's section, production, the
// galaxy news, the fleet step, the end-of-game check and the saves.
#ifndef AX_DAILY_TURN_PROCESSING_H_
#define AX_DAILY_TURN_PROCESSING_H_

#include <string>

// Processes one turn of game n (1 to 8), with Slots loaded.
void ProcessTurn(int game);

// Lets every planet of Game produce ships for the turn Game.Turn; may set
// off abdications.
void RunProduction();

// Opens game n's turn log for appending (creates it when it is missing).
void OpenTurnLog(int game);

// Writes one markup line to the open turn log.
void TurnLogLine(const std::string& line);

// Closes the turn log.
void CloseTurnLog();

// The game being processed, 1 to 8; set by ProcessTurn (and by tests).
extern int TurnGame;

#endif  // AX_DAILY_TURN_PROCESSING_H_
