// The player listing and the galaxy maps.
#include "door/maps.h"

#include <algorithm>
#include <string>

#include "door/in_game.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/session.h"

// The empire whose planets blink on the screen map, 255 for none (set by
// ShowMap and MapKey).
static int highlighted = 255;

// Empires that can be listed: the empire table holds 10 besides the Null empire.
static int ListedEmpires() { return std::min<int>(InGameData.PlayerCount, 10); }

void ShowPlayers() {
  const int count = ListedEmpires();
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(14, 15);
  // Near the middle of the screen, and never above its first line.
  const int top = (Kit.session.ScreenLines - count + 1) / 2 - 2;
  GotoXY(1, static_cast<uint8_t>(std::max(top, 1)));
  WriteText("Player Listing", true);
  WriteText("", true);
  WriteText("Number   Player                                                 Planets", true);
  for (int e = 1; e <= count; ++e) {
    const EmpireRecord& empire = InGameData.Empires[e];
    const bool own = e == ViewerEmpire;
    if (own) {
      SetColourPair(14, 15);
    } else {
      SetColourPair(6, 7);
    }
    WriteText(IntToStr(e, 5), false);
    EmpireColour(e);
    WriteText("    Fleet Admiral " + empire.Name, false);
    if (own) {
      SetColourPair(14, 15);
    } else {
      SetColourPair(6, 7);
    }
    const int gap = 42 - static_cast<int>(empire.Name.size());
    WriteText(std::string(static_cast<size_t>(std::max(gap, 0)), ' '), false);
    if (empire.Winner) {
      WriteText(" winner", true);
    } else if (empire.Finished) {
      WriteText("  dead", true);
    } else {
      WriteText(IntToStr(empire.PlanetCount, 5), true);
    }
  }
  GotoXY(1, Kit.session.ScreenLines);
  SetColourPair(6, 7);
  WriteText("Press almost any key to continue. ", false);
  WaitForKey();
}

// Puts the cursor on planet p's cell of the screen map.
static void GotoPlanet(int p) {
  const PlanetRecord& planet = InGameData.Planets[p];
  GotoXY(static_cast<uint8_t>(3 * planet.Column + 2), static_cast<uint8_t>(planet.Row + 1));
}

// Planet p without highlight.
static void DrawPlanetPlain(int p) {
  const uint8_t owner = InGameData.Planets[p].Owner;
  GotoPlanet(p);
  if (ColourInUse()) {
    if (owner == 0) {
      SetColour(14);
    } else {
      EmpireColour(owner);
    }
  } else {
    SetColour(owner != 0 ? 15 : 7);
  }
  WriteText(IntToStr(p, 2), false);
}

// Planet p blinking in the colour of empire e.
static void DrawPlanetBlinking(int p, int e) {
  GotoPlanet(p);
  if (ColourInUse()) {
    EmpireColour(e + 10);
  } else {
    SetColour(InGameData.Planets[p].Owner != 0 ? 143 : 135);
  }
  WriteText(IntToStr(p, 2), false);
}

void ShowMap() {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  GotoXY(4, 1);
  SetColourPair(6, 7);
  for (int c = 1; c <= 20; ++c) {
    if (OutputAllowed()) WriteText(IntToStr(c, 3), false);
  }
  if (OutputAllowed()) WriteText("", true);
  SetColourPair(6, 7);
  for (int r = 1; r <= 20; ++r) {
    if (OutputAllowed()) WriteText(IntToStr(r, 3), true);
  }
  ResetOutputStop();

  for (int p = 1; p <= 45; ++p) {
    if (!OutputAllowed()) continue;
    const uint8_t owner = InGameData.Planets[p].Owner;
    GotoPlanet(p);
    if (ColourInUse()) {
      EmpireColour(owner);
    } else if (owner == ViewerEmpire && owner != 0) {
      SetColour(143);
    } else if (owner == 0 && ViewerEmpire == 0) {
      SetColour(135);
    } else {
      SetColour(owner != 0 ? 15 : 7);
    }
    WriteText(IntToStr(p, 2), false);
  }
  highlighted = ColourInUse() ? 255 : ViewerEmpire;

  ResetOutputStop();
  GotoXY(1, 23);
  SetColourPair(6, 7);
  WriteText("Press player number or almost other any key to continue. ", false);
  char key;
  do {
    FlushInput();
    key = GetKey();
  } while (MapKey(key));
}

bool MapKey(char key) {
  if (key < '0' || key > '0' + ListedEmpires()) return false;
  const int e = key - '0';
  if (InGameData.Empires[e].PlanetCount > 0 && e != highlighted) {
    SaveCursor();
    for (int p = 1; p <= 45; ++p) {
      const int owner = InGameData.Planets[p].Owner;
      if (owner == highlighted) {
        DrawPlanetPlain(p);
      } else if (owner == e) {
        DrawPlanetBlinking(p, e);
      }
    }
    highlighted = e;
    RestoreCursor();
  }
  return true;
}

void PrinterMap() {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(10, 15);
  WriteText("Galaxy Map for your printer -", true);
  WriteText("", true);
  SetColourPair(12, 15);
  WriteText("Note:", false);
  SetColour(7);
  WriteText("  This will send a copy of the map to you.  This map is designed to be", true);
  WriteText("captured by your printer, or in a log.", true);
  WriteText("", true);
  WriteText("Please set up your printer, or open your log now.", true);
  WriteText("Please press almost any key to start...", false);
  WaitForKey();

  WriteText("", true);
  WriteText("", true);
  WriteText("Galaxy Map for Fleet Admiral " + InGameData.Empires[ViewerEmpire].Name, true);
  WriteText("", true);
  std::string ruler = "       ";
  for (int c = 1; c <= 20; ++c) ruler += IntToStr(c, 3);
  WriteText(ruler, true);
  for (int r = 1; r <= 20; ++r) {
    std::string row = IntToStr(r, 7);
    for (int c = 1; c <= 20; ++c) {
      const uint8_t cell = InGameData.Grid[r][c];
      row += cell != 0 ? IntToStr(cell, 3) : "  .";
    }
    WriteText(row, true);
  }

  // A plain delay of five seconds; keys typed meanwhile stay waiting.
  FlushOutput();
  const uint32_t start = TickCount();
  while (TickCount() - start < 91) ReleaseTimeSlice();

  WriteText("", true);
  WriteText("The map is finished.", true);
  WriteText("Please press almost any key to return to the game. ", false);
  WaitForKey();
  ShowStatusScreen();
}
