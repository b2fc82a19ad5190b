// In-game play: entering a game, the prompt and the command loop of one
// visit (the visit's state is in Door, door_state.h; the status screen and
// the rules the commands share are in game_screen.h).
#ifndef AX_DOOR_IN_GAME_H_
#define AX_DOOR_IN_GAME_H_

// Enters game n (1 to 8) from the main menu, as a member when the caller's
// record names the game, else as an observer; returns to the main menu.
void PlayGame(int game);

// Enters game n as a member (acting for the caller's empire) or as an
// observer (empire 0, nothing saved); returns when the caller quits the game
// or the caller's time is up.
void EnterGame(int game, bool member);

// The end of a member's visit: its last-played turn becomes the turn shown
// (records/game_rules.h, StageVisit), and the file becomes the visit's copy
// of the game data, whole (keeping what others changed in it meanwhile).
void StoreLastPlayedTurn();

// Clears the command area, gives the time warnings and writes the prompt;
// sets SessionOver when the caller's time is used up.
void ShowPrompt();

// Reads one command key and carries the command out.
void DoCommand();

#endif  // AX_DOOR_IN_GAME_H_
