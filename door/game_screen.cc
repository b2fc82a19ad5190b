// The in-game screen's shared rules and the status screen (game_screen.h).
#include "door/game_screen.h"

#include "door/door_state.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "records/game_view.h"
#include "records/turn_log.h"

namespace {

// The attribute of empire index e (0 to 19): for 0 to 9 the empire's own
// colour, the one its name has in the turn log; for 10 to 19 that of e - 10,
// blinking.
uint8_t EmpireAttribute(int e) {
  const uint8_t colour = LogColour(EmpireLetter(e % 10));
  return e < 10 ? colour : static_cast<uint8_t>(colour | kBlinkBit);
}

// Writes one planet's owner, production and ship figure after its number,
// as the viewer is shown them (records/game_view.h).
void WritePlanetEntry(int p) {
  const PlanetView seen = ViewOfPlanet(Door.InGameData, p, Door.ViewerEmpire);
  WriteText(IntToStr(seen.Owner, 5), false);
  if (seen.Figures) WriteText(IntToStr(seen.Production, 5) + IntToStr(seen.Ships, 6), false);
}

// "Zero" for 0, else the bare number.
std::string CountOrZero(int32_t n) { return n == 0 ? "Zero" : IntToStr(n, 0); }

// Planet p's cell of the table: its number, then its entry in its owner's
// colour. The middle column stands out: its numbers bright, and its free
// planets in the text colour when a member looks.
void WritePlanetCell(int p, bool middle) {
  const uint8_t owner = Door.InGameData.Planets[p].Owner;
  if (middle) {
    SetColourPair(Colour::Yellow, Colour::White);
  } else {
    SetColourPair(Colour::Brown, Colour::LightGrey);
  }
  WriteText(IntToStr(p, 6), false);
  if (middle && owner == 0 && Door.ViewerEmpire != 0) {
    SetColourPair(Colour::Brown, Colour::LightGrey);
  } else {
    EmpireColour(owner);
  }
  WritePlanetEntry(p);
}

// Line 2 and the planets in three columns of 15 (lines 3 to 17), each piece
// only while the caller has not stopped the output.
void WritePlanetTable() {
  if (OutputAllowed()) {
    SetColourPair(Colour::Yellow, Colour::White);
    WriteText("Planet Cont Prod Ships", false);
  }
  if (OutputAllowed()) {
    SetColourPair(Colour::Brown, Colour::LightGrey);
    WriteText("    Planet Cont Prod Ships", false);
  }
  if (OutputAllowed()) {
    SetColourPair(Colour::Yellow, Colour::White);
    WriteText("    Planet Cont Prod Ships", true);
  }
  for (int p = 1; p <= 15; ++p) {
    if (!OutputAllowed()) continue;
    WritePlanetCell(p, false);
    WriteText("", true);
  }
  for (int p = 16; p <= 30; ++p) {
    if (!OutputAllowed()) continue;
    GotoXY(27, static_cast<uint8_t>(p - 13));
    WritePlanetCell(p, true);
  }
  for (int p = 31; p <= kPlanetCount; ++p) {
    if (!OutputAllowed()) continue;
    GotoXY(53, static_cast<uint8_t>(p - 28));
    WritePlanetCell(p, false);
  }
}

// Line 18: the commands, each key bright while the command is available.
void WriteCommandMenu() {
  const EmpireRecord& empire = Door.InGameData.Empires[Door.ViewerEmpire];
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  GotoXY(1, 18);
  SetColour(Colour::LightGrey);
  const bool canSend = LaunchOffered(empire);
  MenuItem("[S]end Fleet ", Colour::Brown, Colour::LightGrey, canSend);
  MenuItem("[M]ap ", Colour::Brown, Colour::LightGrey, true);
  MenuItem("[P]layers ", Colour::Brown, Colour::LightGrey, true);
  MenuItem("[W]orld Data ", Colour::Brown, Colour::LightGrey, true);
  MenuItem("[T]ime ", Colour::Brown, Colour::LightGrey, Kit.session.TimeLimited);
  MenuItem("[I]nstructions ", Colour::Brown, Colour::LightGrey, true);
  MenuItem("[L]og ", Colour::Brown, Colour::LightGrey, Door.InGameData.Turn > 1);
  MenuItem("[Q]uit", Colour::Brown, Colour::LightGrey, true);
}

}  // namespace

bool ColourInUse() { return Kit.session.LocalMode ? Kit.output.LocalColour : Kit.output.RemoteColour; }

void ToggleColourInUse() {
  if (Kit.session.LocalMode) {
    Kit.output.LocalColour = !Kit.output.LocalColour;
  } else {
    Kit.output.RemoteColour = !Kit.output.RemoteColour;
  }
}

void EmpireColour(int e) {
  if (ColourInUse()) {
    if (e >= 0 && e < 20) SetColour(EmpireAttribute(e));
  } else {
    SetColour(Door.InGameMember && e == Door.ViewerEmpire ? Colour::White : Colour::LightGrey);
  }
}

void MenuItem(const std::string& text, Colour colour, Colour mono, bool available) {
  SetColourPair(colour, mono);
  WriteText(text.substr(0, 1), false);
  if (text.size() < 2) return;
  if (available) SetColour(Colour::White);
  WriteText(text.substr(1, 1), false);
  SetColourPair(colour, mono);
  if (text.size() > 2) WriteText(text.substr(2), false);
}

bool OutputAllowed() {
  if (Door.OutputStop) return false;
  bool any = false;
  char last = 0;
  while (KeyWaiting()) {
    last = GetKey();
    any = true;
  }
  if (any && last == ' ') Door.OutputStop = true;
  return !Door.OutputStop;
}

void ResetOutputStop() {
  Door.OutputStop = false;
  FlushInput();
}

bool OutputStopped() { return Door.OutputStop; }

void WriteTurnLine(TurnLineForm form) {
  const bool launchResult = form == TurnLineForm::LaunchResult;
  const bool member = launchResult || Door.InGameMember;
  const EmpireRecord& empire = Door.InGameData.Empires[Door.ViewerEmpire];
  const auto count = [&](int32_t n) { return launchResult ? IntToStr(n, 0) : CountOrZero(n); };
  SetColourPair(Colour::Brown, Colour::LightGrey);
  WriteText("This is turn ", false);
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText(IntToStr(Door.InGameData.Turn, 0), false);
  SetColourPair(Colour::Brown, Colour::LightGrey);
  WriteText(".  ", !member);
  if (!member) return;
  WriteText("You have ", false);
  SetColourPair(Colour::LightCyan, Colour::White);
  WriteText(count(empire.ShipsInSpace), false);
  SetColourPair(Colour::Brown, Colour::LightGrey);
  WriteText(empire.ShipsInSpace == 1 ? " ship in " : " ships in ", false);
  SetColourPair(Colour::LightCyan, Colour::White);
  WriteText(count(empire.FleetsInSpace), false);
  SetColourPair(Colour::Brown, Colour::LightGrey);
  WriteText(empire.FleetsInSpace == 1 ? " fleet" : " fleets", false);
  WriteText(" in deep space.", !launchResult);
}

void ShowStatusScreen() {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  GotoXY(1, 1);
  ClearScreen();
  WriteTurnLine(TurnLineForm::StatusScreen);
  WritePlanetTable();
  ResetOutputStop();
  WriteCommandMenu();
}
