#include "daily/galaxy_news.h"

#include <algorithm>
#include <vector>

#include "daily/daily_event.h"
#include "daily/turn_processing.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/turn_log.h"

namespace {
const char* const kHideouts[10] = {"Gasbag X2 Nebula",      "Lower Extremities",
                                   "Rigel Zyntro colonies", "M-33 Super-Cluster",
                                   "Parallellegons Region", "the Great Malin Cloud",
                                   "Wolfe 359",             "Milliway's",
                                   "the Galax gravity tunnel", "the previous game"};

const char* const kAbdicationQuotes[5] = {
    "I have no time for fools.", "The weakling just didn't have the stomach for it.",
    "With this attack, no one will sleep well tonight.", "Get that thing out of my face.",
    "I'm once more victorious, so what else is new?"};

const char* const kSurrenderQuotes[5] = {
    "It was just a matter of time.", "I had the weakling just where I wanted.",
    "Only one of many more to come.", "Get that thing out of my face.",
    "I'm once more victorious, so what else is new?"};

const char kNewsTitle[] = "lk1                            Subspace Communication ";
const char kNewsHeading[] = "mk0           Galaxy-NEWS: ";

std::string L(int e) { return EmpirePrefix(e); }

std::string Quotation(const char* const quotes[5]) {
  return std::string("nl1           \"") + quotes[Random(5)] + "\"";
}

int Players() { return std::min<int>(Game.PlayerCount, 10); }

void LowerEmpiresLeft() {
  if (Game.EmpiresLeft > 0) --Game.EmpiresLeft;
}

// Takes empire e out of play and releases its admiral in the player list.
void LeavePlay(int e) {
  EmpireRecord& empire = Game.Empires[e];
  empire.Active = false;
  empire.SurrenderPending = false;
  empire.Finished = true;
  LowerEmpiresLeft();
  PlayerRecord player = NightPlayer(empire.PlayerRecordNumber);
  player.Game = 0;
  player.PlayerNumber = 0;
  SetNightPlayer(empire.PlayerRecordNumber, player);
}

// Hands e's planet count and its fleets' counters over after its planets
// went to the Null empire.
void HandOverCounts(int e) {
  EmpireRecord& empire = Game.Empires[e];
  Game.Empires[0].PlanetCount = static_cast<uint8_t>(Game.Empires[0].PlanetCount + empire.PlanetCount);
  empire.PlanetCount = 0;
  empire.FleetsInSpace = 0;
  empire.ShipsInSpace = 0;
}

void WriteConquest(int winner) {
  TurnLogLine(kNewsTitle);
  if (winner == 0) {
    TurnLogLine("mk0           Galaxy-NEWS: Fleet Admiral Null");
  } else {
    TurnLogLine(kNewsHeading);
    TurnLogLine("mk0Fleet Admiral ");
    TurnLogLine(L(winner) + Game.Empires[winner].Name);
  }
  TurnLogLine("nl1 has conquered this");
  TurnLogLine("nl1           galaxy, and was last seen moving to another one.");
}

void EndGame() {
  GameSlot& slot = Slots[TurnGame - 1];
  slot.InProgress = false;
  slot.Completed = true;
}
}  // namespace

std::string PickRebelHideout() { return kHideouts[Random(10)]; }

void WriteNewsHeader() {
  TurnLogLine(kNewsTitle);
  TurnLogLine(kNewsHeading);
}

double StrikeChance(int turn, int playerCount) {
  if (turn >= 53 - 2.5 * playerCount) return 0.2 * turn / (turn + 150.0);
  return 0.01;
}

bool CheckStrike() {
  double r = RandomFraction();
  if (!(r < StrikeChance(Game.Turn, Game.PlayerCount))) return false;
  WriteNewsHeader();
  TurnLogLine("nl1Galaxy-Wide workers strike by the United");
  TurnLogLine("nl1           Galactic Ship Builders Union (UGSBU) has halted all inter-");
  TurnLogLine("nl1           steller fleet construction.  The union pledges to return");
  TurnLogLine("nl1           to the docks next year, but will not hesitate to strike");
  TurnLogLine("nl1           again if conditions do not improve.");
  TurnLogLine("nl1");
  return true;
}

void Abdicate(int e) {
  LeavePlay(e);
  for (int p = 1; p <= 45; ++p) {
    PlanetRecord& planet = Game.Planets[p];
    if (planet.Owner != e) continue;
    planet.Owner = 0;
    if (planet.Ships > 50) planet.Ships = 40 + static_cast<int32_t>(Random(static_cast<uint32_t>(planet.Ships - 40)));
  }
  HandOverCounts(e);
  StageGameData(GameChange, TurnGame, Game);

  WriteNewsHeader();
  TurnLogLine("mk0Fleet Admiral ");
  TurnLogLine(L(e) + Game.Empires[e].Name);
  TurnLogLine("nl1 has abdicated the");
  TurnLogLine("nl0           remaining forces of their empire to ");
  TurnLogLine("mk0Fleet Admiral Null");
  TurnLogLine("nl1.");
  TurnLogLine("nl1           The news comes as little surprise considering the admiral has");
  TurnLogLine("nl1           not been sighted in a long time.  In a press release, ");
  TurnLogLine("mk0           Null");
  TurnLogLine("nl1 's reply was,");
  TurnLogLine(Quotation(kAbdicationQuotes));
}

