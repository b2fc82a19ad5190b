#include "records/game_rules.h"

#include "kit/runtime.h"

namespace {

// The record's entry in slot's Players: the one its PlayerNumber names when
// that holds its record number, else wherever the number is found; 0 when
// the record is not listed.
int RecordEntry(const GameSlot& slot, const PlayerRecord& p) {
  const int pn = p.PlayerNumber;
  if (pn >= 1 && pn <= 10 && slot.Players[pn] == p.RecordNumber) return pn;
  for (int i = 1; i <= 10; ++i) {
    if (slot.Players[i] == p.RecordNumber) return i;
  }
  return 0;
}

// Only a game still collecting players, and not yet full, is joined.
bool TakesPlayers(const GameSlot& slot) { return slot.Open && !slot.Full && !slot.InProgress && !slot.Completed; }

// Adds record number r at the slot's first empty entry of 1 to 9 (Full
// once nine are in): the entry, or 0 when nine are in already (entry 10
// stays empty).
int AddEntry(GameSlot& slot, uint16_t r) {
  int entry = 0;
  for (int i = 1; i <= 9 && entry == 0; ++i) {
    if (slot.Players[i] == 0) entry = i;
  }
  if (entry == 0) return 0;
  slot.Players[entry] = r;
  if (CountPlayers(slot) >= 9) slot.Full = true;
  return entry;
}

// The highest non-zero entry of slot's Players (the count when the list
// has no gaps); 0 when the list is empty.
int LastEntry(const GameSlot& slot) {
  for (int i = 10; i >= 1; --i) {
    if (slot.Players[i] != 0) return i;
  }
  return 0;
}

// Takes entry gap out of slot's Players: the last entry moves into the gap,
// and Full, Ready and Open follow the count left. Returns the record number
// of the player moved, 0 when the gap was the last entry.
uint16_t RemoveEntry(GameSlot& slot, int gap) {
  const int count = CountPlayers(slot);
  const int last = LastEntry(slot);
  uint16_t moved = 0;
  slot.Full = false;
  // Ready needs 4 players: it goes once fewer are left.
  if (count <= 4) slot.Ready = false;
  if (count <= 1) slot.Open = false;
  if (last != gap) moved = slot.Players[last];
  slot.Players[gap] = slot.Players[last];
  slot.Players[last] = 0;
  return moved;
}

// Adds to c record `record` of game n's players (gameList, or the robots'
// list for a robot's number; as c leaves it), renumbered to entry `entry`,
// when it is there and names game n.
void RenumberMovedPlayer(Commit& c, const std::string& gameList, int game, int entry, uint16_t record) {
  const std::string list = ListHolding(gameList, record);
  PlayerRecord moved;
  if (record == 0 || ReadPlayerIn(c, list, record, moved) != 0) return;
  if (moved.Game != game || moved.RecordNumber != record) return;
  moved.PlayerNumber = static_cast<uint8_t>(entry);
  StagePlayerIn(c, list, record, moved);
}

// Ties me to entry `entry` of game n, and adds the slots and me (in list) to c.
void StageTie(Commit& c, const GameSlot slots[kGameSlots], int game, int entry, PlayerRecord& me, const std::string& list) {
  me.Game = static_cast<uint8_t>(game);
  me.PlayerNumber = static_cast<uint8_t>(entry);
  StageMasterFile(c, slots);
  StagePlayerIn(c, list, me.RecordNumber, me);
}

// Frees me from game n while it names it, adding it (in list) to c.
void StageFreed(Commit& c, int game, PlayerRecord& me, const std::string& list) {
  if (me.Game != game) return;
  FreeFromGame(me);
  StagePlayerIn(c, list, me.RecordNumber, me);
}

// The checks a change to game n's players makes on the caller's records:
// me, then the record in the list that keeps game n's players (me becomes
// it, list names it).
Refusal FindFreeCaller(Commit& c, const GameSlot slots[kGameSlots], int game, PlayerRecord& me, const RecordFinder& find,
                       std::string& list) {
  if (!find(c, game, me, list)) return Refusal::kRosterFull;
  if (LiveGame(me, slots) != 0) return Refusal::kInAGame;
  return Refusal::kNone;
}

bool IsPlanet(int n) { return n >= 1 && n <= kPlanetCount; }

// The bytes of g as a game data file.
std::string GameDataBytes(const GameData& g) {
  uint8_t buf[kGameDataSize];
  EncodeGameData(g, buf);
  return std::string(reinterpret_cast<const char*>(buf), sizeof buf);
}

}  // namespace

