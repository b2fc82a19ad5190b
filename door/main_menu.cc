// The door's main program and main menu.
#include "door/main_menu.h"

#include <string>

#include "door/door_guard.h"
#include "door/door_state.h"
#include "door/in_game.h"
#include "door/key_input.h"
#include "door/league_play.h"
#include "door/lobby.h"
#include "door/text_pages.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/shared_files.h"
#include "records/robot_records.h"

namespace {

void EmptyLine() { WriteText("", true); }

// One list line of the menu: the slots whose flag is set, the caller's own
// game in bright white.
void GameListLine(const char* label, bool none, bool GameSlot::*flag) {
  SetColourPair(Colour::LightGreen, Colour::LightGrey);
  WriteText(label, false);
  SetColourPair(Colour::Yellow, Colour::LightGrey);
  // The flag comes from ComputeStartUpSummary through DrawMainMenu, so the loop below runs only
  // when at least one slot was classed under this heading.
  if (none) {
    WriteText(" None", false);
  } else {
    for (int n = 1; n <= kGameSlots; ++n) {
      // Games are numbered from 1 on screen but stored from 0: game 3 is DoorSlots[2].
      if (!(Door.DoorSlots[n - 1].*flag)) continue;
      if (n == Door.CurrentPlayer.Game) {
        SetColour(Colour::White);
      } else {
        // Set again for each number, because the one before it may have been the caller's own game
        // in white.
        SetColourPair(Colour::Yellow, Colour::LightGrey);
      }
      WriteText(IntToStr(n, 2), false);
    }
  }
  WriteText("", true);
  SetColourPair(Colour::LightGreen, Colour::LightGrey);
}

void MenuChoice(const char* key, const char* rest) {
  SetColour(Colour::White);
  WriteText(key, false);
  SetColourPair(Colour::LightBlue, Colour::LightGrey);
  WriteText(rest, true);
}

// Loops until a key the menu knows arrives and drops the others without a message. Letters are
// compared after UpperKey, so a typed "s" comes back as 'S' and MainMenu needs to test capitals
// only.
char ReadSelection() {
  FlushInput();
  for (;;) {
    const char k = UpperKey(GetKeyWithStatusLine());
    if ((k >= '1' && k <= '8') || k == 'I' || k == 'Q' || k == 'S') return k;
  }
}

// Expects n from 1 to 8, as ReadSelection delivers it. The caller's own game and the other games
// are handled apart: in their own game the running state is tested first, elsewhere an open slot
// is tested first and leads to the lobby.
void SelectGame(int n) {
  Door.SelectedGame = n;
  CallerRecordForVisit(n);
  // A reference, not a copy, so the tests below see the slot as it stands in Door.DoorSlots after
  // CallerRecordForVisit has run.
  const GameSlot& slot = Door.DoorSlots[n - 1];
  if (n == Door.CurrentPlayer.Game) {
    if (slot.InProgress) {
      PlayGame(n);
    } else if (slot.Open) {
      GameLobbySelect(n);
    } else {
      // The caller's game is neither running nor open, so the membership is dropped in
      // Door.CurrentPlayer and no screen opens. The menu drawn next then finds 0 and can show
      // "None".
      Door.CurrentPlayer.Game = 0;
    }
    return;
  }
  if (slot.Open) {
    GameLobbySelect(n);
  } else if (slot.InProgress || slot.Completed) {
    PlayGame(n);
  } else {
    // An empty slot offers nothing to enter: the caller hears the bell character and returns to
    // the menu.
    WriteText("\x07", false);
  }
}
}  // namespace

void ShowTitle() {
  // Kept so that the last line can put it back. An early return added in between would leave the
  // echo switched on for the rest of a session that is not in LocalMode.
  bool echo = Kit.session.LocalEcho;
  if (!Kit.session.LocalMode) Kit.session.LocalEcho = true;
  ClearScreen();
  SetBackground(Colour::Black);
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText("Astrarch", false);
  SetColourPair(Colour::Cyan, Colour::LightGrey);
  WriteText(std::string(" version ") + ProgramVersion() + ".", true);
  EmptyLine();
  SetColour(Colour::White);
  WriteText("Portico", false);
  SetColourPair(Colour::Cyan, Colour::LightGrey);
  WriteText(" version 1.38.", true);
  EmptyLine();
  EmptyLine();
  GotoXY(1, Kit.session.ScreenLines);
  SetColourPair(Colour::LightMagenta, Colour::LightGrey);
  WriteText("Press almost any key to begin. ", false);
  FlushInput();
  GetKey();
  Kit.session.LocalEcho = echo;
}

void ShowMissingDirective() {
  ClearScreen();
  SetColour(Colour::White);
  WriteText("Astrarch", true);
  SetColour(Colour::LightGrey);
  EmptyLine();
  WriteText("You must specify a BBS directive or use the /n:User_Name directive for this", true);
  WriteText("game to work.  Please read BBSNotes.Doc for more complete installation notes.", true);
  WriteText("Press almost any key to exit. ", false);
  FlushInput();
  GetKey();
}

// Each slot clears at most one flag, the first that fits in the order in progress, completed,
// open. With one running game, one open game and the rest empty, NoneInProgress and NoneOpen
// become false, NoneCompleted stays true and UsedSlots is 2.
void ComputeStartUpSummary() {
  // Everything is reset first, so a repeated call counts afresh and does not add to the old
  // result.
  Door.NoneInProgress = Door.NoneCompleted = Door.NoneOpen = true;
  Door.UsedSlots = 0;
  for (const GameSlot& s : Door.DoorSlots) {
    if (s.InProgress) {
      Door.NoneInProgress = false;
    } else if (s.Completed) {
      Door.NoneCompleted = false;
    } else if (s.Open) {
      Door.NoneOpen = false;
    }
    if (s.InProgress || s.Completed || s.Open) ++Door.UsedSlots;
  }
}

