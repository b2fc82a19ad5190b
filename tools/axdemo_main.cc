// axdemo: prepares and plays a demonstration data directory for the daily
// event, writing the records with the system's own routines.
//
//   axdemo setup    in the current directory: five callers in the player
//                   list, four of them in open game 1, the fifth alone in
//                   open game 2
//   axdemo launch [n]  every admiral in play in game n (default 1) looks
//                   in, as the door would record it, and sends half the
//                   ships of their strongest world at the nearest world
//                   they do not hold (the easy robot admirals' rule)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/shared_files.h"
#include "records/galaxy_geometry.h"
#include "records/game_records.h"
#include "records/robot_admirals.h"

namespace {

const char* const kCallers[] = {"Ada Lovelace", "Grace Hopper", "Alan Turing", "Edsger Dijkstra",
                                "Barbara Liskov"};

int Setup() {
  SharedFile list;
  AssignFile(list, PlayerListName());
  OpenShared(list, kPlayerRecordSize, kModeWriteDenyAll, 1);
  GameSlot slots[kGameSlots];
  for (int i = 0; i < 5; ++i) {
    PlayerRecord p;
    p.Name = kCallers[i];
    p.RecordNumber = static_cast<uint16_t>(i + 1);
    p.Game = i < 4 ? 1 : 2;
    p.PlayerNumber = static_cast<uint8_t>(i < 4 ? i + 1 : 1);
    WritePlayer(list, p.RecordNumber, p);
  }
  CloseFile(list);
  slots[0].Open = true;
  for (int i = 1; i <= 4; ++i) slots[0].Players[i] = static_cast<uint16_t>(i);
  slots[1].Open = true;
  slots[1].Players[1] = 5;
  SaveMasterFile(slots, kModeWriteDenyAll, 1);
  printf("Demo directory ready: game 1 open with 4 callers, game 2 open with 1.\n");
  return 0;
}

int Launch(int game) {
  GameSlot slots[kGameSlots];
  LoadMasterFile(slots);
  if (!slots[game - 1].InProgress) {
    printf("Game %d is not in progress; no fleets launched.\n", game);
    return 0;
  }
  GameData g;
  LoadGameData(game, g);
  for (int e = 1; e <= g.PlayerCount; ++e) {
    EmpireRecord& empire = g.Empires[e];
    if (!empire.Active || empire.Finished) continue;
    empire.LastPlayedTurn = g.Turn;
    // The easy robot admirals' rule (records/robot_admirals.h).
    for (const FleetOrder& order : EasyOrders(ViewOfEmpire(g, e)).Launches) {
      FleetRecord fleet;
      fleet.From = static_cast<uint8_t>(order.From);
      fleet.To = static_cast<uint8_t>(order.To);
      fleet.Empire = static_cast<uint8_t>(e);
      fleet.Ships = order.Ships;
      AppendFleet(game, fleet, g);
      const int turns = TravelTurns(PlanetDistance(g, order.From, order.To));
      printf("Turn %u: %s sends %d ships from world %d to world %d (%d turn%s).\n", g.Turn,
             empire.Name.c_str(), fleet.Ships, order.From, order.To, turns, turns == 1 ? "" : "s");
    }
  }
  SaveGameData(game, g);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "setup") return Setup();
  const int game = argc > 2 ? atoi(argv[2]) : 1;
  if (command == "launch" && game >= 1 && game <= kGameSlots) return Launch(game);
  fprintf(stderr, "usage: axdemo setup | launch [game 1 to 8]\n");
  return 2;
}
