// How a member's part in a game ends in the door: the surrender request of
// the X command, and the one-time victory and elimination notices.
#ifndef AX_DOOR_SURRENDER_H_
#define AX_DOOR_SURRENDER_H_

// X for a member after turn 15: asks, and records the request on Y.
void SurrenderCommand();

// Records the surrender request and saves the game data, in one cycle under
// the data guard; false (nothing written, the caller told and the status
// screen redrawn) when the galaxy has moved on to a new turn meanwhile.
bool SendSurrender();

// The notices shown on entering a game the daily event decided: each frees
// the caller's player record and makes the rest of the visit an observer's.
void VictoryNotice();
void EliminationNotice();

#endif  // AX_DOOR_SURRENDER_H_
