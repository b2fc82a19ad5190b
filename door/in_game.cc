// In-game play: entering a game, the prompt and the command loop.
#include "door/in_game.h"

#include <string_view>

#include "door/door_guard.h"
#include "door/door_state.h"
#include "door/fleet_launch.h"
#include "door/game_screen.h"
#include "door/key_input.h"
#include "door/league_play.h"
#include "door/log_viewer.h"
#include "door/maps.h"
#include "door/surrender.h"
#include "door/text_pages.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/shared_files.h"
#include "records/game_rules.h"

void ShowPrompt() {
  SetWindow(1, 19, 80, 25);
  ClearScreen();
  SetColour(Colour::LightGrey);
  if (Kit.session.TimeLimited) {
    const int16_t minutes = MinutesLeft();
    if (minutes <= 0) {
      WriteText("Your time limit has expired.  Game is being exited.", true);
      Kit.session.SessionOver = true;
      return;
    }
    if (minutes <= 4) {
      ShowStatusLine();
      WriteText("\a", false);
      WriteText("You have less than " + IntToStr(minutes, 0) + " minutes left.", true);
      WriteText("", true);
    }
  }
  // The prompt in one go.
  uint8_t empireAttribute = 0;
  const bool recolour = EmpireColourAttribute(Door.ViewerEmpire, empireAttribute);
  const std::string admiral = "Fleet Admiral " + Door.InGameData.Empires[Door.ViewerEmpire].Name;
  const std::string number = IntToStr(Door.ViewerEmpire, 0);
  const uint8_t brown = Attribute(Colour::Brown), grey = Attribute(Colour::LightGrey);
  const TextPiece pieces[] = {
      {0, 0, recolour, empireAttribute, empireAttribute, admiral},
      {0, 0, true, brown, grey, " ["},
      {0, 0, true, Attribute(Colour::Yellow), Attribute(Colour::White), number},
      {0, 0, true, brown, grey, "] enter your move > "},
  };
  WritePieces(pieces);
}

// Q: asks before leaving the game.
static void QuitCommand() {
  WriteText("Do you really want to quit? [Y/N] ", false);
  if (ReadKeyAmong("YN") == 'Y') {
    Door.GameQuit = true;
    WriteText("Yes", true);
  } else {
    WriteText("No", false);
  }
}

// T: the caller's time, in the command area.
static void TimeCommand() {
  ClearScreen();
  GotoXY(1, 1);
  if (Kit.session.TimeLimited) {
    WriteText("You have less than " + IntToStr(MinutesLeft(), 0) + " minutes remaining.", false);
  } else {
    WriteText("This function is not operational.", false);
  }
  GotoXY(1, 5);
  ContinuePrompt();
}

// Reads keys until one is a command, ringing the bell at any other; echoes
// the key as typed and returns its upper-case form.
static char ReadCommandKey() {
  constexpr std::string_view kCommands = "CDGILMPQSTWX";
  char key;
  char command;
  for (;;) {
    key = GetKeyWithStatusLine();
    command = UpperKey(key);
    if (kCommands.find(command) != std::string_view::npos) break;
    WriteText("\a", false);
  }
  SetColour(Colour::White);
  WriteText(CharToStr(key), true);
  SetColour(Colour::LightGrey);
  return command;
}

// Carries out one command (its upper-case key); S and X only for a member,
// X only after turn 15.
static void CarryOutCommand(char command) {
  switch (command) {
    case 'C':
      ToggleColourInUse();
      break;
    case 'D':
      DistanceCalculator();
      break;
    case 'G':
      PrinterMap();
      break;
    case 'I':
      ShowInstructions(kGameInstructions);
      ShowStatusScreen();
      break;
    case 'L':
      ViewTurnLog();
      break;
    case 'M':
      ShowMap();
      ShowStatusScreen();
      break;
    case 'P':
      ShowPlayers();
      ShowStatusScreen();
      break;
    case 'Q':
      QuitCommand();
      break;
    case 'S':
      if (Door.InGameMember) SendFleetCommand();
      break;
    case 'T':
      TimeCommand();
      break;
    case 'W':
      ShowStatusScreen();
      break;
    case 'X':
      if (Door.InGameMember && Door.InGameData.Turn >= kSurrenderFromTurn) SurrenderCommand();
      break;
  }
}

