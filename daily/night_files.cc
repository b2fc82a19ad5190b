/*
 * Reads player records through Night.GameChange, so a record set earlier in the change is seen
 * again, but reads game data straight from disk; CommitGameChange then writes what was staged.
 */
#include "daily/night_files.h"

#include "daily/night_state.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/league_orders.h"

PlayerRecord NightPlayer(int game, uint16_t r) {
  const std::string name = ListHolding(PlayerListFor(game), r);
  PlayerRecord p;
  if (const uint16_t result = ReadPlayerIn(Night.GameChange, name, r, p); result != 0)
    throw GameFileFailure{name, result};
  return p;
}

void SetNightPlayer(int game, uint16_t r, const PlayerRecord& p) {
  StagePlayerIn(Night.GameChange, ListHolding(PlayerListFor(game), r), r, p);
}

void LoadNightGameData(int game, GameData& g) {
  const std::string name = GameFileName(game, ".DAT");
  std::string bytes;
  uint16_t result = ReadWholeFile(name, bytes);
  // A short file counts as a read error, so DecodeGameData never runs past the bytes; extra bytes
  // are accepted.
  if (result == 0 && bytes.size() < kGameDataSize) result = kIoReadPastEnd;
  if (result != 0) throw GameFileFailure{name, result};
  DecodeGameData(reinterpret_cast<const uint8_t*>(bytes.data()), g);
}

void CommitGameChange() {
  // Checked before RunCommit, so a throw leaves the files untouched.
  std::string file;
  if (uint16_t result = CommitWritable(Night.GameChange, file)) throw GameFileFailure{file, result};
  RunCommit(Night.GameChange);
  Night.GameChange = Commit{};
}
