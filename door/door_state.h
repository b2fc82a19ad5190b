// The door's state: everything the door's modules share and change while it
// serves one caller, gathered in one structure. The modules depend on it
// and on the modules below them, never on the screens that drive them.
// Each field's default is written once, here; a test resets the whole state
// with `Door = DoorState{};`.
#ifndef AX_DOOR_DOOR_STATE_H_
#define AX_DOOR_DOOR_STATE_H_

#include <cstdint>
#include <string>

#include "records/game_records.h"

struct DoorState {
  // The caller and the games (the main menu and the lobby).
  GameSlot DoorSlots[kGameSlots];        // the games master file as last read (at start-up, by the lobby)
  PlayerRecord CurrentPlayer;   // the caller's player record, found or added at start-up
  std::string CallerList;       // the list holding CurrentPlayer: "" the board's player list, or the league's roster
  PlayerRecord LocalPlayer;     // the caller's record in the board's player list, as found at start-up
  std::string LeagueName;       // the caller's name in the board's league ("Name@TAG"); "" without a league
  bool NoneInProgress = true;   // no slot in progress at start-up
  bool NoneCompleted = true;    // no slot finished at start-up
  bool NoneOpen = true;         // no slot collecting players at start-up (cleared by a created game)
  uint8_t UsedSlots = 0;        // slots in use at start-up, plus the games the lobby created
  int SelectedGame = 0;         // the game last chosen or created, 1 to 8 (0 before any choice)

  // The visit to one game (set by EnterGame; the commands change it).
  GameData InGameData;          // the game data file as this visit knows it
  GameData StoredData;          // the game data as this visit last read or wrote it
  int InGameNumber = 0;         // 1 to 8, names the game's files
  bool InGameMember = false;    // cleared once a victory or elimination notice was shown
  uint8_t ViewerEmpire = 0;     // the caller's empire when a member, else 0
  bool GameQuit = false;        // Q answered with Y in the game
  bool OutputStop = false;      // the caller pressed space during a listing

  // The screen map.
  int Highlighted = 255;        // the empire whose planets blink, 255 for none
};

extern DoorState Door;

#endif  // AX_DOOR_DOOR_STATE_H_
