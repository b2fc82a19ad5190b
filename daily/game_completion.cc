#include "daily/game_completion.h"

#include "daily/daily_event.h"
#include "kit/shared_files.h"

void DeleteGameFile(int game, const std::string& extension) {
  std::string name = GameFileName(game, extension);
  if (!FileExists(name)) return;
  DailyLog(GameDigit(game) + " Deleting " + extension + " file.");
  EraseFile(name);
}

void CompleteGame(int game) {
  const std::string d = GameDigit(game);
  const std::string dataName = GameFileName(game, ".DAT");
  DailyLog(d);

  // A finished game whose data file has gone cannot be counted down; it is
  // reported and left as it is, so that the other games still get their
  // night and the operator can restore the file.
  if (!FileExists(dataName)) {
    DailyLog(d + " Game data file AXGAME" + d + ".DAT not found.  Game skipped.");
    DailyLog("");
    return;
  }

  SharedFile data;
  AssignFile(data, dataName);
  OpenShared(data, kGameDataSize, kModeReadWriteDenyAll, 0);
  uint8_t bytes[kGameDataSize];
  ReadRecord(data, bytes);
  DecodeGameData(bytes, Game);
  ++Game.Turn;
  EncodeGameData(Game, bytes);
  SeekRecord(data, 0);
  WriteRecord(data, bytes);
  CloseFile(data);

  if (Game.Turn > Game.EndTurn + 5) {
    DailyLog(d + " Game completed.  Deleting associated files.");
    DailyLog(d + " Deleting .DAT file.");
    EraseFile(dataName);
    DeleteGameFile(game, ".FLT");
    DeleteGameFile(game, ".MAP");
    DeleteGameFile(game, ".LOG");
    DailyLog(d + " Updating player records.");
    for (int e = 1; e <= Game.PlayerCount && e <= 10; ++e) {
      const EmpireRecord& empire = Game.Empires[e];
      if (!empire.Active) continue;
      SharedFile list;
      AssignFile(list, PlayerListName());
      OpenShared(list, kPlayerRecordSize, kModeReadWriteDenyNone, 0);
      PlayerRecord player;
      ReadPlayer(list, empire.PlayerRecordNumber, player);
      if (player.Game == game) {
        player.Game = 0;
        player.PlayerNumber = 0;
        WritePlayer(list, empire.PlayerRecordNumber, player);
      }
      CloseFile(list);
    }
    DailyLog(d + " Re-Initializing master record.");
    Slots[game - 1] = GameSlot{};
    SaveMasterFile(Slots, kModeWriteDenyAll, 0);
  } else {
    DailyLog(d + " Game completed.  Waiting 5 events till delete.");
  }
  DailyLog("");
}