int LiveGame(const PlayerRecord& p, const GameSlot slots[kGameSlots]) {
  if (p.Game < 1 || p.Game > 8) return 0;
  const GameSlot& slot = slots[p.Game - 1];
  return slot.Open || slot.InProgress ? p.Game : 0;
}

void FreeFromGame(PlayerRecord& p) {
  p.Game = 0;
  p.PlayerNumber = 0;
}

int EmpireOfRecord(const GameData& g, uint16_t r) {
  if (r == 0) return 0;
  for (int e = 1; e <= EmpireCount(g); ++e) {
    const EmpireRecord& empire = g.Empires[e];
    if (empire.PlayerRecordNumber == r && empire.Active && !empire.Finished) return e;
  }
  return 0;
}

int FinishedEmpireOfRecord(const GameData& g, uint16_t r) {
  for (int e = 1; e <= EmpireCount(g); ++e) {
    const EmpireRecord& empire = g.Empires[e];
    if (empire.PlayerRecordNumber == r && empire.Active && empire.Finished) return e;
  }
  return 0;
}

Refusal OriginRefusal(const PlanetRecord& origin, int empire) {
  if (origin.Owner != empire) return Refusal::kNotYourPlanet;
  if (origin.Ships <= 0) return Refusal::kNoShips;
  return Refusal::kNone;
}

Refusal CountRefusal(const PlanetRecord& origin, int32_t ships) {
  if (ships < 1 || ships > origin.Ships) return Refusal::kTooManyShips;
  return Refusal::kNone;
}

const char* PlanetRefusalText(Refusal r) {
  switch (r) {
    case Refusal::kNoSuchPlanet:
      return "There is no such planet.";
    case Refusal::kNotYourPlanet:
      return "You do not control that planet.";
    case Refusal::kNoShips:
      return "You have no ships on that planet.";
    case Refusal::kTooManyShips:
      return "You don't have that many ships.";
    default:
      return "";
  }
}

Refusal StageCreate(Commit& c, GameSlot slots[kGameSlots], int n, PlayerRecord& me, const RecordFinder& find) {
  if (LiveGame(me, slots) != 0) return Refusal::kInAGame;
  if (n < 1 || n > 8 || !SlotFree(slots[n - 1])) return Refusal::kNoFreeSlot;
  std::string list;
  if (Refusal r = FindFreeCaller(c, slots, n, me, find, list); r != Refusal::kNone) return r;
  GameSlot& slot = slots[n - 1];
  slot = GameSlot{};
  slot.Open = true;
  slot.Players[1] = me.RecordNumber;
  StageTie(c, slots, n, 1, me, list);
  return Refusal::kNone;
}

Refusal StageJoin(Commit& c, GameSlot slots[kGameSlots], int game, PlayerRecord& me, const RecordFinder& find) {
  if (LiveGame(me, slots) != 0) return Refusal::kInAGame;
  GameSlot& slot = slots[game - 1];
  if (!TakesPlayers(slot)) return Refusal::kNoRoom;
  std::string list;
  if (Refusal r = FindFreeCaller(c, slots, game, me, find, list); r != Refusal::kNone) return r;
  const int entry = AddEntry(slot, me.RecordNumber);
  if (entry == 0) return Refusal::kNoRoom;
  StageTie(c, slots, game, entry, me, list);
  return Refusal::kNone;
}

Refusal StageLeave(Commit& c, GameSlot slots[kGameSlots], int game, PlayerRecord& me, const std::string& myList,
                   const std::string& gameList) {
  GameSlot& slot = slots[game - 1];
  if (!slot.Open || slot.InProgress || slot.Completed) return Refusal::kBegun;
  if (const int gap = RecordEntry(slot, me); gap != 0) {
    const uint16_t moved = RemoveEntry(slot, gap);
    StageMasterFile(c, slots);
    RenumberMovedPlayer(c, gameList, game, gap, moved);
  }
  StageFreed(c, game, me, myList);
  return Refusal::kNone;
}

