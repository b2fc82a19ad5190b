#include "daily/turn_processing.h"

#include "daily/fleets.h"
#include "daily/galaxy_news.h"
#include "daily/night_files.h"
#include "daily/night_log.h"
#include "daily/night_state.h"
#include "daily/robot_night.h"
#include "daily/turn_section.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"

namespace {
// Ships plus a production, at 32-bit width (wrapping, never undefined).
int32_t AddShips(int32_t ships, uint32_t more) {
  return static_cast<int32_t>(static_cast<uint32_t>(ships) + more);
}

// The turn's whole change as one unit: its section of the turn log, the
// master file (when the turn changed it), the game data and the fleet file.
void CommitTurn(int game) {
  Commit& change = Night.GameChange;
  StageTurnLog(change);
  // This scratch commit only yields the master file's new bytes; they join the turn's change if
  // they differ from the current ones or those cannot be read.
  Commit master;
  StageMasterFile(master, Night.Slots);
  std::string now;
  if (CommitRead(change, MasterFileName(), now) != 0 || now != master.changes.front().bytes)
    StageMasterFile(change, Night.Slots);
  StageGameData(change, game, Night.Game);
  StageFleetFile(change);
  CommitGameChange();
}
}  // namespace

void RunProduction() {
  GameData& g = Night.Game;
  const int turn = g.Turn;
  for (int p = 1; p <= kPlanetCount; ++p) {
    PlanetRecord& planet = g.Planets[p];
    if (planet.Production == 0) continue;
    int owner = planet.Owner;
    if (owner == 0 || owner > 10) {
      if (turn < 25) planet.Ships = AddShips(planet.Ships, Random(planet.Production));
      continue;
    }
    EmpireRecord& empire = g.Empires[owner];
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
  GameData& g = Night.Game;
  std::string d = GameDigit(game);
  Night.TurnGame = game;
  DailyLog(d);
  LoadNightGameData(game, g);
  // The robots give their orders on the turn the callers saw.
  PlayRobots(game);
  ++g.Turn;
  Night.GameChange.label = GameChangeLabel(game, "turn " + std::to_string(g.Turn));
  OpenTurnLog(game, g.Turn);
  if (!CheckStrike()) RunProduction();
  CheckRebellion();
  ProcessSurrenders();
  if (g.EmpiresLeft > 1 && g.FleetCount > 0) {
    RotateFleets(game);
  } else {
    ShowText("No Fleet activity this turn.");
  }
  for (int p = 1; p <= kPlanetCount; ++p) g.Planets[p].ReportedShips = g.Planets[p].Ships;
  CheckConquest();
  TurnLogLine(kLogTextEnd, "");
  CommitTurn(game);
  DailyLog("");
}
