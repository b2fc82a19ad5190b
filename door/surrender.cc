// Surrender, victory and elimination.
#include "door/surrender.h"

#include <cctype>
#include <string>

#include "door/door_guard.h"
#include "door/door_main.h"
#include "door/in_game.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/shared_files.h"
#include "records/game_records.h"

void SurrenderCommand() {
  WriteText("Do you really want surrender? [Y/N] ", false);
  char key;
  do {
    key = static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey())));
  } while (key != 'Y' && key != 'N');
  if (key == 'Y') {
    if (!SendSurrender()) return;
  } else {
    WriteText("No", true);
    SetColourPair(11, 7);
    WriteText("Good choice.  Never say die!", false);
  }
  GotoXY(1, 5);
  SetColourPair(14, 7);
  WriteText("Press almost any key to continue. ", false);
  WaitForKey();
}

bool SendSurrender() {
  WriteText("Yes.", true);
  bool movedOn = false;
  {
    GalaxyGuard guard;
    const uint16_t shown = InGameData.Turn;
    if (RefreshGameData() && InGameData.Turn != shown) {
      movedOn = true;  // the request was made for a galaxy that has changed
    } else {
      InGameData.Empires[ViewerEmpire].SurrenderPending = true;
      StoreGameData();
    }
  }
  if (movedOn) {
    MovedOnNotice();
    return false;
  }
  SetColourPair(11, 7);
  WriteText("Your surrender notice has been forwarded to", false);
  SetColourPair(14, 15);
  WriteText(" Fleet Admiral Null", false);
  SetColourPair(11, 7);
  WriteText(".", true);
  WriteText("As soon as the admiral takes over, you'l be free to find another galaxy.", false);
  return true;
}

// The notice text, the file effects and the key wait shared by both notices.
static void EndOfGameNotice(const std::string& first, const std::string& second, bool victory) {
  EmpireRecord& empire = InGameData.Empires[ViewerEmpire];
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  EmpireColour(ViewerEmpire);
  WriteText("Fleet Admiral " + empire.Name, true);
  SetColourPair(14, 7);
  WriteText("", true);
  WriteText(first, true);
  WriteText(second, true);
  WriteText("", true);
  WriteText("", true);

  {
    // One cycle: the game data and the caller's record as they are now; the
    // winner's count is taken off only while the notice is still due (no
    // other visit has given it meanwhile), and the record is freed only
    // while it still names this game.
    // The game data and the record change as one unit.
    GalaxyGuard guard;
    const int game = InGameNumber;
    Commit change;
    change.label = "Game " + std::to_string(game) + ", end-of-game notice";
    PlayerRecord me = FreshCallerRecord();
    if (me.Game == game) {
      me.Game = 0;
      me.PlayerNumber = 0;
      StageCallerRecord(change, me);
    }
    bool stored = false;
    if (victory) {
      RefreshGameData();
      EmpireRecord& winner = InGameData.Empires[ViewerEmpire];
      if (winner.Active && winner.Finished) {
        // The winner leaves play here; a count already at 0 stays there.
        if (InGameData.EmpiresLeft > 0) --InGameData.EmpiresLeft;
        winner.Active = false;
        StoreGameData(change);
        stored = true;
      }
    } else {
      empire.Active = false;
    }
    if (!stored) RunCommit(change);  // the record alone
    CurrentPlayer = me;
  }

  SetColourPair(6, 7);
  WriteText("Press almost any key to continue. ", false);
  FlushInput();
  InGameMember = false;
  GetKey();
}

void VictoryNotice() {
  EndOfGameNotice("You have won this game.  The empire is yours to command and rule.",
                  "You are now free to find another galaxy to conquer.", true);
}

void EliminationNotice() {
  EndOfGameNotice("You have been eliminated from this game.  Your empire has been destroyed.",
                  "You are now free to find another galaxy to hide in.", false);
}