Refusal StageLaunch(Commit& c, int game, GameData& g, int empire, const FleetOrder& order) {
  if (order.Turn != g.Turn) return Refusal::kMovedOn;
  if (!IsPlanet(order.From) || !IsPlanet(order.To)) return Refusal::kNoSuchPlanet;
  if (g.Empires[empire].SurrenderPending) return Refusal::kPowerless;
  const PlanetRecord& origin = g.Planets[order.From];
  if (Refusal r = OriginRefusal(origin, empire); r != Refusal::kNone) return r;
  if (Refusal r = CountRefusal(origin, order.Ships); r != Refusal::kNone) return r;
  FleetRecord fleet;
  fleet.From = static_cast<uint8_t>(order.From);
  fleet.To = static_cast<uint8_t>(order.To);
  fleet.Empire = static_cast<uint8_t>(empire);
  fleet.Ships = order.Ships;
  StageFleetLaunch(c, game, fleet, g);
  StageGameData(c, game, g);
  return Refusal::kNone;
}

Refusal StageSurrender(Commit& c, int game, GameData& g, int empire, uint16_t turn) {
  if (turn != g.Turn) return Refusal::kMovedOn;
  if (g.Turn < kSurrenderFromTurn) return Refusal::kTooEarly;
  g.Empires[empire].SurrenderPending = true;
  StageGameData(c, game, g);
  return Refusal::kNone;
}

void StageVisit(Commit& c, int game, GameData& g, int empire, uint16_t seen) {
  uint16_t& played = g.Empires[empire].LastPlayedTurn;
  if (seen > played && seen <= g.Turn) played = seen;
  const std::string name = GameFileName(game, ".DAT"), bytes = GameDataBytes(g);
  std::string now;
  if (CommitRead(c, name, now) != 0 || now != bytes) CommitWrite(c, name, bytes);
}

void HandToNull(GameData& g, int e, Handover how) {
  EmpireRecord& empire = g.Empires[e];
  empire.Active = false;
  empire.SurrenderPending = false;
  empire.Finished = true;
  if (g.EmpiresLeft > 0) --g.EmpiresLeft;
  for (int p = 1; p <= kPlanetCount; ++p) {
    PlanetRecord& planet = g.Planets[p];
    if (planet.Owner != e) continue;
    planet.Owner = 0;
    if (how == Handover::kAbdication && planet.Ships > 50)
      planet.Ships = 40 + static_cast<int32_t>(Random(static_cast<uint32_t>(planet.Ships - 40)));
  }
  g.Empires[0].PlanetCount = static_cast<uint8_t>(g.Empires[0].PlanetCount + empire.PlanetCount);
  empire.PlanetCount = 0;
  empire.FleetsInSpace = 0;
  empire.ShipsInSpace = 0;
}

void StageEndOfGameNotice(Commit& c, int game, GameData& g, int empire, bool victory, PlayerRecord& me,
                          const std::string& list) {
  StageFreed(c, game, me, list);
  if (!victory || empire < 1 || empire > 10) return;
  EmpireRecord& winner = g.Empires[empire];
  if (!winner.Active || !winner.Finished) return;
  if (g.EmpiresLeft > 0) --g.EmpiresLeft;
  winner.Active = false;
  StageGameData(c, game, g);
}

void StageAbdication(Commit& c, int game, GameData& g, int e, PlayerRecord& admiral, const std::string& list) {
  FreeFromGame(admiral);
  const uint16_t r = g.Empires[e].PlayerRecordNumber;
  StagePlayerIn(c, ListHolding(list, r), r, admiral);
  HandToNull(g, e, Handover::kAbdication);
  StageGameData(c, game, g);
}

int ConquestWinner(const GameData& g) {
  if (g.EmpiresLeft != 1) return 0;
  for (int e = 1; e <= EmpireCount(g); ++e)
    if (!g.Empires[e].Finished) return e;
  return 0;
}

void ConquerGalaxy(GameData& g, GameSlot& slot, int winner) {
  g.EndTurn = g.Turn;
  if (winner != 0) {
    g.Empires[winner].Finished = true;
    g.Empires[winner].Winner = true;
  }
  slot.InProgress = false;
  slot.Completed = true;
}
