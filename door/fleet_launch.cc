// The fleet launch and the distance calculator.
#include "door/fleet_launch.h"

#include <cstdint>

#include "door/door_guard.h"
#include "door/door_state.h"
#include "door/game_screen.h"
#include "door/key_input.h"
#include "door/league_play.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "records/galaxy_geometry.h"
#include "records/game_records.h"
#include "records/game_rules.h"

// Writes a question and reads the answer in bright white.
static std::string Ask(const std::string& question) {
  SetColourPair(Colour::Brown, Colour::LightGrey);
  WriteText(question, false);
  SetColour(Colour::White);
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
  if (planet < 1 || planet > kPlanetCount) {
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
  SetColourPair(Colour::LightCyan, Colour::LightGrey);
  WriteText(first, true);
  WriteText(middle, !nullAdmiral);
  if (nullAdmiral) {
    SetColourPair(Colour::Yellow, Colour::White);
    WriteText("Fleet Admiral Null ", false);
    SetColourPair(Colour::LightCyan, Colour::LightGrey);
    WriteText(last, true);
  }
  GotoXY(1, 5);
  ContinuePrompt();
}

// An empire whose surrender is pending launches nothing.
static void PowerlessNotice() {
  CommandAreaNotice("Your ships and planets no longer respond to your controls.  They are waiting", "for ",
                    "to take over.  You are now powerless.", true);
}

void SendFleetCommand() {
  const EmpireRecord& empire = Door.InGameData.Empires[Door.ViewerEmpire];
  if (empire.SurrenderPending) {
    PowerlessNotice();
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
  SetColourPair(Blinking(Colour::LightRed), Blinking(Colour::LightGrey));
  WriteText(heading, false);
  SetColourPair(Colour::LightRed, Colour::LightGrey);
  WriteText(cancelled, true);
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText(text, true);
  SetColourPair(Colour::Brown, Colour::LightGrey);
  ContinuePrompt();
}

void InputErrorScreen(const std::string& text) {
  ErrorScreen("Input Error ", "- Fleet Launch Cancelled", text);
}

void ComputerErrorScreen(const std::string& text) {
  ErrorScreen("Computer Error ", "- Calculation Sequence Cancelled", text);
}

// A launch as the caller ordered it.
struct LaunchOrder {
  int32_t from = 0, to = 0, ships = 0;
};

// Ends the dialogue with the input error screen.
static bool Refuse(const std::string& text) {
  InputErrorScreen(text);
  return false;
}

// The three questions of the dialogue; false when an answer is refused
// (the error screen shown).
static bool AskLaunchOrder(LaunchOrder& order) {
  std::string error;
  if (!AskPlanet("World to launch fleet from : ", order.from, error)) return Refuse(error);
  const PlanetRecord& origin = Door.InGameData.Planets[order.from];
  if (Refusal r = OriginRefusal(origin, Door.ViewerEmpire); r != Refusal::kNone) return Refuse(PlanetRefusalText(r));
  if (!AskPlanet("World to send fleet to : ", order.to, error)) return Refuse(error);
  if (!AskNumber("Number of ships to send in fleet : ", order.ships, error)) return Refuse(error);
  if (Refusal r = CountRefusal(origin, order.ships); r != Refusal::kNone) return Refuse(PlanetRefusalText(r));
  return true;
}

// The launch as one cycle under the data guard: the game as the file holds
// it now (another node or the daily event may have changed it meanwhile),
// the launch's rule with every check again, and the fleet appended and the
// game written as one unit (with the order for a league's hub).
static Refusal CommitLaunch(const LaunchOrder& order) {
  GalaxyGuard guard;
  const uint16_t shown = Door.InGameData.Turn;
  RefreshGameData();
  Commit launch;
  launch.label = GameChangeLabel(Door.InGameNumber, "fleet launch");
  const FleetOrder fleet{order.from, order.to, order.ships, shown};
  const Refusal refused = StageLaunch(launch, Door.InGameNumber, Door.InGameData, Door.ViewerEmpire, fleet);
  if (refused != Refusal::kNone) return refused;
  LeagueOrder queued;
  queued.Kind = OrderKind::Launch;
  queued.Turn = shown;
  queued.From = static_cast<uint8_t>(order.from);
  queued.To = static_cast<uint8_t>(order.to);
  queued.Ships = order.ships;
  QueueForHub(launch, Door.InGameNumber, queued);
  RunGameChange(launch);
  return Refusal::kNone;
}

// The result: the top line and the origin's ship cell of the table.
static void ShowLaunchResult(int32_t from) {
  ClearScreen();
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  GotoXY(1, 1);
  ClearToEndOfLine();
  WriteTurnLine(TurnLineForm::LaunchResult);
  GotoXY(static_cast<uint8_t>((from - 1) / 15 * 26 + 17), static_cast<uint8_t>((from - 1) % 15 + 3));
  EmpireColour(Door.ViewerEmpire);
  WriteText(IntToStr(Door.InGameData.Planets[from].Ships, 6), false);
}

void LaunchFleet() {
  SetWindow(1, 19, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText("Launch Fleet", true);

  LaunchOrder order;
  if (!AskLaunchOrder(order)) return;
  switch (const Refusal refused = CommitLaunch(order)) {
    case Refusal::kNone:
      return ShowLaunchResult(order.from);
    case Refusal::kMovedOn:  // a night has passed: the orders were given for another galaxy
      return MovedOnNotice();
    case Refusal::kPowerless:  // a surrender asked on another node meanwhile
      return PowerlessNotice();
    default:
      return InputErrorScreen(PlanetRefusalText(refused));
  }
}

void DistanceCalculator() {
  SetWindow(1, 19, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText("Planet to Planet Distance Calculator", true);

  std::string error;
  int32_t a = 0, b = 0;
  if (!AskPlanet("World A : ", a, error)) return ComputerErrorScreen(error);
  if (!AskPlanet("World B : ", b, error)) return ComputerErrorScreen(error);
  const double d = PlanetDistance(Door.InGameData, a, b);
  const int turns = TravelTurns(d);

  SetColourPair(Colour::Yellow, Colour::LightGrey);
  WriteText("The planets are ", false);
  SetColour(Colour::White);
  WriteText(RealToStr(d, 0, 2), false);
  SetColourPair(Colour::Yellow, Colour::LightGrey);
  WriteText(" spaces apart.  It would take ", false);
  SetColourPair(Colour::LightCyan, Colour::White);
  WriteText(IntToStr(turns, 0), false);
  SetColourPair(Colour::Yellow, Colour::LightGrey);
  WriteText(turns == 1 ? " turn" : " turns", false);
  WriteText(" to travel that far.", true);
  SetColourPair(Colour::Brown, Colour::LightGrey);
  ContinuePrompt();
}
