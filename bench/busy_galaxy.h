// The busy galaxy the night's benchmarks build: games in progress at turn
// 150, each of 9 empires holding three worlds (10 to 36), and their homes
// (1 to 9) when asked.
#ifndef AX_BENCH_BUSY_GALAXY_H_
#define AX_BENCH_BUSY_GALAXY_H_

#include <string>
#include <vector>

#include "daily/daily_event.h"
#include "daily/galaxy_creation.h"
#include "records/game_records.h"

namespace bench {

// Puts game `game` of the busy directory into Game (a fresh galaxy drawn
// from the run's random generator) with no fleets yet, marks its slot in
// progress and adds its 9 admirals to players, numbered on from there.
// Without homes, the home worlds are Null's.
inline void MakeBusyGame(int game, bool homes, GameSlot slots[8], std::vector<PlayerRecord>& players) {
  slots[game - 1].InProgress = true;
  Night.Game = GameData{};
  Night.Game.PlayerCount = Night.Game.EmpiresLeft = 9;
  Night.Game.Turn = 150;
  Night.Game.EndTurn = 1;
  Night.Game.Reserved1173 = 1;
  CreateGalaxy(game);
  Night.Game.Empires[0].Name = "Null";
  for (int e = 1; e <= 9; ++e) {
    PlayerRecord p;
    p.Name = "Admiral " + std::to_string(game) + "-" + std::to_string(e);
    p.RecordNumber = static_cast<uint16_t>(players.size() + 1);
    p.Game = static_cast<uint8_t>(game);
    p.PlayerNumber = static_cast<uint8_t>(e);
    players.push_back(p);
    slots[game - 1].Players[e] = p.RecordNumber;
    EmpireRecord& empire = Night.Game.Empires[e];
    empire.Name = p.Name;
    empire.PlayerRecordNumber = p.RecordNumber;
    empire.Active = true;
    empire.LastPlayedTurn = 150;
  }
  for (int p = 1; p <= 45; ++p) {
    if (p >= 10 && p <= 36)
      Night.Game.Planets[p].Owner = static_cast<uint8_t>((p - 10) % 9 + 1);
    else if (!homes)
      Night.Game.Planets[p].Owner = 0;
    Night.Game.Planets[p].Ships = 500 + 37 * p;
    if (Night.Game.Planets[p].Production == 0) Night.Game.Planets[p].Production = 3;
  }
  for (int e = 0; e <= 9; ++e) {
    int worlds = 0;
    for (int p = 1; p <= 45; ++p) worlds += Night.Game.Planets[p].Owner == e;
    Night.Game.Empires[e].PlanetCount = static_cast<uint8_t>(worlds);
  }
}

}  // namespace bench

#endif  // AX_BENCH_BUSY_GALAXY_H_
