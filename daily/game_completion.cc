#include "daily/game_completion.h"

#include "daily/daily_event.h"
#include "kit/shared_files.h"

void DeleteGameFile(int game, const std::string& extension) {
  std::string name = GameFileName(game, extension);
  if (!FileExists(name)) return;
  DailyLog(GameDigit(game) + " Deleting " + extension + " file.");
  CommitDelete(GameChange, name);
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

  LoadNightGameData(game, Game);
  ++Game.Turn;
  StageGameData(GameChange, game, Game);

  if (Game.Turn > Game.EndTurn + 5) {
    DailyLog(d + " Game completed.  Deleting associated files.");
    DailyLog(d + " Deleting .DAT file.");
    CommitDelete(GameChange, dataName);
    DeleteGameFile(game, ".FLT");
    DeleteGameFile(game, ".MAP");
    DeleteGameFile(game, ".LOG");
    DailyLog(d + " Updating player records.");
    // Every admiral's record that still names this game is freed, whether
    // or not the empire was still in play, so that no record ties a caller
    // to the next game of this slot.
    for (int e = 1; e <= Game.PlayerCount && e <= 10; ++e) {
      const EmpireRecord& empire = Game.Empires[e];
      if (empire.PlayerRecordNumber == 0) continue;
      PlayerRecord player = NightPlayer(empire.PlayerRecordNumber);
      if (player.Game == game) {
        player.Game = 0;
        player.PlayerNumber = 0;
        SetNightPlayer(empire.PlayerRecordNumber, player);
      }
    }
    DailyLog(d + " Re-Initializing master record.");
    Slots[game - 1] = GameSlot{};
    StageMasterFile(GameChange, Slots);
  } else {
    DailyLog(d + " Game completed.  Waiting 5 events till delete.");
  }
  CommitGameChange();
  DailyLog("");
}
