#include "records/game_rules.h"

const char* OriginRefusal(const PlanetRecord& origin, int empire) {
  if (origin.Owner != empire) return "You do not control that planet.";
  if (origin.Ships <= 0) return "You have no ships on that planet.";
  return nullptr;
}

const char* CountRefusal(const PlanetRecord& origin, int32_t ships) {
  if (ships < 1 || ships > origin.Ships) return "You don't have that many ships.";
  return nullptr;
}

int LiveGame(const PlayerRecord& p, const GameSlot slots[8]) {
  if (p.Game < 1 || p.Game > 8) return 0;
  const GameSlot& slot = slots[p.Game - 1];
  return slot.Open || slot.InProgress ? p.Game : 0;
}

int RecordEntry(const GameSlot& slot, const PlayerRecord& p) {
  const int pn = p.PlayerNumber;
  if (pn >= 1 && pn <= 10 && slot.Players[pn] == p.RecordNumber) return pn;
  for (int i = 1; i <= 10; ++i) {
    if (slot.Players[i] == p.RecordNumber) return i;
  }
  return 0;
}

int AddEntry(GameSlot& slot, uint16_t r) {
  // Only a game still collecting players, and not yet full, is joined.
  if (!slot.Open || slot.Full || slot.InProgress || slot.Completed) return 0;
  int entry = 0;
  for (int i = 1; i <= 9 && entry == 0; ++i) {
    if (slot.Players[i] == 0) entry = i;
  }
  if (entry == 0) return 0;  // nine players already: entry 10 stays empty
  slot.Players[entry] = r;
  if (CountPlayers(slot) >= 9) slot.Full = true;
  return entry;
}

// The highest non-zero entry of slot's Players (the count when the list
// has no gaps); 0 when the list is empty.
static int LastEntry(const GameSlot& slot) {
  for (int i = 10; i >= 1; --i) {
    if (slot.Players[i] != 0) return i;
  }
  return 0;
}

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

int EmpireOfRecord(const GameData& g, uint16_t r) {
  if (r == 0) return 0;
  for (int e = 1; e <= EmpireCount(g); ++e) {
    const EmpireRecord& empire = g.Empires[e];
    if (empire.PlayerRecordNumber == r && empire.Active && !empire.Finished) return e;
  }
  return 0;
}