void DoCommand() { CarryOutCommand(ReadCommandKey()); }

// True when the caller's record in the player list names game n.
static bool RecordNamesGame(int game) {
  if (Door.CurrentPlayer.RecordNumber == 0) return false;
  SharedFile list;
  AssignFile(list, CallerListName());
  if (OpenShared(list, kPlayerRecordSize, kModeReadDenyNone, 0) != 0) return false;
  bool names = false;
  if (FileSizeInRecords(list) >= Door.CurrentPlayer.RecordNumber) {
    PlayerRecord onDisk;
    ReadPlayer(list, Door.CurrentPlayer.RecordNumber, onDisk);
    names = onDisk.Game == game;
  }
  CloseFile(list);
  return names;
}

// Sets the visit's member flag and empire. A member's empire number indexes
// the empire table; a record whose number lies outside it cannot act for
// any empire and visits as an observer. The daily event ends a game in the
// turn that decides it, so the winner and the empires destroyed in that
// turn only ever enter it once it is finished, when their record no longer
// counts as naming it. Such a caller (in no other game) whose record on disk
// still names the game has not been told yet: the empire is found by its
// record number, as a member's, so that the notice due is given.
static void ChooseViewerEmpire(int game, bool member) {
  const PlayerRecord& caller = Door.CurrentPlayer;
  if (member && (caller.PlayerNumber < 1 || caller.PlayerNumber > 10)) member = false;
  uint8_t empireNumber = member ? caller.PlayerNumber : 0;
  if (!member && (caller.Game == 0 || caller.Game == game) && RecordNamesGame(game)) {
    const int count = EmpireCount(Door.InGameData);
    for (int e = 1; e <= count; ++e) {
      const EmpireRecord& candidate = Door.InGameData.Empires[e];
      if (candidate.PlayerRecordNumber == caller.RecordNumber && candidate.Active && candidate.Finished) {
        member = true;
        empireNumber = static_cast<uint8_t>(e);
      }
    }
  }
  Door.InGameMember = member;
  Door.ViewerEmpire = empireNumber;
}

// The victory or elimination notice, once, for a member whose empire the
// daily event has taken out of play.
static void GiveDueNotice() {
  const EmpireRecord& empire = Door.InGameData.Empires[Door.ViewerEmpire];
  if (!Door.InGameMember || !empire.Active || !empire.Finished) return;
  if (empire.Winner) {
    VictoryNotice();
  } else {
    EliminationNotice();
  }
}

void EnterGame(int game, bool member) {
  Door.InGameNumber = game;
  LoadGameData(game, Door.InGameData, kModeReadDenyNone);
  Door.StoredData = Door.InGameData;
  ChooseViewerEmpire(game, member);
  Door.OutputStop = false;
  GiveDueNotice();
  ShowStatusScreen();
  Door.GameQuit = false;
  do {
    ShowPrompt();
    if (!Kit.session.SessionOver) DoCommand();
  } while (!Door.GameQuit && !Kit.session.SessionOver);

  if (Door.InGameMember) StoreLastPlayedTurn();
}

void StoreLastPlayedTurn() {
  // The turn the caller saw, kept when the file changed meanwhile.
  const uint16_t seen = Door.InGameData.Turn;
  GalaxyGuard guard;
  RefreshGameData();
  Commit change;
  StageVisit(change, Door.InGameNumber, Door.InGameData, Door.ViewerEmpire, seen);
  LeagueOrder order;
  order.Kind = OrderKind::Played;
  order.Turn = seen;
  QueueForHub(change, Door.InGameNumber, order);
  RunGameChange(change);
}

void PlayGame(int game) {
  const bool member = Door.CurrentPlayer.Game == game && Door.DoorSlots[game - 1].InProgress;
  EnterGame(game, member);
}
