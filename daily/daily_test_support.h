// Test fixture of the daily event: a fresh temporary data directory as the
// current directory, a silent console, and helpers to build and read the
// game files there.
#ifndef AX_DAILY_DAILY_TEST_SUPPORT_H_
#define AX_DAILY_DAILY_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "daily/daily_event.h"
#include "daily/turn_processing.h"
#include "daily/turn_section.h"
#include "kit/runtime.h"
#include "records/galaxy_geometry.h"
#include "records/game_records.h"
#include "testing/temp_dir.h"

// Launches as the door does: the fleet record appended to game 1's fleet
// file, the ships taken off g's planet.
inline void LaunchInGame1(GameData& g, int empire, int from, int to, int32_t ships) {
  FleetRecord f;
  f.From = static_cast<uint8_t>(from);
  f.To = static_cast<uint8_t>(to);
  f.Empire = static_cast<uint8_t>(empire);
  f.Ships = ships;
  AppendFleet(1, f, g);
}

// The whole-game script's fleets, launched in game 1 (on turn 1) as g holds
// it: Ann's home builds a great fleet and sends a million ships at each
// other home and a few at the nearest neutral world; Ben sends one ship at
// Ann. The game data is saved with them; returns that nearest world.
inline int LaunchTheWholeGamesFleets(GameData& g) {
  g.Planets[1].Ships = 3500000;
  auto launch = [&](int empire, int from, int to, int32_t ships) { LaunchInGame1(g, empire, from, to, ships); };
  for (int home = 2; home <= 4; ++home) launch(1, 1, home, 1000000);
  int nearest = 5;
  for (int p = 6; p <= 45; ++p)
    if (PlanetDistanceSquared(g, 1, p) < PlanetDistanceSquared(g, 1, nearest)) nearest = p;
  launch(1, 1, nearest, 5000);
  launch(2, 2, 1, 1);
  SaveGameData(1, g);
  return nearest;
}

class DailyDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    dir_ = tmp_.path();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    SetDataDirectory("");
    Night = NightState{};
    Night.ConsoleEcho = false;
    Night.TurnGame = 1;
    RandomizeWith(1);
  }
  void TearDown() override {
    CloseTurnLog();
    std::filesystem::current_path(old_);
  }

  static std::string ReadFile(const std::string& name) { return axtest::ReadAllBytes(name); }

  // The lines of a text file with CR LF line ends.
  static std::vector<std::string> ReadLines(const std::string& name) { return axtest::CrLfLines(ReadFile(name)); }

  // Removes every file of the data directory.
  static void ClearDirectory() {
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove_all(entry.path());
  }

  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

  // A player list with one record per name, numbered from 1.
  static void WritePlayers(const std::vector<std::string>& names, uint8_t game) {
    std::ofstream out("AXPLAYER.LST", std::ios::binary);
    for (size_t i = 0; i < names.size(); ++i) {
      PlayerRecord p;
      p.Name = names[i];
      p.RecordNumber = static_cast<uint16_t>(i + 1);
      p.Game = game;
      p.PlayerNumber = static_cast<uint8_t>(i + 1);
      uint8_t bytes[kPlayerRecordSize];
      EncodePlayer(p, bytes);
      out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
  }

  static PlayerRecord ReadPlayerRecord(uint16_t r) {
    std::string all = ReadFile("AXPLAYER.LST");
    PlayerRecord p;
    DecodePlayer(reinterpret_cast<const uint8_t*>(all.data()) + (r - 1) * kPlayerRecordSize, p);
    return p;
  }

  // A small running game in Night.Game: n empires named A, B, ... on home planets
  // 1 to n at known places, every other planet neutral, turn t.
  static void MakeRunningGame(int n, uint16_t turn) {
    Night.Game = GameData{};
    Night.Game.Turn = turn;
    Night.Game.EndTurn = 1;
    Night.Game.Reserved1173 = 1;
    Night.Game.PlayerCount = static_cast<uint8_t>(n);
    Night.Game.EmpiresLeft = static_cast<uint8_t>(n);
    Night.Game.Empires[0].Name = "Null";
    Night.Game.Empires[0].PlanetCount = static_cast<uint8_t>(45 - n);
    for (int p = 1; p <= 45; ++p) {
      PlanetRecord& planet = Night.Game.Planets[p];
      planet.Row = static_cast<uint8_t>((p - 1) / 5 * 2 + 1);  // rows 1, 3, ..., 17
      planet.Column = static_cast<uint8_t>((p - 1) % 5 * 4 + 1);  // columns 1, 5, ..., 17
      Night.Game.Grid[planet.Row][planet.Column] = static_cast<uint8_t>(p);
      planet.Owner = p <= n ? static_cast<uint8_t>(p) : 0;
      planet.Production = p <= n ? 10 : 2;
      planet.Ships = p <= n ? 100 : 5;
    }
    for (int e = 1; e <= n; ++e) {
      EmpireRecord& empire = Night.Game.Empires[e];
      empire.Name = std::string(1, static_cast<char>('A' + e - 1));
      empire.PlayerRecordNumber = static_cast<uint16_t>(e);
      empire.Active = true;
      empire.PlanetCount = 1;
      empire.LastPlayedTurn = turn;
    }
  }

  // MakeRunningGame, saved as game 1, its empires' players in the list.
  static void SaveRunningGame(int n, uint16_t turn) {
    MakeRunningGame(n, turn);
    std::vector<std::string> names;
    for (int e = 1; e <= n; ++e) names.push_back(Night.Game.Empires[e].Name);
    WritePlayers(names, 1);
    SaveGameData(1, Night.Game, kModeWriteDenyAll, 1);
  }

  axtest::TempDir tmp_{"daily"};
  std::string dir_;
  std::filesystem::path old_;
};

#endif  // AX_DAILY_DAILY_TEST_SUPPORT_H_
