// The door's main program: display-mode menu, title, caller lookup and the
// main menu, from which the lobby and the game screens are entered.
#ifndef AX_DOOR_MAIN_MENU_H_
#define AX_DOOR_MAIN_MENU_H_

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

// Tells the caller whose name ends in the robots' mark (records/robot_records.h)
// that no caller may wear it; waits for a key. Nothing is written.
void ShowRobotMarkWorn();

// Computes NoneInProgress, NoneCompleted, NoneOpen and UsedSlots from
// DoorSlots.
void ComputeStartUpSummary();

// Draws the main menu once (full window, cleared).
void DrawMainMenu();

// The main-menu loop: returns when the caller quits or SessionOver is set.
void MainMenu();

#endif  // AX_DOOR_MAIN_MENU_H_
