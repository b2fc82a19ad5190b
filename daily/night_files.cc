#include "daily/night_files.h"

#include "daily/night_state.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/league_orders.h"

PlayerRecord NightPlayer(int game, uint16_t r) {
  std::string list;
  const std::string name = PlayerListFor(game);
  uint16_t result = CommitRead(Night.GameChange, name, list);
  if (result == 0 && (r < 1 || static_cast<size_t>(r) * kPlayerRecordSize > list.size())) result = kIoReadPastEnd;
  if (result != 0) throw GameFileFailure{name, result};
  PlayerRecord p;
  DecodePlayer(reinterpret_cast<const uint8_t*>(list.data()) + (r - 1u) * kPlayerRecordSize, p);
  return p;
}

void SetNightPlayer(int game, uint16_t r, const PlayerRecord& p) {
  StagePlayerIn(Night.GameChange, PlayerListFor(game), r, p);
}

void LoadNightGameData(int game, GameData& g) {
  const std::string name = GameFileName(game, ".DAT");
  std::string bytes;
  uint16_t result = ReadWholeFile(name, bytes);
  if (result == 0 && bytes.size() < kGameDataSize) result = kIoReadPastEnd;
  if (result != 0) throw GameFileFailure{name, result};
  DecodeGameData(reinterpret_cast<const uint8_t*>(bytes.data()), g);
}

void CommitGameChange() {
  std::string file;
  if (uint16_t result = CommitWritable(Night.GameChange, file)) throw GameFileFailure{file, result};
  RunCommit(Night.GameChange);
  Night.GameChange = Commit{};
}
