// Surrender, victory and elimination.
#include "door/surrender.h"

#include <string>

#include "door/door_guard.h"
#include "door/door_state.h"
#include "door/game_screen.h"
#include "door/key_input.h"
#include "door/league_play.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/shared_files.h"
#include "records/game_records.h"
#include "records/game_rules.h"

void SurrenderCommand() {
  WriteText("Do you really want surrender? [Y/N] ", false);
  if (ReadKeyAmong("YN") == 'Y') {
    if (!SendSurrender()) return;
  } else {
    WriteText("No", true);
    SetColourPair(Colour::LightCyan, Colour::LightGrey);
    WriteText("Good choice.  Never say die!", false);
  }
  GotoXY(1, 5);
  SetColourPair(Colour::Yellow, Colour::LightGrey);
  ContinuePrompt();
}

bool SendSurrender() {
  WriteText("Yes.", true);
  Refusal refused = Refusal::kNone;
  {
    GalaxyGuard guard;
    const uint16_t shown = Door.InGameData.Turn;
    RefreshGameData();
    Commit change;
    refused = StageSurrender(change, Door.InGameNumber, Door.InGameData, Door.ViewerEmpire, shown);
    if (refused == Refusal::kNone) {
      LeagueOrder order;
      order.Kind = OrderKind::Surrender;
      order.Turn = shown;
      QueueForHub(change, Door.InGameNumber, order);
      RunGameChange(change);
    }
  }
  // X is offered from kSurrenderFromTurn on: the one refusal left is a
  // galaxy that has moved on since the request was made.
  if (refused != Refusal::kNone) {
    MovedOnNotice();
    return false;
  }
  SetColourPair(Colour::LightCyan, Colour::LightGrey);
  WriteText("Your surrender notice has been forwarded to", false);
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText(" Fleet Admiral Null", false);
  SetColourPair(Colour::LightCyan, Colour::LightGrey);
  WriteText(".", true);
  WriteText("As soon as the admiral takes over, you'l be free to find another galaxy.", false);
  return true;
}

// The file effects of both notices, as one cycle under the guard: the game
// data and the caller's record as they are now, changed as one unit. The
// winner's count is taken off only while the notice is still due (no other
// visit has given it meanwhile), and the record is freed only while it
// still names this game.
static void LeaveFinishedGame(bool victory) {
  GalaxyGuard guard;
  const int game = Door.InGameNumber;
  Commit change;
  change.label = GameChangeLabel(game, "end-of-game notice");
  PlayerRecord me = FreshCallerRecord();
  if (victory) RefreshGameData();
  StageEndOfGameNotice(change, game, Door.InGameData, Door.ViewerEmpire, victory, me, CallerListName());
  LeagueOrder order;
  order.Kind = OrderKind::Retire;
  order.From = victory ? 1 : 0;
  QueueForHub(change, game, order);
  RunGameChange(change);
  // The eliminated empire is out of play for the rest of the visit, in
  // memory only: its game data stays as the night wrote it.
  if (!victory) Door.InGameData.Empires[Door.ViewerEmpire].Active = false;
  Door.CurrentPlayer = me;
}

// The notice text, the file effects and the key wait shared by both notices.
static void EndOfGameNotice(const std::string& first, const std::string& second, bool victory) {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  EmpireColour(Door.ViewerEmpire);
  WriteText("Fleet Admiral " + Door.InGameData.Empires[Door.ViewerEmpire].Name, true);
  SetColourPair(Colour::Yellow, Colour::LightGrey);
  WriteText("", true);
  WriteText(first, true);
  WriteText(second, true);
  WriteText("", true);
  WriteText("", true);
  LeaveFinishedGame(victory);
  Door.InGameMember = false;
  SetColourPair(Colour::Brown, Colour::LightGrey);
  ContinuePrompt();
}

void VictoryNotice() {
  EndOfGameNotice("You have won this game.  The empire is yours to command and rule.",
                  "You are now free to find another galaxy to conquer.", true);
}

void EliminationNotice() {
  EndOfGameNotice("You have been eliminated from this game.  Your empire has been destroyed.",
                  "You are now free to find another galaxy to hide in.", false);
}
