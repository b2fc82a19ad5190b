// The game lobby: create, join, look at and leave games that collect
// players. The door only fills a slot's Players list and ties the caller's
// record to it; the daily event starts the game.
#include "door/lobby.h"

#include <string>

#include "door/door_guard.h"
#include "door/door_state.h"
#include "door/key_input.h"
#include "door/league_play.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/session.h"
#include "kit/shared_files.h"
#include "records/game_records.h"
#include "records/game_rules.h"
#include "records/league_orders.h"

namespace {

// Reads the master file as it is now (8 free slots when it is missing). The
// caller holds the data guard around the whole cycle, so that no other node
// and no night changes the file in between: a lobby action works on the
// slots as they are now, not as this run first read them.
void ReadSlotsNow(GameSlot slots[kGameSlots]) {
  if (FileExists(MasterFileName())) LoadMasterFile(slots, kModeReadDenyNone);
}

// After a lobby rule: the door's image becomes the slots as the rule left
// them (the file's contents once the change is made).
void KeepSlots(const GameSlot slots[kGameSlots]) {
  for (int i = 0; i < kGameSlots; ++i) Door.DoorSlots[i] = slots[i];
}

// After a refused create or join: the caller's fresh record is taken over
// when it ties the caller to a game (joined on another node, or started by a
// night), so that the menu shows that game.
void KeepTiedRecord(const PlayerRecord& me) {
  if (LiveGame(me, Door.DoorSlots) != 0) Door.CurrentPlayer = me;
}

// After an accepted change to game n's players: the order for a league's
// hub is added to change, which is then made.
void MakeLobbyChange(Commit& change, int game, OrderKind kind) {
  LeagueOrder order;
  order.Kind = kind;
  QueueForHub(change, game, order);
  RunCommit(change);
}

// Writes "Press almost any key to return to the main menu. " and waits for
// a key.
void MainMenuPrompt() {
  WriteText("Press almost any key to return to the main menu. ", false);
  WaitForKey();
}

void StartMessage() {
  SetColourPair(Colour::LightBlue, Colour::White);
  WriteText("Your new game has been initialized.  As soon as 4 or more players have", true);
  WriteText("joined this game, It will be initialized for play two days after the", true);
  WriteText("fourth player has joined.", true);
  WriteText("", true);
  WriteText("The game's number is ", false);
  SetColourPair(Colour::LightCyan, Colour::LightGrey);
  WriteText(GameDigit(Door.SelectedGame), false);
  SetColourPair(Colour::LightBlue, Colour::White);
  WriteText(".", true);
  WriteText("", true);
  WriteText("Please press almost any key to return to main menu. ", false);
  WaitForKey();
}

void AlreadyInAGameMessage() {
  SetColourPair(Colour::LightGreen, Colour::White);
  WriteText("Your are already in a game.  You can only start a new game, if you are not", true);
  WriteText("involved in another game.", true);
  WriteText("", true);
  WriteText("Please press almost any key to return to the main menu. ", false);
  WaitForKey();
}

void AllSlotsUsedMessage() {
  SetColourPair(Colour::LightMagenta, Colour::White);
  WriteText("All 8 games are currently being used.  Please see if you can join a game", true);
  WriteText("that need more players, or wait until one of the finished games is deleted.", true);
  WriteText("", true);
  WriteText("Please press almost any key to return to main menu. ", false);
  WaitForKey();
}

void NoRoomMessage() {
  ClearScreen();
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText("This game has no room for any more players.", true);
  MainMenuPrompt();
}

// Case A: the caller is one of game n's players.
void MemberOfThisGame(int game) {
  const GameSlot& slot = Door.DoorSlots[game - 1];
  int count = CountPlayers(slot);
  SetColourPair(Colour::LightBlue, Colour::White);
  WriteText("You are already in this game.", true);
  if (slot.Ready) WriteText("This game will begin after the next Daily Event.", true);
  if (count <= 1) {
    WriteText("You are the only player in this game", true);
  } else {
    WriteText("There are currently " + IntToStr(count, 0) + " players in this game.", true);
  }
  WriteText("", true);
  SetColourPair(Colour::LightGreen, Colour::White);
  WriteText("Would you like to L)eave this game or R)eturn to the main menu? [L,R] ", false);
  FlushInput();
  const char k = ReadKeyAmong("LR");
  WriteText(std::string(1, k), true);
  if (k == 'R') return;
  if (!LeaveOpenGame(game)) {
    if (!Door.DoorSlots[game - 1].InProgress) return;
    SetColourPair(Colour::Yellow, Colour::White);
    WriteText("This game has started meanwhile.  You are one of its admirals now.", true);
    SetColourPair(Colour::LightGreen, Colour::White);
    MainMenuPrompt();
    return;
  }
  SetColourPair(Colour::LightBlue, Colour::White);
  WriteText("You have been removed from this game.", true);
  SetColourPair(Colour::LightGreen, Colour::White);
  MainMenuPrompt();
}

// Case B: the caller plays in another game; only the count is shown.
void MemberOfAnotherGame(int game) {
  int count = CountPlayers(Door.DoorSlots[game - 1]);
  SetColourPair(Colour::Yellow, Colour::White);
  if (count <= 1) {
    WriteText("There is currently one player in this game.", false);
  } else {
    WriteText("There are currently " + IntToStr(count, 0) + " players in this game.", false);
  }
  WriteText("", true);
  WriteText("", true);
  MainMenuPrompt();
}

// Case C: the caller is in no game and joins this one.
void JoinThisGame(int game) {
  if (Door.DoorSlots[game - 1].Full) {
    NoRoomMessage();
    return;
  }
  int entry = JoinGame(game);
  if (entry == 0) {
    NoRoomMessage();
    return;
  }
  SetColourPair(Colour::LightBlue, Colour::White);
  WriteText("Your have been added to this game.", false);
  WriteText("  You are player number " + GameDigit(entry) + ".", true);
  if (Door.DoorSlots[game - 1].Ready) {
    WriteText("This game should start tomorrow.", true);
  } else if (entry >= 4) {
    WriteText("This game will start in two days.", true);
  } else {
    WriteText("This game will start the two days after the fourth player has joined.", true);
  }
  WriteText("", true);
  WriteText("Please press almost any key to return to main menu. ", false);
  WaitForKey();
}

}  // namespace

