#include "daily/galaxy_creation.h"

#include <algorithm>
#include <cmath>

#include "daily/fleets.h"
#include "daily/night_files.h"
#include "daily/night_log.h"
#include "daily/night_state.h"
#include "daily/robot_night.h"
#include "daily/turn_section.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/galaxy_geometry.h"

namespace {
// Places planet p in the cell and records its position.
void PutPlanet(int p, int row, int column) {
  Night.Game.Grid[row][column] = static_cast<uint8_t>(p);
  Night.Game.Planets[p].Row = static_cast<uint8_t>(row);
  Night.Game.Planets[p].Column = static_cast<uint8_t>(column);
}

int CellDistanceSquared(int row, int column, int p) {
  int dr = row - Night.Game.Planets[p].Row;
  int dc = column - Night.Game.Planets[p].Column;
  return dr * dr + dc * dc;
}
}  // namespace

void CheckPlayers(int game) {
  std::string d = GameDigit(game);
  FillWithRobots(game);
  if (CountPlayers(Night.Slots[game - 1]) >= 4) {
    DailyLog(d + " Game " + d + "'s status has been upgraded to READY.");
    Night.Slots[game - 1].Ready = true;
    StageMasterFile(Night.GameChange, Night.Slots);
  } else {
    DailyLog(d + " Game " + d + " needs more players to begin.");
  }
  // Nothing to make for a game that waits without a fill.
  if (!Night.GameChange.changes.empty()) CommitGameChange();
  DailyLog("");
}

void StartGame(int game) {
  std::string d = GameDigit(game);
  DailyLog(d + " Game " + d + " is being initialized.");
  DailyLog(d + " Player records being updated.");
  InitialiseGameData(game);
  DailyLog(d + " Game information being updated.");
  DailyLog(d + " Galaxy being created.");
  CreateGalaxy(game);
  DailyLog(d + " A text map for this game is available as AXGAME" + d + ".MAP.");
  WriteMapFile(game, Night.GameChange);
  StageGameData(Night.GameChange, game, Night.Game);
  // A new game starts with no fleets: a fleet file of an earlier game in
  // this slot, and fleet temporaries an earlier version left for it, go.
  CommitDelete(Night.GameChange, GameFileName(game, ".FLT"));
  for (const std::string& temp : FleetTemporaries(game)) CommitDelete(Night.GameChange, DataDirectory() + temp);
  GameSlot& slot = Night.Slots[game - 1];
  slot.Ready = slot.Full = slot.Open = false;
  slot.InProgress = true;
  StageMasterFile(Night.GameChange, Night.Slots);
  FillWithRobots(game);
  CommitGameChange();
  DailyLog(d + " Game Data File created.");
  DailyLog("");
}

void InitialiseGameData(int game) {
  Night.Game = GameData{};
  Night.Game.Turn = 1;
  Night.Game.EndTurn = 1;
  Night.Game.Reserved1173 = 1;

  int count = 0;
  for (int i = 1; i <= 10; ++i) {
    uint16_t entry = Night.Slots[game - 1].Players[i];
    if (entry == 0) continue;
    ++count;
    PlayerRecord player = NightPlayer(game, entry);
    // Empires are numbered in the order of the entries; the lobby keeps the
    // entries contiguous, so empire i is entry i.
    EmpireRecord& empire = Night.Game.Empires[count];
    empire.Name = player.Name;
    empire.PlayerRecordNumber = entry;
    empire.Active = true;
    empire.PlanetCount = 1;
    player.PlayerNumber = static_cast<uint8_t>(count);
    SetNightPlayer(game, entry, player);
  }
  Night.Game.PlayerCount = static_cast<uint8_t>(count);
  Night.Game.EmpiresLeft = static_cast<uint8_t>(count);
  Night.Game.Empires[0].Name = "Null";
  Night.Game.Empires[0].PlanetCount = static_cast<uint8_t>(kPlanetCount - count);
}

int MinSeparation(int playerCount) {
  int root = 13 - std::min(playerCount, 8);
  return root * root;
}

double HomeFleetScore(int p) {
  int players = Night.Game.PlayerCount;
  double s = 540 - 15 * players;
  for (int k = 1; k <= players; ++k) s += 300.0 / (PlanetDistance(Night.Game, p, k) + 6);
  for (int k = players + 1; k <= kPlanetCount; ++k) s -= 100.0 / (PlanetDistance(Night.Game, p, k) + 3);
  return s;
}

