// The player listing and the galaxy maps.
#include "door/maps.h"

#include <algorithm>
#include <string>

#include "door/door_state.h"
#include "door/game_screen.h"
#include "door/key_input.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/ticks.h"

// The colours of a listing line: bright for the caller's own empire.
static void ListingColours(bool own) {
  if (own) {
    SetColourPair(Colour::Yellow, Colour::White);
  } else {
    SetColourPair(Colour::Brown, Colour::LightGrey);
  }
}

void ShowPlayers() {
  const int count = EmpireCount(Door.InGameData);
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(Colour::Yellow, Colour::White);
  // Near the middle of the screen, and never above its first line.
  const int top = (Kit.session.ScreenLines - count + 1) / 2 - 2;
  GotoXY(1, static_cast<uint8_t>(std::max(top, 1)));
  WriteText("Player Listing", true);
  WriteText("", true);
  WriteText("Number   Player                                                 Planets", true);
  for (int e = 1; e <= count; ++e) {
    const EmpireRecord& empire = Door.InGameData.Empires[e];
    const bool own = e == Door.ViewerEmpire;
    ListingColours(own);
    WriteText(IntToStr(e, 5), false);
    EmpireColour(e);
    WriteText("    Fleet Admiral " + empire.Name, false);
    ListingColours(own);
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
  SetColourPair(Colour::Brown, Colour::LightGrey);
  ContinuePrompt();
}

// Puts the cursor on planet p's cell of the screen map.
static void GotoPlanet(int p) {
  const PlanetRecord& planet = Door.InGameData.Planets[p];
  GotoXY(static_cast<uint8_t>(3 * planet.Column + 2), static_cast<uint8_t>(planet.Row + 1));
}

// Planet p without highlight.
static void DrawPlanetPlain(int p) {
  const uint8_t owner = Door.InGameData.Planets[p].Owner;
  GotoPlanet(p);
  if (ColourInUse()) {
    if (owner == 0) {
      SetColour(Colour::Yellow);
    } else {
      EmpireColour(owner);
    }
  } else {
    SetColour(owner != 0 ? Colour::White : Colour::LightGrey);
  }
  WriteText(IntToStr(p, 2), false);
}

// Planet p blinking in the colour of empire e.
static void DrawPlanetBlinking(int p, int e) {
  GotoPlanet(p);
  if (ColourInUse()) {
    EmpireColour(e + 10);
  } else {
    SetColour(Door.InGameData.Planets[p].Owner != 0 ? Blinking(Colour::White) : Blinking(Colour::LightGrey));
  }
  WriteText(IntToStr(p, 2), false);
}

// The screen map's column numbers along the top and row numbers down the
// left, each while the caller has not stopped the output.
static void DrawMapRulers() {
  GotoXY(4, 1);
  SetColourPair(Colour::Brown, Colour::LightGrey);
  for (int c = 1; c <= 20; ++c) {
    if (OutputAllowed()) WriteText(IntToStr(c, 3), false);
  }
  if (OutputAllowed()) WriteText("", true);
  SetColourPair(Colour::Brown, Colour::LightGrey);
  for (int r = 1; r <= 20; ++r) {
    if (OutputAllowed()) WriteText(IntToStr(r, 3), true);
  }
}

// The 45 planets in their owners' colours; without colour the caller's own
// planets blink (an observer's: the free ones).
static void DrawMapPlanets() {
  for (int p = 1; p <= kPlanetCount; ++p) {
    if (!OutputAllowed()) continue;
    const uint8_t owner = Door.InGameData.Planets[p].Owner;
    GotoPlanet(p);
    if (ColourInUse()) {
      EmpireColour(owner);
    } else if (owner == Door.ViewerEmpire && owner != 0) {
      SetColour(Blinking(Colour::White));
    } else if (owner == 0 && Door.ViewerEmpire == 0) {
      SetColour(Blinking(Colour::LightGrey));
    } else {
      SetColour(owner != 0 ? Colour::White : Colour::LightGrey);
    }
    WriteText(IntToStr(p, 2), false);
  }
}

void ShowMap() {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  DrawMapRulers();
  ResetOutputStop();
  DrawMapPlanets();
  Door.Highlighted = ColourInUse() ? 255 : Door.ViewerEmpire;

  ResetOutputStop();
  GotoXY(1, 23);
  SetColourPair(Colour::Brown, Colour::LightGrey);
  WriteText("Press player number or almost other any key to continue. ", false);
  char key;
  do {
    FlushInput();
    key = GetKey();
  } while (MapKey(key));
}

bool MapKey(char key) {
  if (key < '0' || key > '0' + EmpireCount(Door.InGameData)) return false;
  const int e = key - '0';
  if (Door.InGameData.Empires[e].PlanetCount > 0 && e != Door.Highlighted) {
    SaveCursor();
    for (int p = 1; p <= kPlanetCount; ++p) {
      const int owner = Door.InGameData.Planets[p].Owner;
      if (owner == Door.Highlighted) {
        DrawPlanetPlain(p);
      } else if (owner == e) {
        DrawPlanetBlinking(p, e);
      }
    }
    Door.Highlighted = e;
    RestoreCursor();
  }
  return true;
}

// The printer map's notice; waits until the caller is ready.
static void PrinterMapNotice() {
  SetColourPair(Colour::LightGreen, Colour::White);
  WriteText("Galaxy Map for your printer -", true);
  WriteText("", true);
  SetColourPair(Colour::LightRed, Colour::White);
  WriteText("Note:", false);
  SetColour(Colour::LightGrey);
  WriteText("  This will send a copy of the map to you.  This map is designed to be", true);
  WriteText("captured by your printer, or in a log.", true);
  WriteText("", true);
  WriteText("Please set up your printer, or open your log now.", true);
  WriteText("Please press almost any key to start...", false);
  WaitForKey();
}

// The printer map itself: its title, the column numbers and a line a row
// of the grid (planet numbers, "." for empty space).
static void WritePrinterGrid() {
  WriteText("", true);
  WriteText("", true);
  WriteText("Galaxy Map for Fleet Admiral " + Door.InGameData.Empires[Door.ViewerEmpire].Name, true);
  WriteText("", true);
  std::string ruler = "       ";
  for (int c = 1; c <= 20; ++c) ruler += IntToStr(c, 3);
  WriteText(ruler, true);
  for (int r = 1; r <= 20; ++r) {
    std::string row = IntToStr(r, 7);
    for (int c = 1; c <= 20; ++c) {
      const uint8_t cell = Door.InGameData.Grid[r][c];
      row += cell != 0 ? IntToStr(cell, 3) : "  .";
    }
    WriteText(row, true);
  }
}

void PrinterMap() {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  PrinterMapNotice();
  WritePrinterGrid();

  // A plain delay of five seconds; keys typed meanwhile stay waiting.
  FlushOutput();
  const uint32_t start = TickCount();
  while (TickCount() - start < kTicksPerTenSeconds / 2) ReleaseTimeSlice();

  WriteText("", true);
  WriteText("The map is finished.", true);
  WriteText("Please press almost any key to return to the game. ", false);
  WaitForKey();
  ShowStatusScreen();
}
