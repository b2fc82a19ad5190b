#include "daily/galaxy_creation.h"

#include <algorithm>
#include <cmath>

#include "daily/daily_event.h"
#include "daily/fleets.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/galaxy_geometry.h"

namespace {
std::string RightAligned(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string Fixed(double value, int width, int decimals) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
  return buffer;
}

// Places planet p in the cell and records its position.
void PutPlanet(int p, int row, int column) {
  Game.Grid[row][column] = static_cast<uint8_t>(p);
  Game.Planets[p].Row = static_cast<uint8_t>(row);
  Game.Planets[p].Column = static_cast<uint8_t>(column);
}

int CellDistanceSquared(int row, int column, int p) {
  int dr = row - Game.Planets[p].Row;
  int dc = column - Game.Planets[p].Column;
  return dr * dr + dc * dc;
}
}  // namespace

void CheckPlayers(int game) {
  std::string d = GameDigit(game);
  if (CountPlayers(Slots[game - 1]) >= 4) {
    DailyLog(d + " Game " + d + "'s status has been upgraded to READY.");
    Slots[game - 1].Ready = true;
    StageMasterFile(GameChange, Slots);
    CommitGameChange();
  } else {
    DailyLog(d + " Game " + d + " needs more players to begin.");
  }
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
  WriteMapFile(game, GameChange);
  StageGameData(GameChange, game, Game);
  // A new game starts with no fleets: a fleet file of an earlier game in
  // this slot, and fleet temporaries an earlier version left for it, go.
  CommitDelete(GameChange, GameFileName(game, ".FLT"));
  for (const std::string& temp : FleetTemporaries(game)) CommitDelete(GameChange, DataDirectory() + temp);
  GameSlot& slot = Slots[game - 1];
  slot.Ready = slot.Full = slot.Open = false;
  slot.InProgress = true;
  StageMasterFile(GameChange, Slots);
  CommitGameChange();
  DailyLog(d + " Game Data File created.");
  DailyLog("");
}

void InitialiseGameData(int game) {
  Game = GameData{};
  Game.Turn = 1;
  Game.EndTurn = 1;
  Game.Reserved1173 = 1;

  int count = 0;
  for (int i = 1; i <= 10; ++i) {
    uint16_t entry = Slots[game - 1].Players[i];
    if (entry == 0) continue;
    ++count;
    PlayerRecord player = NightPlayer(entry);
    // Empires are numbered in the order of the entries; the lobby keeps the
    // entries contiguous, so empire i is entry i.
    EmpireRecord& empire = Game.Empires[count];
    empire.Name = player.Name;
    empire.PlayerRecordNumber = entry;
    empire.Active = true;
    empire.PlanetCount = 1;
    player.PlayerNumber = static_cast<uint8_t>(count);
    SetNightPlayer(entry, player);
  }
  Game.PlayerCount = static_cast<uint8_t>(count);
  Game.EmpiresLeft = static_cast<uint8_t>(count);
  Game.Empires[0].Name = "Null";
  Game.Empires[0].PlanetCount = static_cast<uint8_t>(45 - count);
}

int MinSeparation(int playerCount) {
  int root = 13 - std::min(playerCount, 8);
  return root * root;
}

double HomeFleetScore(int p) {
  int players = Game.PlayerCount;
  double s = 540 - 15 * players;
  for (int k = 1; k <= players; ++k) s += 300.0 / (PlanetDistance(Game, p, k) + 6);
  for (int k = players + 1; k <= 45; ++k) s -= 100.0 / (PlanetDistance(Game, p, k) + 3);
  return s;
}

int CreateGalaxy(int game) {
  const int players = Game.PlayerCount;
  const int minSeparation = MinSeparation(players);
  ShowText("Selecting Map");
  ShowText("  min  max    pct");
  int attempts = 0;
  for (;;) {
    ++attempts;
    bool failed = false;
    for (auto& row : Game.Grid) std::fill(std::begin(row), std::end(row), 0);
    for (auto& planet : Game.Planets) planet = PlanetRecord{};
    int32_t lowest = 32767, highest = 0;

    for (int p = players + 1; p <= 45; ++p) {
      int row, column;
      do {
        row = static_cast<int>(Random(20)) + 1;
        column = static_cast<int>(Random(20)) + 1;
      } while (Game.Grid[row][column] != 0);
      PutPlanet(p, row, column);
      PlanetRecord& planet = Game.Planets[p];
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

    for (int p = 1; p <= players; ++p) {
      int row = 0, column = 0;
      bool acceptable = false;
      for (int tries = 0; tries < 2000 && !acceptable; ++tries) {
        row = static_cast<int>(Random(20)) + 1;
        column = static_cast<int>(Random(20)) + 1;
        acceptable = Game.Grid[row][column] == 0;
        for (int k = 1; k < p && acceptable; ++k)
          acceptable = CellDistanceSquared(row, column, k) > minSeparation;
      }
      if (!acceptable) {
        row = static_cast<int>(Random(20)) + 1;
        column = static_cast<int>(Random(20)) + 1;
        failed = true;
      }
      PutPlanet(p, row, column);
      Game.Planets[p].Owner = static_cast<uint8_t>(p);
      Game.Planets[p].Production = 10;
    }

    for (int p = 1; p <= players; ++p) {
      PlanetRecord& planet = Game.Planets[p];
      planet.Ships = std::max<int32_t>(50, static_cast<int32_t>(std::trunc(HomeFleetScore(p))));
      planet.ReportedShips = planet.Ships;
      lowest = std::min(lowest, planet.Ships);
      highest = std::max(highest, planet.Ships);
    }

    double ratio = highest > 0 ? static_cast<double>(lowest) / highest : 0.0;
    if (ConsoleEcho) {
      CursorToLineStart();
      WriteText(RightAligned(std::to_string(lowest), 5) + RightAligned(std::to_string(highest), 5) +
                    Fixed(ratio, 8, 4) + " target-> " +
                    Fixed(0.941 - players / 80.0 - attempts / 10000.0, 5, 4) +
                    RightAligned(std::to_string(attempts), 6),
                false);
    }
    double threshold = 0.94 - players / 80.0 - attempts / 10000.0;
    if (ratio >= threshold && !failed) break;
  }
  if (ConsoleEcho) {
    WriteText("", true);
    WriteText("Map selected for game " + GameDigit(game), true);
  }
  return attempts;
}

void MapLines(std::string lines[42]) {
  std::string header(7, ' ');
  for (int c = 1; c <= 20; ++c) header += RightAligned(std::to_string(c), 6);
  lines[0] = header;
  lines[1] = "";
  for (int r = 1; r <= 20; ++r) {
    std::string line = RightAligned(std::to_string(r), 7);
    for (int c = 1; c <= 20; ++c) {
      int p = Game.Grid[r][c];
      line += p == 0 ? "   ..." : RightAligned(std::to_string(p), 6);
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
  CommitWrite(c, GameFileName(game, ".LOG"),
              "---1\r\nmk1 Map available in AXGAME" + d + ".MAP.\r\nnl1\r\n");
}

void WriteMapFile(int game) {
  Commit c;
  c.label = "Game " + GameDigit(game) + ", map";
  WriteMapFile(game, c);
  RunCommit(c);
}
