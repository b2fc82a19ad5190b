// The game lobby: a caller creates a game, joins one that is collecting
// players, looks at one, or leaves it again. Works on the door's state in Door
// (DoorSlots, CurrentPlayer, UsedSlots, NoneOpen, SelectedGame).
#ifndef AX_DOOR_LOBBY_H_
#define AX_DOOR_LOBBY_H_

// The start form (main menu key S): refuses a caller already in a game or
// when all 8 slots are used, else creates a game; waits for a key.
void GameLobbyStart();

// The select form for open game n (main menu key 1 to 8): the leave
// question for one of its players, the player count for a member of
// another game, else a join; returns to the main menu.
void GameLobbySelect(int game);

// The three lobby changes are each one cycle under the data guard: the
// master file and the caller's record are read as they are at that moment
// (DoorSlots and CurrentPlayer become their contents), what the change
// depends on is checked again, and both are rewritten.

// Creates a game in the lowest free slot with the caller as its player 1;
// returns the game number (0 when no slot is free or the caller's record
// ties the caller to a game still open or in progress).
int CreateGame();

// Adds the caller to game n in its first empty entry; returns the entry
// index (0 when the game is full, no longer open, or the caller's record
// ties the caller to a game).
int JoinGame(int game);

// Takes the caller out of open game n: the last entry fills the gap, the
// slot's flags follow the new count, and the record of the player moved into
// the gap is rewritten with its new PlayerNumber. False (nothing changed)
// when the game is no longer open (it has started meanwhile).
bool LeaveOpenGame(int game);

#endif  // AX_DOOR_LOBBY_H_
