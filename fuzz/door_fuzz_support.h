// Shared by the fuzz targets of the door's screens: the door in local mode
// in a private data directory, its console view in memory, and a keyboard
// that keeps typing one key (the screens drop typed-ahead keys before they
// wait, so a key must keep coming).
#ifndef AX_FUZZ_DOOR_FUZZ_SUPPORT_H_
#define AX_FUZZ_DOOR_FUZZ_SUPPORT_H_

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "door/door_guard.h"
#include "door/door_state.h"
#include "door/in_game.h"
#include "fuzz/fuzz_support.h"
#include "kit/console.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "records/game_records.h"

// The key the keyboard types, every fraction of a millisecond.
inline std::atomic<char>& FuzzKey() {
  static std::atomic<char>* key = new std::atomic<char>('x');
  return *key;
}

// Enters a fresh data directory and sets the door up as for a local
// session: direct screen in memory, no time limit, the typing keyboard.
inline std::string EnterDoorFuzz(const char* tag) {
  std::string dir = EnterFuzzDirectory(tag);
  SetDataDirectory(dir + "/");
  int fds[2];
  if (pipe(fds) != 0) abort();
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  SetLocalKeyboard(fds[0]);
  std::thread([w = fds[1]] {
    for (;;) {
      char k = FuzzKey().load();
      ssize_t ignored = write(w, &k, 1);
      (void)ignored;
      struct timespec ts{0, 200 * 1000};
      nanosleep(&ts, nullptr);
    }
  }).detach();
  ResetStartUp();  // local mode, no echo, 24 lines, no time limit
  Kit.output = OutputState{};  // the direct screen
  Kit.output.LocalColour = true;
  ConsoleUseSink(-1, false);
  return dir;
}

// A game on turn 7 with three empires on planets 1 to 3, written as game 1
// and made the visit's game, the caller a member as empire 1.
inline void VisitSmallGame(uint16_t turn, uint16_t endTurn, uint16_t lastPlayed, bool member) {
  GameData g;
  for (int p = 1; p <= 45; ++p) {
    PlanetRecord& planet = g.Planets[p];
    planet.Row = static_cast<uint8_t>((p - 1) / 5 * 2 + 1);
    planet.Column = static_cast<uint8_t>((p - 1) % 5 * 4 + 1);
    g.Grid[planet.Row][planet.Column] = static_cast<uint8_t>(p);
    planet.Ships = 10;
  }
  g.Turn = turn;
  g.EndTurn = endTurn;
  g.PlayerCount = 3;
  g.EmpiresLeft = 3;
  g.Empires[0].Name = "Null";
  const char* names[] = {"Ann", "Bob", "Cy"};
  for (int e = 1; e <= 3; ++e) {
    g.Empires[e].Name = names[e - 1];
    g.Empires[e].Active = true;
    g.Empires[e].PlanetCount = 1;
    g.Planets[e].Owner = static_cast<uint8_t>(e);
  }
  g.Empires[1].LastPlayedTurn = lastPlayed;
  SaveGameData(1, g, kModeWriteDenyAll, 1);
  Door.InGameData = g;
  Door.InGameNumber = 1;
  Door.InGameMember = member;
  Door.ViewerEmpire = member ? 1 : 0;
  RefreshGameData();
  Kit.session.SessionOver = false;
  ConsoleResetForTest();
  ConsoleUseSink(-1, false);
  SetWindow(1, 1, 80, 25);
}

#endif  // AX_FUZZ_DOOR_FUZZ_SUPPORT_H_