int CreateGame() {
  GalaxyGuard guard;
  // The caller's record as it is now: a game it still ties the caller to
  // (joined on another node, or started by a night) keeps the caller out.
  PlayerRecord me = FreshCallerRecord();
  // One unit: the slot and the caller's record (a league slot keeps its
  // players in the league's roster).
  Commit change;
  change.label = "Lobby: new game";
  GameSlot slots[kGameSlots];
  ReadSlotsNow(slots);
  const int n = SlotForNewGame(slots);
  const Refusal refused = StageCreate(change, slots, n, me, CallerRecordFor);
  KeepSlots(slots);
  if (refused != Refusal::kNone) {
    KeepTiedRecord(me);
    return 0;
  }
  Door.SelectedGame = n;
  ++Door.UsedSlots;
  Door.NoneOpen = false;
  MakeLobbyChange(change, n, OrderKind::Create);
  Door.CurrentPlayer = me;
  return n;
}

int JoinGame(int game) {
  GalaxyGuard guard;
  PlayerRecord me = FreshCallerRecord();
  Commit change;
  change.label = "Lobby: game " + GameDigit(game) + ", join";
  GameSlot slots[kGameSlots];
  ReadSlotsNow(slots);
  const Refusal refused = StageJoin(change, slots, game, me, CallerRecordFor);
  KeepSlots(slots);
  if (refused != Refusal::kNone) {
    KeepTiedRecord(me);
    return 0;
  }
  MakeLobbyChange(change, game, OrderKind::Join);
  Door.CurrentPlayer = me;
  return me.PlayerNumber;
}

bool LeaveOpenGame(int game) {
  GalaxyGuard guard;
  // The entry another leave may have moved the caller to is in the record
  // on disk, not in this run's copy.
  Door.CurrentPlayer = FreshCallerRecord();
  // One unit: the slot, the caller's record and the moved player's.
  Commit change;
  change.label = "Lobby: game " + GameDigit(game) + ", leave";
  GameSlot slots[kGameSlots];
  ReadSlotsNow(slots);
  const Refusal refused =
      StageLeave(change, slots, game, Door.CurrentPlayer, CallerListName(), PlayerListFor(game));
  KeepSlots(slots);
  // A game the daily event has started meanwhile is no longer left here.
  if (refused != Refusal::kNone) return false;
  // A game over or gone counts as none (the record is corrected when the
  // door next writes it).
  if (LiveGame(Door.CurrentPlayer, Door.DoorSlots) == 0) FreeFromGame(Door.CurrentPlayer);
  MakeLobbyChange(change, game, OrderKind::Leave);
  return true;
}

void GameLobbyStart() {
  ClearScreen();
  if (Door.CurrentPlayer.Game != 0) return AlreadyInAGameMessage();
  if (Door.UsedSlots >= 8 || FirstFreeSlot(Door.DoorSlots) == 0) return AllSlotsUsedMessage();
  // The slots or the caller's record may have changed since the menu was
  // drawn; the same refusals then follow from the files as they are now.
  if (CreateGame() == 0) {
    ClearScreen();
    if (Door.CurrentPlayer.Game != 0) return AlreadyInAGameMessage();
    return AllSlotsUsedMessage();
  }
  StartMessage();
}

void GameLobbySelect(int game) {
  Door.SelectedGame = game;
  ClearScreen();
  if (game == Door.CurrentPlayer.Game) {
    MemberOfThisGame(game);
  } else if (Door.CurrentPlayer.Game != 0) {
    MemberOfAnotherGame(game);
  } else {
    JoinThisGame(game);
  }
}
