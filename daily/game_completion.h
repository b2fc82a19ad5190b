// Game completion: a finished game waits five daily events, then its files
// are deleted, its players released and its slot freed.
#ifndef AX_DAILY_GAME_COMPLETION_H_
#define AX_DAILY_GAME_COMPLETION_H_

#include <string>

// Counts one more event for completed game n, and deletes the game once it
// has waited five events.
void CompleteGame(int game);

// Deletes game n's file with the extension (".FLT", ...) when it exists,
// logging it; does nothing when it does not.
void DeleteGameFile(int game, const std::string& extension);

#endif  // AX_DAILY_GAME_COMPLETION_H_
