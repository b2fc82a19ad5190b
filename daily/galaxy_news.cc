#include "daily/galaxy_news.h"

#include <algorithm>
#include <string>
#include <vector>

#include "daily/night_files.h"
#include "daily/night_state.h"
#include "daily/turn_section.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/game_rules.h"
#include "records/league_orders.h"

namespace {
constexpr char kHideouts[10][25] = {"Gasbag X2 Nebula",      "Lower Extremities",
                                   "Rigel Zyntro colonies", "M-33 Super-Cluster",
                                   "Parallellegons Region", "the Great Malin Cloud",
                                   "Wolfe 359",             "Milliway's",
                                   "the Galax gravity tunnel", "the previous game"};

constexpr char kAbdicationQuotes[5][50] = {
    "I have no time for fools.", "The weakling just didn't have the stomach for it.",
    "With this attack, no one will sleep well tonight.", "Get that thing out of my face.",
    "I'm once more victorious, so what else is new?"};

constexpr char kSurrenderQuotes[5][50] = {
    "It was just a matter of time.", "I had the weakling just where I wanted.",
    "Only one of many more to come.", "Get that thing out of my face.",
    "I'm once more victorious, so what else is new?"};

// One of five quotations, drawn at random.
std::string DrawQuotation(const char (&quotes)[5][50]) { return quotes[Random(5)]; }

// Releases empire e's admiral in its list, as e leaves play.
void ReleaseAdmiral(int e) {
  const uint16_t r = Night.Game.Empires[e].PlayerRecordNumber;
  PlayerRecord player = NightPlayer(Night.TurnGame, r);
  player.Game = 0;
  player.PlayerNumber = 0;
  SetNightPlayer(Night.TurnGame, r, player);
}
}  // namespace

std::string PickRebelHideout() { return kHideouts[Random(10)]; }

double StrikeChance(int turn, int playerCount) {
  if (turn >= 53 - 2.5 * playerCount) return 0.2 * turn / (turn + 150.0);
  return 0.01;
}

bool CheckStrike() {
  double r = RandomFraction();
  if (!(r < StrikeChance(Night.Game.Turn, Night.Game.PlayerCount))) return false;
  TurnEvent strike;
  strike.Kind = TurnEventKind::kStrike;
  TurnLogEvent(strike);
  return true;
}

void Abdicate(int e) {
  PlayerRecord admiral = NightPlayer(Night.TurnGame, Night.Game.Empires[e].PlayerRecordNumber);
  StageAbdication(Night.GameChange, Night.TurnGame, Night.Game, e, admiral, PlayerListFor(Night.TurnGame));
  TellAbdication(e);
}

void TellAbdication(int e) {
  TurnEvent news = EmpireEvent(TurnEventKind::kAbdication, e);
  news.Drawn = DrawQuotation(kAbdicationQuotes);
  TurnLogEvent(news);
}

namespace {

// True when a rebellion breaks out this turn: an empire in play holds more
// than one planet, the game is far enough on, and the draw says so.
bool RebellionBreaksOut(int players) {
  bool possible = false;
  for (int e = 1; e <= players; ++e)
    if (Night.Game.Empires[e].Active && Night.Game.Empires[e].PlanetCount > 1) possible = true;
  if (!possible || !(Night.Game.Turn > 46 - players)) return false;
  return RandomFraction() < 0.025;
}

// The planet the rebels rise on, drawn at random among those of an empire
// with more than one planet; 0 when the counts promise such a planet but
// none is owned (drawing until one turns up would never end).
int RebelPlanet(int players) {
  auto qualifies = [players](int p) {
    int owner = Night.Game.Planets[p].Owner;
    return owner >= 1 && owner <= players && Night.Game.Empires[owner].PlanetCount > 1;
  };
  bool any = false;
  for (int p = 1; p <= kPlanetCount && !any; ++p) any = qualifies(p);
  if (!any) return 0;
  int p;
  do {
    p = static_cast<int>(Random(kPlanetCount)) + 1;
  } while (!qualifies(p));
  return p;
}

// The rebels destroy the planet's shipyards: fewer ships and production.
void DestroyShipyards(PlanetRecord& planet) {
  if (planet.Ships > 50)
    planet.Ships = std::max<int32_t>(
        0, planet.Ships - 4 * static_cast<int32_t>(Random(static_cast<uint32_t>((planet.Ships + 2) / 3))));
  int production = planet.Production;
  const int loss = static_cast<int>(Random(static_cast<uint32_t>(std::max(0, production - 4))));
  production = std::max(0, production - loss - 5);
  planet.Production = static_cast<uint16_t>(production);
}

// An alien fleet joins the rebels: more ships, the more the later the turn.
// Returns where the fleet was kept in hiding, drawn first.
std::string AlienFleetArrives(PlanetRecord& planet) {
  std::string hideout = PickRebelHideout();
  const uint32_t turn = Night.Game.Turn;
  uint32_t arrivals = turn < 1000 ? 2 * turn + Random(7 * turn) : 2000 + Random(8000);
  planet.Ships = static_cast<int32_t>(static_cast<uint32_t>(planet.Ships) + arrivals);
  return hideout;
}

}  // namespace

void CheckRebellion() {
  const int n = EmpireCount(Night.Game);
  if (!RebellionBreaksOut(n)) return;
  const int p = RebelPlanet(n);
  if (p == 0) return;

  PlanetRecord& planet = Night.Game.Planets[p];
  TurnEvent news = EmpireEvent(TurnEventKind::kRebellion, planet.Owner);
  news.World = p;
  --Night.Game.Empires[planet.Owner].PlanetCount;
  planet.Owner = 0;
  if (planet.Ships > 50)
    planet.Ships = planet.Ships / 2 + 1 + static_cast<int32_t>(Random(static_cast<uint32_t>((planet.Ships + 1) / 2)));

  if (RandomFraction() < 0.25 && planet.Production > 0) {
    news.Aftermath = RebelAftermath::kShipyards;
    DestroyShipyards(planet);
  } else if (RandomFraction() < 0.3) {
    news.Aftermath = RebelAftermath::kAlienFleet;
    news.Drawn = AlienFleetArrives(planet);
  }
  // Told once its aftermath is known (the telling draws nothing).
  TurnLogEvent(news);
}

void ProcessSurrenders() {
  const int n = EmpireCount(Night.Game);
  for (int e = 1; e <= n; ++e) {
    EmpireRecord& empire = Night.Game.Empires[e];
    if (!(empire.Active && empire.SurrenderPending)) continue;
    ReleaseAdmiral(e);
    HandToNull(Night.Game, e, Handover::kSurrender);
    StageGameData(Night.GameChange, Night.TurnGame, Night.Game);

    TurnEvent news = EmpireEvent(TurnEventKind::kSurrender, e);
    news.Drawn = DrawQuotation(kSurrenderQuotes);
    TurnLogEvent(news);
  }
}

void CheckConquest() {
  if (Night.Game.EmpiresLeft > 1) return;
  // The winner is the one empire still in play. With none left unfinished
  // although one is counted as in play, the Null empire is the conqueror,
  // as when none is left.
  const int winner = ConquestWinner(Night.Game);
  ConquerGalaxy(Night.Game, Night.Slots[Night.TurnGame - 1], winner);
  if (winner != 0) StageGameData(Night.GameChange, Night.TurnGame, Night.Game);
  TurnLogEvent(EmpireEvent(TurnEventKind::kConquest, winner));
}
