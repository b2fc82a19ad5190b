// The fleet launch and the distance calculator.
#include "door/fleet_launch.h"

#include <cstdint>

#include "door/door_guard.h"
#include "door/in_game.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "records/galaxy_geometry.h"
#include "records/game_records.h"

// Writes a question and reads the answer in bright white.
static std::string Ask(const std::string& question) {
  SetColourPair(6, 7);
  WriteText(question, false);
  SetColour(15);
  std::string answer;
  ReadLine(answer);
  return answer;
}

// Reads a number; on failure sets the error text and returns false.
static bool AskNumber(const std::string& question, int32_t& value, std::string& error) {
  const std::string answer = Ask(question);
  if (!ConvertAnswer(answer, value)) {
    error = answer + " must be a number.";
    return false;
  }
  return true;
}

// Reads a planet number (1 to 45); on failure sets the error text.
static bool AskPlanet(const std::string& question, int32_t& planet, std::string& error) {
  if (!AskNumber(question, planet, error)) return false;
  if (planet < 1 || planet > 45) {
    error = "Planets are numbered from 1 to 45.";
    return false;
  }
  return true;
}

// A message in the command area followed by a key wait.
static void CommandAreaNotice(const std::string& first, const std::string& middle,
                              const std::string& last, bool nullAdmiral) {
  ClearScreen();
  GotoXY(1, 1);
  SetColourPair(11, 7);
  WriteText(first, true);
  WriteText(middle, !nullAdmiral);
  if (nullAdmiral) {
    SetColourPair(14, 15);
    WriteText("Fleet Admiral Null ", false);
    SetColourPair(11, 7);
    WriteText(last, true);
  }
  GotoXY(1, 5);
  WriteText("Press almost any key to continue. ", false);
  WaitForKey();
}

void SendFleetCommand() {
  const EmpireRecord& empire = InGameData.Empires[ViewerEmpire];
  if (empire.SurrenderPending) {
    CommandAreaNotice("Your ships and planets no longer respond to your controls.  They are waiting",
                      "for ", "to take over.  You are now powerless.", true);
  } else if (empire.PlanetCount > 0) {
    LaunchFleet();
  } else {
    CommandAreaNotice("You don't currently have any planets.  You better hope that your ships out",
                      "in hyperspace capture a planet.  Just sit back, relax, and DON'T PANIC!!!!", "",
                      false);
  }
}

// The error screens of both dialogues.
static void ErrorScreen(const std::string& heading, const std::string& cancelled,
                        const std::string& text) {
  ClearScreen();
  SetColourPair(140, 135);
  WriteText(heading, false);
  SetColourPair(12, 7);
  WriteText(cancelled, true);
  SetColourPair(14, 15);
  WriteText(text, true);
  SetColourPair(6, 7);
  WriteText("Press almost any key to continue. ", false);
  WaitForKey();
}

void InputErrorScreen(const std::string& text) {
  ErrorScreen("Input Error ", "- Fleet Launch Cancelled", text);
}

void ComputerErrorScreen(const std::string& text) {
  ErrorScreen("Computer Error ", "- Calculation Sequence Cancelled", text);
}

