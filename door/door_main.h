// The door's main program: display-mode menu, title, caller lookup and the
// main menu, from which the lobby and the game screens are entered.
#ifndef AX_DOOR_DOOR_MAIN_H_
#define AX_DOOR_DOOR_MAIN_H_

#include <cstdint>

#include "records/game_records.h"

// The door's copy of the games master file, read once by IdentifyCaller
// (all slots free when the file is missing); the lobby changes it and
// writes it back whole.
extern GameSlot DoorSlots[8];

// The caller's player record, found or added at start-up (FindOrAddPlayer);
// the lobby and the end-of-game notices change and rewrite it.
extern PlayerRecord CurrentPlayer;

// Start-up summary of DoorSlots (set by IdentifyCaller): true while no slot
// was seen in progress, finished, or collecting players. Only the lobby
// changes them later (creating a game clears NoneOpen).
extern bool NoneInProgress, NoneCompleted, NoneOpen;

// Slots in use at start-up (InProgress, Completed or Open); the lobby adds
// one for each game it creates.
extern uint8_t UsedSlots;

// The game last chosen from the main menu or created by the lobby (1 to 8,
// 0 before any choice).
extern int SelectedGame;

// Runs the door after the kit's start-up: display-mode menu, title, caller
// lookup and main menu for a known caller, else the missing-name screen.
// Returns the exit code (0).
int RunDoor();

// The title screen; waits for a key.
void ShowTitle();

// The screen for a start without a caller name; waits for a key.
void ShowMissingDirective();

// Loads the master image (zero slots when the file is missing), computes
// the start-up summary and finds or adds the caller's record. False when
// the player list is full (no record number left for the caller; nothing
// was written).
bool IdentifyCaller();

// Tells the caller the player list has no room for them; waits for a key.
void ShowPlayerListFull();

// Computes NoneInProgress, NoneCompleted, NoneOpen and UsedSlots from
// DoorSlots.
void ComputeStartUpSummary();

// Draws the main menu once (full window, cleared).
void DrawMainMenu();

// The main-menu loop: returns when the caller quits or SessionOver is set.
void MainMenu();

#endif  // AX_DOOR_DOOR_MAIN_H_
