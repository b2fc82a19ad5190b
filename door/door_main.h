// The door's main program: display-mode menu, title, caller lookup and the
// main menu, from which the lobby and the game screens are entered.
#ifndef AX_DOOR_DOOR_MAIN_H_
#define AX_DOOR_DOOR_MAIN_H_

#include "records/game_records.h"

// The door's copy of the games master file, read when the main menu starts
// and after each return to it (set by the main menu and the lobby).
extern GameSlot DoorSlots[8];

// The caller's player record, found or added at start-up (FindOrAddPlayer);
// the lobby and the end-of-game notices change and rewrite it.
extern PlayerRecord CurrentPlayer;

// Runs the door after the kit's start-up: returns the exit code.
int RunDoor();

#endif  // AX_DOOR_DOOR_MAIN_H_