void LaunchFleet() {
  SetWindow(1, 19, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(14, 15);
  WriteText("Launch Fleet", true);

  std::string error;
  int32_t from = 0, to = 0, ships = 0;
  if (!AskPlanet("World to launch fleet from : ", from, error)) return InputErrorScreen(error);
  const PlanetRecord& origin = InGameData.Planets[from];
  if (origin.Owner != ViewerEmpire) return InputErrorScreen("You do not control that planet.");
  if (origin.Ships <= 0) return InputErrorScreen("You have no ships on that planet.");
  if (!AskPlanet("World to send fleet to : ", to, error)) return InputErrorScreen(error);
  if (!AskNumber("Number of ships to send in fleet : ", ships, error)) return InputErrorScreen(error);
  if (ships < 1 || ships > origin.Ships) return InputErrorScreen("You don't have that many ships.");

  // The launch is one cycle under the data guard: the game as the file holds
  // it now (another node or the daily event may have changed it meanwhile),
  // the checks again, the fleet appended and the game written.
  std::string refused;
  bool movedOn = false;
  {
    GalaxyGuard guard;
    const uint16_t shown = InGameData.Turn;
    if (RefreshGameData() && InGameData.Turn != shown) {
      movedOn = true;  // a night has passed: the orders were given for another galaxy
    } else {
      const PlanetRecord& now = InGameData.Planets[from];
      if (now.Owner != ViewerEmpire) {
        refused = "You do not control that planet.";
      } else if (now.Ships <= 0) {
        refused = "You have no ships on that planet.";
      } else if (ships > now.Ships) {
        refused = "You don't have that many ships.";
      }
    }
    if (refused.empty() && !movedOn) {
      FleetRecord fleet;
      fleet.From = static_cast<uint8_t>(from);
      fleet.To = static_cast<uint8_t>(to);
      fleet.LaunchTurn = InGameData.Turn;
      fleet.Empire = ViewerEmpire;
      fleet.Ships = ships;
      // One unit: the fleet appended and the ships taken off the planet.
      Commit launch;
      launch.label = "Game " + std::to_string(InGameNumber) + ", fleet launch";
      StageFleetLaunch(launch, InGameNumber, fleet, InGameData);
      StoreGameData(launch);
    }
  }
  if (movedOn) return MovedOnNotice();
  if (!refused.empty()) return InputErrorScreen(refused);

  // The result: the top line and the origin's ship cell of the table.
  const EmpireRecord& empire = InGameData.Empires[ViewerEmpire];
  ClearScreen();
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  GotoXY(1, 1);
  ClearToEndOfLine();
  SetColourPair(6, 7);
  WriteText("This is turn ", false);
  SetColourPair(14, 15);
  WriteText(IntToStr(InGameData.Turn, 0), false);
  SetColourPair(6, 7);
  WriteText(".  You have ", false);
  SetColourPair(11, 15);
  WriteText(IntToStr(empire.ShipsInSpace, 0), false);
  SetColourPair(6, 7);
  WriteText(empire.ShipsInSpace == 1 ? " ship in " : " ships in ", false);
  SetColourPair(11, 15);
  WriteText(IntToStr(empire.FleetsInSpace, 0), false);
  SetColourPair(6, 7);
  WriteText(empire.FleetsInSpace == 1 ? " fleet" : " fleets", false);
  WriteText(" in deep space.", false);
  GotoXY(static_cast<uint8_t>((from - 1) / 15 * 26 + 17), static_cast<uint8_t>((from - 1) % 15 + 3));
  EmpireColour(ViewerEmpire);
  WriteText(IntToStr(InGameData.Planets[from].Ships, 6), false);
}

void DistanceCalculator() {
  SetWindow(1, 19, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(14, 15);
  WriteText("Planet to Planet Distance Calculator", true);

  std::string error;
  int32_t a = 0, b = 0;
  if (!AskPlanet("World A : ", a, error)) return ComputerErrorScreen(error);
  if (!AskPlanet("World B : ", b, error)) return ComputerErrorScreen(error);
  const double d = PlanetDistance(InGameData, a, b);
  const int turns = TravelTurns(d);

  SetColourPair(14, 7);
  WriteText("The planets are ", false);
  SetColour(15);
  WriteText(RealToStr(d, 0, 2), false);
  SetColourPair(14, 7);
  WriteText(" spaces apart.  It would take ", false);
  SetColourPair(11, 15);
  WriteText(IntToStr(turns, 0), false);
  SetColourPair(14, 7);
  WriteText(turns == 1 ? " turn" : " turns", false);
  WriteText(" to travel that far.", true);
  SetColourPair(6, 7);
  WriteText("Press almost any key to continue. ", false);
  WaitForKey();
}
