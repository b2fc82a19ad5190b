#include "daily/turn_processing.h"

#include "daily/daily_event.h"
#include "daily/fleets.h"
#include "daily/galaxy_news.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"

int TurnGame = 0;

namespace {
// The run-time error of a write to a file that is not open.
constexpr int kIoFileNotOpen = 103;

// The game's turn-log section, gathered from OpenTurnLog to its end.
std::string g_turnLogName;
std::string g_section;
bool g_turnLogOpen = false;

// Ships plus a production, at 32-bit width (wrapping, never undefined).
int32_t AddShips(int32_t ships, uint32_t more) {
  return static_cast<int32_t>(static_cast<uint32_t>(ships) + more);
}
}  // namespace

void OpenTurnLog(int game) {
  g_turnLogName = GameFileName(game, ".LOG");
  g_section.clear();
  g_turnLogOpen = true;
}

void TurnLogLine(std::string_view line) {
  if (!g_turnLogOpen) RunTimeError(kIoFileNotOpen);
  g_section += line;
  g_section += "\r\n";
}

void StageTurnLog(Commit& c) {
  if (!g_turnLogOpen) return;
  CommitAppend(c, g_turnLogName, g_section);
  DiscardTurnLog();
}

void CloseTurnLog() {
  if (!g_turnLogOpen) return;
  StageTurnLog(GameChange);
  RunCommit(GameChange);
  GameChange = Commit{};
}

void DiscardTurnLog() {
  g_section.clear();
  g_turnLogOpen = false;
}

void RunProduction() {
  const int turn = Game.Turn;
  for (int p = 1; p <= 45; ++p) {
    PlanetRecord& planet = Game.Planets[p];
    if (planet.Production == 0) continue;
    int owner = planet.Owner;
    if (owner == 0 || owner > 10) {
      if (turn < 25) planet.Ships = AddShips(planet.Ships, Random(planet.Production));
      continue;
    }
    EmpireRecord& empire = Game.Empires[owner];
    int absent = turn - static_cast<int>(empire.LastPlayedTurn);
    if (absent > 15 && Random(10) >= 5) {
      Abdicate(owner);
    } else if (absent <= 5) {
      planet.Ships = AddShips(planet.Ships, planet.Production);
    } else if (absent <= 10) {
      planet.Ships = AddShips(planet.Ships, empire.FleetsInSpace > 0 ? planet.Production
                                                                    : Random(planet.Production));
    }
  }
}

void ProcessTurn(int game) {
  std::string d = GameDigit(game);
  TurnGame = game;
  DailyLog(d);
  LoadNightGameData(game, Game);
  ++Game.Turn;
  GameChange.label = "Game " + d + ", turn " + std::to_string(Game.Turn);
  OpenTurnLog(game);
  TurnLogLine("---" + std::to_string(Game.Turn));
  if (!CheckStrike()) RunProduction();
  CheckRebellion();
  ProcessSurrenders();
  if (Game.EmpiresLeft > 1 && Game.FleetCount > 0) {
    RotateFleets(game);
  } else {
    ShowText("No Fleet activity this turn.");
  }
  for (int p = 1; p <= 45; ++p) Game.Planets[p].ReportedShips = Game.Planets[p].Ships;
  CheckConquest();
  TurnLogLine("nl1");
  // The turn's whole change as one unit: its section of the turn log, the
  // master file (when the turn changed it), the game data and the fleet
  // file.
  StageTurnLog(GameChange);
  Commit master;
  StageMasterFile(master, Slots);
  std::string now;
  if (CommitRead(GameChange, MasterFileName(), now) != 0 || now != master.changes.front().bytes)
    StageMasterFile(GameChange, Slots);
  StageGameData(GameChange, game, Game);
  StageFleetFile(GameChange);
  CommitGameChange();
  DailyLog("");
}
