// The door's main program and main menu (interface: door_main.h; the file
// is named so that the library, which leaves out *_main.cc, takes it in).
#include "door/door_main.h"

#include <cctype>
#include <cstring>
#include <string>

#include "door/door_guard.h"
#include "door/in_game.h"
#include "door/lobby.h"
#include "door/text_pages.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/shared_files.h"

GameSlot DoorSlots[8];
PlayerRecord CurrentPlayer;
bool NoneInProgress = true, NoneCompleted = true, NoneOpen = true;
uint8_t UsedSlots = 0;
int SelectedGame = 0;

namespace {
// Set by the Q selection of the main menu.
bool g_quit = false;

void EmptyLine() { WriteText("", true); }

// One list line of the menu: the slots whose flag is set, the caller's own
// game in bright white.
void ListLine(const char* label, bool none, bool GameSlot::*flag) {
  SetColourPair(10, 7);
  WriteText(label, false);
  SetColourPair(14, 7);
  if (none) {
    WriteText(" None", false);
  } else {
    for (int n = 1; n <= 8; ++n) {
      if (!(DoorSlots[n - 1].*flag)) continue;
      if (n == CurrentPlayer.Game) {
        SetColour(15);
      } else {
        SetColourPair(14, 7);
      }
      WriteText(IntToStr(n, 2), false);
    }
  }
  WriteText("", true);
  SetColourPair(10, 7);
}

void Choice(const char* key, const char* rest) {
  SetColour(15);
  WriteText(key, false);
  SetColourPair(9, 7);
  WriteText(rest, true);
}

char ReadSelection() {
  FlushInput();
  for (;;) {
    if (TickCount() - Kit.session.StatusTick >= 182) ShowStatusLine();
    char k = static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey())));
    if ((k >= '1' && k <= '8') || k == 'I' || k == 'Q' || k == 'S') return k;
  }
}

void SelectGame(int n) {
  SelectedGame = n;
  const GameSlot& slot = DoorSlots[n - 1];
  if (n == CurrentPlayer.Game) {
    if (slot.InProgress) {
      PlayGame(n);
    } else if (slot.Open) {
      GameLobbySelect(n);
    } else {
      CurrentPlayer.Game = 0;
    }
    return;
  }
  if (slot.Open) {
    GameLobbySelect(n);
  } else if (slot.InProgress || slot.Completed) {
    PlayGame(n);
  } else {
    WriteText("\x07", false);
  }
}
}  // namespace

void ShowTitle() {
  bool echo = Kit.session.LocalEcho;
  if (!Kit.session.LocalMode) Kit.session.LocalEcho = true;
  ClearScreen();
  SetBackground(0);
  SetColourPair(14, 15);
  WriteText("Astrarch", false);
  SetColourPair(3, 7);
  WriteText(std::string(" version ") + ProgramVersion() + ".", true);
  EmptyLine();
  SetColour(15);
  WriteText("Portico", false);
  SetColourPair(3, 7);
  WriteText(" version 1.38.", true);
  EmptyLine();
  EmptyLine();
  GotoXY(1, Kit.session.ScreenLines);
  SetColourPair(13, 7);
  WriteText("Press almost any key to begin. ", false);
  FlushInput();
  GetKey();
  Kit.session.LocalEcho = echo;
}

void ShowMissingDirective() {
  ClearScreen();
  SetColour(15);
  WriteText("Astrarch", true);
  SetColour(7);
  EmptyLine();
  WriteText("You must specify a BBS directive or use the /n:User_Name directive for this", true);
  WriteText("game to work.  Please read BBSNotes.Doc for more complete installation notes.", true);
  WriteText("Press almost any key to exit. ", false);
  FlushInput();
  GetKey();
}

void ComputeStartUpSummary() {
  NoneInProgress = NoneCompleted = NoneOpen = true;
  UsedSlots = 0;
  for (const GameSlot& s : DoorSlots) {
    if (s.InProgress) {
      NoneInProgress = false;
    } else if (s.Completed) {
      NoneCompleted = false;
    } else if (s.Open) {
      NoneOpen = false;
    }
    if (s.InProgress || s.Completed || s.Open) ++UsedSlots;
  }
}

bool IdentifyCaller() {
  // One cycle under the data guard: two callers new at the same moment get
  // two record numbers, and the slots read agree with the records.
  GalaxyGuard guard;
  for (GameSlot& s : DoorSlots) s = GameSlot{};
  if (FileExists(MasterFileName())) LoadMasterFile(DoorSlots);
  ComputeStartUpSummary();
  return FindOrAddPlayer(Kit.session.UserName, DoorSlots, CurrentPlayer);
}

void ShowPlayerListFull() {
  WriteText("", true);
  SetColour(15);
  WriteText("Sorry, the player list is full.", true);
  SetColour(7);
  WriteText("It holds " + IntToStr(static_cast<int32_t>(kMaxPlayerRecords), 0) +
                " callers, as many as its record numbers can count, so there is",
            true);
  WriteText("no room for you.  Please tell the SysOp.", true);
  WriteText("", true);
  WriteText("Press almost any key to return to the BBS. ", false);
  FlushInput();
  GetKey();
}

void DrawMainMenu() {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(14, 15);
  WriteText("Astrarch", false);
  SetColourPair(3, 7);
  WriteText(" main menu", true);
  EmptyLine();
  ListLine("Game(s) in progress     :", NoneInProgress, &GameSlot::InProgress);
  ListLine("Game(s) finished        :", NoneCompleted, &GameSlot::Completed);
  ListLine("Game(s) needing players :", NoneOpen, &GameSlot::Open);
  WriteText("Game involved in        : ", false);
  SetColour(15);
  WriteText(CurrentPlayer.Game == 0 ? std::string("None") : IntToStr(CurrentPlayer.Game, 0), true);
  EmptyLine();
  EmptyLine();
  Choice("I", "nstructions and Rules");
  if (CurrentPlayer.Game == 0 && UsedSlots < 8) Choice("S", "tart New Game");
  Choice("1..8", " Go to Specific Game");
  Choice("Q", "uit back to the BBS.");
  EmptyLine();
  SetColourPair(11, 7);
  WriteText("Your Selection : ", false);
  SetColour(15);
}

void MainMenu() {
  g_quit = false;
  while (!g_quit && !Kit.session.SessionOver) {
    DrawMainMenu();
    char k = ReadSelection();
    if (k == 'Q') {
      g_quit = true;
      SetColour(15);
      WriteText("Quit", true);
      EmptyLine();
      SetColour(7);
      WriteText("Please wait.  Returning to the BBS.", true);
    } else if (k == 'I') {
      ShowInstructions(kMainInstructions);
    } else if (k == 'S') {
      GameLobbyStart();
    } else {
      SelectGame(k - '0');
    }
    if (Kit.session.TimeLimited && MinutesLeft() < 1) Kit.session.SessionOver = true;
  }
}

int RunDoor() {
  SetDataDirectory(ProgramDirectory());
  if (Kit.session.UserNameKnown) {
    DisplayModeMenu(Kit.session.PlusParameter ? "1234Q" : "12Q");
    ShowTitle();
    if (IdentifyCaller()) {
      MainMenu();
    } else {
      ShowPlayerListFull();
    }
  } else {
    ShowMissingDirective();
  }
  FlushOutput();
  return 0;
}