void CheckRebellion() {
  const int n = Players();
  bool possible = false;
  for (int e = 1; e <= n; ++e)
    if (Game.Empires[e].Active && Game.Empires[e].PlanetCount > 1) possible = true;
  if (!possible || !(Game.Turn > 46 - n)) return;
  if (!(RandomFraction() < 0.025)) return;

  // The rebels rise on a random planet of an empire with more than one
  // planet. When the counts promise such a planet but none is owned, there
  // is no uprising (drawing until one turns up would never end).
  auto qualifies = [n](int p) {
    int owner = Game.Planets[p].Owner;
    return owner >= 1 && owner <= n && Game.Empires[owner].PlanetCount > 1;
  };
  bool any = false;
  for (int p = 1; p <= 45 && !any; ++p) any = qualifies(p);
  if (!any) return;
  int p;
  do {
    p = static_cast<int>(Random(45)) + 1;
  } while (!qualifies(p));

  PlanetRecord& planet = Game.Planets[p];
  const int owner = planet.Owner;
  --Game.Empires[owner].PlanetCount;

  WriteNewsHeader();
  TurnLogLine("nl0Rebel forces at world ");
  TurnLogLine(L(owner) + std::to_string(p));
  TurnLogLine("nl1 have overthrown the");
  TurnLogLine("nl0           government of ");
  TurnLogLine(L(owner) + Game.Empires[owner].Name);
  TurnLogLine("nl1.  The mutineers have pledged");
  TurnLogLine("nl0           their full support to");
  TurnLogLine("mk0 Admiral Null");
  TurnLogLine("nl1.  The admirals were");
  TurnLogLine("nl1           both unavailable for comment; however, informed sources");
  TurnLogLine("nl1           have revealed that the fleet above the planet has in fact");
  TurnLogLine("nl0           joined the forces of ");
  TurnLogLine("mk0Fleet Admiral Null");
  TurnLogLine("nl1.");

  planet.Owner = 0;
  if (planet.Ships > 50)
    planet.Ships = planet.Ships / 2 + 1 + static_cast<int32_t>(Random(static_cast<uint32_t>((planet.Ships + 1) / 2)));

  if (RandomFraction() < 0.25 && planet.Production > 0) {
    TurnLogLine("nl1           In further developements, the rebels have announced the");
    TurnLogLine("nl1           destruction of the shipyards, vowing that the planet will");
    TurnLogLine("nl1           never again be utilized as a tool for violence.");
    if (planet.Ships > 50)
      planet.Ships = std::max<int32_t>(
          0, planet.Ships - 4 * static_cast<int32_t>(Random(static_cast<uint32_t>((planet.Ships + 2) / 3))));
    int production = planet.Production;
    production = std::max(0, production - static_cast<int>(Random(static_cast<uint32_t>(std::max(0, production - 4)))) - 5);
    planet.Production = static_cast<uint16_t>(production);
  } else if (RandomFraction() < 0.3) {
    TurnLogLine("nl1           Though the rebels claim to be from the world, scattered");
    TurnLogLine("nl1           reports indicate the appearance of a large alien fleet");
    TurnLogLine("nl1           immediately following the cessation of hostilities.  The");
    TurnLogLine("nl1           origin of the fleet is unknown; however, it could be");
    TurnLogLine("nl0           the fleet");
    TurnLogLine("mk0 Admiral Null");
    TurnLogLine("nl1 is rumored to have built and");
    TurnLogLine("nl1           kept in hiding in the " + PickRebelHideout() + ".");
    const uint32_t turn = Game.Turn;
    uint32_t arrivals = turn < 1000 ? 2 * turn + Random(7 * turn) : 2000 + Random(8000);
    planet.Ships = static_cast<int32_t>(static_cast<uint32_t>(planet.Ships) + arrivals);
  }
  TurnLogLine("nl1");
}

void ProcessSurrenders() {
  const int n = Players();
  for (int e = 1; e <= n; ++e) {
    EmpireRecord& empire = Game.Empires[e];
    if (!(empire.Active && empire.SurrenderPending)) continue;
    LeavePlay(e);
    for (int p = 1; p <= 45; ++p)
      if (Game.Planets[p].Owner == e) Game.Planets[p].Owner = 0;
    HandOverCounts(e);
    StageGameData(GameChange, TurnGame, Game);

    WriteNewsHeader();
    TurnLogLine("mk0Fleet Admiral ");
    TurnLogLine(L(e) + empire.Name);
    TurnLogLine("nl1 has surrendered the");
    TurnLogLine("nl0           tattered remains of their empire to ");
    TurnLogLine("mk0Fleet Admiral Null");
    TurnLogLine("nl1.");
    TurnLogLine("nl0           In a press release, ");
    TurnLogLine("mk0Null");
    TurnLogLine("nl1 was indirectly quoted as saying,");
    TurnLogLine(Quotation(kSurrenderQuotes));
  }
}

void CheckConquest() {
  if (Game.EmpiresLeft > 1) return;
  // The winner is the one empire still in play. With none left unfinished
  // although one is counted as in play, the Null empire is the conqueror,
  // as when none is left.
  int winner = 0;
  if (Game.EmpiresLeft == 1) {
    for (int e = 1; e <= Players() && winner == 0; ++e)
      if (!Game.Empires[e].Finished) winner = e;
  }
  Game.EndTurn = Game.Turn;
  if (winner != 0) {
    Game.Empires[winner].Finished = true;
    Game.Empires[winner].Winner = true;
    StageGameData(GameChange, TurnGame, Game);
  }
  WriteConquest(winner);
  EndGame();
}
