// One turn of a game in progress: the turn log's section, production, the
// galaxy news, the fleet step, the end-of-game check and the saves.
#ifndef AX_DAILY_TURN_PROCESSING_H_
#define AX_DAILY_TURN_PROCESSING_H_

// Processes one turn of game n (1 to 8), with Night.Slots loaded.
void ProcessTurn(int game);

// Lets every planet of Night.Game produce ships for its turn; may set off
// abdications.
void RunProduction();

#endif  // AX_DAILY_TURN_PROCESSING_H_
