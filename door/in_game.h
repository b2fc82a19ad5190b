// In-game play: the status screen and the command loop of one game.
#ifndef AX_DOOR_IN_GAME_H_
#define AX_DOOR_IN_GAME_H_

// Enters game n (1 to 8) from the main menu, as a member when the caller's
// record names the game, else as an observer; returns to the main menu.
void PlayGame(int game);

#endif  // AX_DOOR_IN_GAME_H_
