#include "daily/game_completion.h"

#include "daily/night_files.h"
#include "daily/night_log.h"
#include "daily/night_state.h"
#include "kit/shared_files.h"

void DeleteGameFile(int game, const std::string& extension) {
  std::string name = GameFileName(game, extension);
  if (!FileExists(name)) return;
  DailyLog(GameDigit(game) + " Deleting " + extension + " file.");
  CommitDelete(Night.GameChange, name);
}

// Frees every admiral's record that still names game n, whether or not the
// empire was still in play, so that no record ties a caller to the next
// game of this slot.
static void ReleaseGamePlayers(int game) {
  for (int e = 1; e <= EmpireCount(Night.Game); ++e) {
    const EmpireRecord& empire = Night.Game.Empires[e];
    if (empire.PlayerRecordNumber == 0) continue;
    PlayerRecord player = NightPlayer(game, empire.PlayerRecordNumber);
    if (player.Game == game) {
      player.Game = 0;
      player.PlayerNumber = 0;
      SetNightPlayer(game, empire.PlayerRecordNumber, player);
    }
  }
}

// Adds to the game's change the end of game n, done waiting: its files
// deleted, its players released and its slot freed.
static void DeleteFinishedGame(int game) {
  const std::string d = GameDigit(game);
  DailyLog(d + " Game completed.  Deleting associated files.");
  DailyLog(d + " Deleting .DAT file.");
  CommitDelete(Night.GameChange, GameFileName(game, ".DAT"));
  DeleteGameFile(game, ".FLT");
  DeleteGameFile(game, ".MAP");
  DeleteGameFile(game, ".LOG");
  DailyLog(d + " Updating player records.");
  ReleaseGamePlayers(game);
  DailyLog(d + " Re-Initializing master record.");
  Night.Slots[game - 1] = GameSlot{};
  StageMasterFile(Night.GameChange, Night.Slots);
}

void CompleteGame(int game) {
  const std::string d = GameDigit(game);
  DailyLog(d);

  // A finished game whose data file has gone cannot be counted down; it is
  // reported and left as it is, so that the other games still get their
  // night and the operator can restore the file.
  if (!FileExists(GameFileName(game, ".DAT"))) {
    DailyLog(d + " Game data file AXGAME" + d + ".DAT not found.  Game skipped.");
    DailyLog("");
    return;
  }

  LoadNightGameData(game, Night.Game);
  ++Night.Game.Turn;
  StageGameData(Night.GameChange, game, Night.Game);

  if (Night.Game.Turn > Night.Game.EndTurn + 5) {
    DeleteFinishedGame(game);
  } else {
    DailyLog(d + " Game completed.  Waiting 5 events till delete.");
  }
  CommitGameChange();
  DailyLog("");
}
