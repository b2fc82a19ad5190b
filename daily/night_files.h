// The files of the game the night is handling: read as its change so far
// leaves them, and changed at its end as one unit (Night.GameChange).
#ifndef AX_DAILY_NIGHT_FILES_H_
#define AX_DAILY_NIGHT_FILES_H_

#include <cstdint>
#include <string>

#include "records/game_records.h"

// A file of the game being handled that cannot be read, or will not be
// written: the game is left as it was and the run goes on with the next.
struct GameFileFailure {
  std::string file;
  uint16_t code;  // the run-time error it gives
};

// Player record r (1-based) of game n's players' list (the board's player
// list, a league's roster, or for a robot's number the robots' list) as
// the game's change so far leaves it, and a new version of it for the
// change. A list or record that cannot be read
// throws GameFileFailure.
PlayerRecord NightPlayer(int game, uint16_t r);
void SetNightPlayer(int game, uint16_t r, const PlayerRecord& p);

// Reads game n's game data file whole into g; throws GameFileFailure when
// it cannot be read or is short.
void LoadNightGameData(int game, GameData& g);

// Makes the game's change (throwing GameFileFailure, with nothing changed,
// when one of its files cannot be written) and starts an empty one.
void CommitGameChange();

#endif  // AX_DAILY_NIGHT_FILES_H_