bool IdentifyCaller() {
  // One cycle under the data guard: two callers new at the same moment get
  // two record numbers, and the slots read agree with the records.
  GalaxyGuard guard;
  // Emptied before the file test, so a second call without a master file keeps no slot from the
  // first.
  for (GameSlot& s : Door.DoorSlots) s = GameSlot{};
  if (FileExists(MasterFileName())) LoadMasterFile(Door.DoorSlots);
  // Must follow the load, since it reads only Door.DoorSlots.
  ComputeStartUpSummary();
  Door.CallerList.clear();
  const bool found = FindOrAddPlayer(Kit.session.UserName, Door.DoorSlots, Door.CurrentPlayer);
  Door.LocalPlayer = Door.CurrentPlayer;
  return found;
}

void ShowPlayerListFull() {
  WriteText("", true);
  SetColour(Colour::White);
  WriteText("Sorry, the player list is full.", true);
  SetColour(Colour::LightGrey);
  WriteText("It holds " + IntToStr(static_cast<int32_t>(kMaxCallerRecords), 0) +
                " callers, as many as its record numbers can count, so there is",
            true);
  WriteText("no room for you.  Please tell the SysOp.", true);
  WriteText("", true);
  WriteText("Press almost any key to return to the BBS. ", false);
  FlushInput();
  GetKey();
}

void ShowRobotMarkWorn() {
  WriteText("", true);
  SetColour(Colour::White);
  // The quoted text starts at the second character of kRobotMark; the first is left out.
  WriteText("Sorry, your name ends in \"" + std::string(kRobotMark.substr(1)) + "\".", true);
  SetColour(Colour::LightGrey);
  WriteText("That is the mark of this board's robot admirals, and no caller may wear it.", true);
  WriteText("Please ask the SysOp to change your name on the BBS.", true);
  WriteText("", true);
  WriteText("Press almost any key to return to the BBS. ", false);
  FlushInput();
  GetKey();
}

void DrawMainMenu() {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText("Astrarch", false);
  SetColourPair(Colour::Cyan, Colour::LightGrey);
  WriteText(" main menu", true);
  EmptyLine();
  GameListLine("Game(s) in progress     :", Door.NoneInProgress, &GameSlot::InProgress);
  GameListLine("Game(s) finished        :", Door.NoneCompleted, &GameSlot::Completed);
  GameListLine("Game(s) needing players :", Door.NoneOpen, &GameSlot::Open);
  WriteText("Game involved in        : ", false);
  SetColour(Colour::White);
  WriteText(Door.CurrentPlayer.Game == 0 ? std::string("None") : IntToStr(Door.CurrentPlayer.Game, 0), true);
  EmptyLine();
  EmptyLine();
  MenuChoice("I", "nstructions and Rules");
  // Offered only to a caller in no game while a slot is free: once UsedSlots reaches kGameSlots
  // the line disappears.
  if (Door.CurrentPlayer.Game == 0 && Door.UsedSlots < kGameSlots) MenuChoice("S", "tart New Game");
  MenuChoice("1..8", " Go to Specific Game");
  MenuChoice("Q", "uit back to the BBS.");
  EmptyLine();
  SetColourPair(Colour::LightCyan, Colour::LightGrey);
  WriteText("Your Selection : ", false);
  SetColour(Colour::White);
}

void MainMenu() {
  bool quit = false;
  while (!quit && !Kit.session.SessionOver) {
    DrawMainMenu();
    char k = ReadSelection();
    if (k == 'Q') {
      quit = true;
      SetColour(Colour::White);
      WriteText("Quit", true);
      EmptyLine();
      SetColour(Colour::LightGrey);
      WriteText("Please wait.  Returning to the BBS.", true);
    } else if (k == 'I') {
      ShowInstructions(kMainInstructions);
    } else if (k == 'S') {
      GameLobbyStart();
    } else {
      // I, Q and S are dealt with above, so only a digit is left: '3' - '0' gives game 3.
      SelectGame(k - '0');
    }
    // Checked after each choice, so a caller whose last minute ran out inside a game does not see
    // the menu again. Sessions without a time limit skip the test.
    if (Kit.session.TimeLimited && MinutesLeft() < 1) Kit.session.SessionOver = true;
  }
}

int RunDoor() {
  // Comes before LoadLeague and IdentifyCaller, so that the data directory is set when they run.
  SetDataDirectory(ProgramDirectory());
  std::string leagueError;
  if (Kit.session.UserNameKnown) {
    DisplayModeMenu(Kit.session.PlusParameter ? "1234Q" : "12Q");
    ShowTitle();
    // The checks run in a fixed order and the first that fails shows its own screen in place of
    // the menu. The name is tested for the robots' mark before IdentifyCaller, because that call
    // may add a player record, which a refused name must not get.
    if (!LoadLeague(leagueError)) {
      ShowLeagueFileError(leagueError);
    } else if (WearsRobotMark(Kit.session.UserName)) {
      ShowRobotMarkWorn();
    } else if (IdentifyCaller()) {
      IdentifyLeagueCaller();
      MainMenu();
    } else {
      ShowPlayerListFull();
    }
  } else {
    ShowMissingDirective();
  }
  // All paths, refusals included, meet here, so the last text written is flushed before the
  // program returns.
  FlushOutput();
  return 0;
}