namespace {

// Every cell empty and every planet blank, for a new draw.
void ClearGalaxy() {
  for (auto& row : Night.Game.Grid) std::fill(std::begin(row), std::end(row), 0);
  for (auto& planet : Night.Game.Planets) planet = PlanetRecord{};
}

// The neutral planets (after the home planets' numbers) on free cells, with
// their drawn production and ships.
void PlaceNeutralPlanets(int players) {
  for (int p = players + 1; p <= kPlanetCount; ++p) {
    int row, column;
    do {
      row = static_cast<int>(Random(20)) + 1;
      column = static_cast<int>(Random(20)) + 1;
    } while (Night.Game.Grid[row][column] != 0);
    PutPlanet(p, row, column);
    PlanetRecord& planet = Night.Game.Planets[p];
    planet.Owner = 0;
    double r;
    do {
      r = RandomFraction();
      if (r > 0.45) ++planet.Production;
    } while (!(r < 0.3));
    double s = -1.0;
    do {
      r = RandomFraction();
      s += 2.7 * r;
    } while (!(r > 0.78));
    planet.Ships = std::max<int32_t>(0, static_cast<int32_t>(std::trunc(s)));
  }
}

// The home planets 1 to players, each on a free cell farther than the
// separation from the homes before it. False when one found no such cell in
// 2000 tries (it is put on a random cell, and the draw is refused).
bool PlaceHomePlanets(int players, int minSeparation) {
  bool placed = true;
  for (int p = 1; p <= players; ++p) {
    int row = 0, column = 0;
    bool acceptable = false;
    for (int tries = 0; tries < 2000 && !acceptable; ++tries) {
      row = static_cast<int>(Random(20)) + 1;
      column = static_cast<int>(Random(20)) + 1;
      acceptable = Night.Game.Grid[row][column] == 0;
      for (int k = 1; k < p && acceptable; ++k)
        acceptable = CellDistanceSquared(row, column, k) > minSeparation;
    }
    if (!acceptable) {
      row = static_cast<int>(Random(20)) + 1;
      column = static_cast<int>(Random(20)) + 1;
      placed = false;
    }
    PutPlanet(p, row, column);
    Night.Game.Planets[p].Owner = static_cast<uint8_t>(p);
    Night.Game.Planets[p].Production = 10;
  }
  return placed;
}

// Each home planet's fleet from its score (at least 50); lowest and highest
// are set to the smallest and largest.
void GiveHomeFleets(int players, int32_t& lowest, int32_t& highest) {
  lowest = 32767;
  highest = 0;
  for (int p = 1; p <= players; ++p) {
    PlanetRecord& planet = Night.Game.Planets[p];
    planet.Ships = std::max<int32_t>(50, static_cast<int32_t>(std::trunc(HomeFleetScore(p))));
    planet.ReportedShips = planet.Ships;
    lowest = std::min(lowest, planet.Ships);
    highest = std::max(highest, planet.Ships);
  }
}

// The console's line for a draw, written over the last one. Its "target->"
// figure is 0.941 less the same terms, a thousandth above the threshold
// the draw is held to (0.94 less them, in CreateGalaxy): the display the
// sysop has always seen, kept as it is.
void ShowDraw(int32_t lowest, int32_t highest, double ratio, int players, int attempts) {
  if (!Night.ConsoleEcho) return;
  CursorToLineStart();
  WriteText(IntToStr(lowest, 5) + IntToStr(highest, 5) + RealToStr(ratio, 8, 4) + " target-> " +
                RealToStr(0.941 - players / 80.0 - attempts / 10000.0, 5, 4) + IntToStr(attempts, 6),
            false);
}

}  // namespace

int CreateGalaxy(int game) {
  const int players = Night.Game.PlayerCount;
  const int minSeparation = MinSeparation(players);
  ShowText("Selecting Map");
  ShowText("  min  max    pct");
  int attempts = 0;
  for (;;) {
    ++attempts;
    ClearGalaxy();
    PlaceNeutralPlanets(players);
    const bool placed = PlaceHomePlanets(players, minSeparation);
    int32_t lowest, highest;
    GiveHomeFleets(players, lowest, highest);
    const double ratio = highest > 0 ? static_cast<double>(lowest) / highest : 0.0;
    ShowDraw(lowest, highest, ratio, players, attempts);
    // The home fleets are even enough once the weakest is this share of
    // the strongest; the share asked for falls with more players and with
    // every draw.
    const double threshold = 0.94 - players / 80.0 - attempts / 10000.0;
    if (ratio >= threshold && placed) break;
  }
  if (Night.ConsoleEcho) {
    WriteText("", true);
    WriteText("Map selected for game " + GameDigit(game), true);
  }
  return attempts;
}

void MapLines(std::string lines[42]) {
  std::string header(7, ' ');
  for (int c = 1; c <= 20; ++c) header += IntToStr(c, 6);
  lines[0] = header;
  lines[1] = "";
  for (int r = 1; r <= 20; ++r) {
    std::string line = IntToStr(r, 7);
    for (int c = 1; c <= 20; ++c) {
      int p = Night.Game.Grid[r][c];
      line += p == 0 ? "   ..." : IntToStr(p, 6);
    }
    lines[2 * r] = line;
    lines[2 * r + 1] = "";
  }
}

void WriteMapFile(int game, Commit& c) {
  std::string d = GameDigit(game);
  ShowText(d + " Writing Map to file...");
  std::string lines[42];
  MapLines(lines);
  std::string map;
  for (const std::string& line : lines) map += line + "\r\n";
  CommitWrite(c, GameFileName(game, ".MAP"), map);
  OpenTurnLog(game, 1);
  TurnLogLine(kLogHighlightEnd, " Map available in AXGAME" + d + ".MAP.");
  TurnLogLine(kLogTextEnd, "");
  StageFirstTurnLog(c);
}

void WriteMapFile(int game) {
  Commit c;
  c.label = GameChangeLabel(game, "map");
  WriteMapFile(game, c);
  RunCommit(c);
}
