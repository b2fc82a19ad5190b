#include "daily/fleets.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "daily/night_files.h"
#include "daily/night_state.h"
#include "daily/turn_section.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/battle_odds.h"
#include "records/galaxy_geometry.h"

namespace {
constexpr char kDefeatVerbs[10][13] = {"crushed",   "eliminated",   "erased",    "demolished",
                                       "destroyed", "exterminated", "wiped out", "conquered",
                                       "dissected", "terminated"};

// The event of empire e's fleet of ships landing on world.
TurnEvent LandingEvent(TurnEventKind kind, int e, int world, int32_t ships) {
  TurnEvent event = EmpireEvent(kind, e);
  event.World = world;
  event.Ships = ships;
  return event;
}

bool RealEmpire(int e) { return e >= 1 && e <= 10; }

// True when e has lost everything: no planet and no fleet in flight.
bool LeftWithNothing(int e) {
  const EmpireRecord& empire = Night.Game.Empires[e];
  return RealEmpire(e) && !empire.Finished && empire.PlanetCount == 0 && empire.FleetsInSpace == 0;
}

void Capture(PlanetRecord& planet, int attacker, int defender, int32_t ships) {
  if (RealEmpire(defender)) {
    EmpireRecord& lost = Night.Game.Empires[defender];
    if (lost.PlanetCount > 0) --lost.PlanetCount;
    if (LeftWithNothing(defender)) EliminateEmpire(defender);
  }
  ++Night.Game.Empires[attacker].PlanetCount;
  planet.Owner = static_cast<uint8_t>(attacker);
  planet.Ships = ships;
}
}  // namespace

std::string PickDefeatVerb() { return kDefeatVerbs[Random(10)]; }

bool FleetRecordUsable(const FleetRecord& fleet) {
  return fleet.Ships > 0 && fleet.From >= 1 && fleet.From <= kPlanetCount && fleet.To >= 1 &&
         fleet.To <= kPlanetCount && fleet.Empire <= 10;
}

uint64_t ResolveBattle(int32_t& attackers, int32_t& defenders) {
  uint64_t shots = 0;
  // One draw a shot, from a copy of the run's generator drawn inline.
  RandomState random = TakeRandomState();
  bool over = attackers <= 0 || defenders <= 0;
  // The hit chance depends only on the two forces, so it is worked out
  // again only when a shot has changed one of them.
  double p = over ? 0.0 : HitChance(attackers, defenders);
  // A volley of n shots at one side: each hit takes a ship off it, until
  // it has none left.
  auto volley = [&](int64_t n, int32_t& target) {
    for (int64_t s = 0; s < n && !over; ++s) {
      ++shots;
      if (NextFraction(random) < p) {
        --target;
        over = target == 0;
        p = HitChance(attackers, defenders);
      }
    }
  };
  while (!over) {
    // The defenders fire first, then the attackers.
    volley(DefenderVolley(attackers, defenders), attackers);
    if (over) break;
    volley(AttackerVolley(attackers, defenders), defenders);
  }
  PutRandomState(random);
  return shots;
}

void EliminateEmpire(int e) {
  EmpireRecord& empire = Night.Game.Empires[e];
  TurnEvent elimination = EmpireEvent(TurnEventKind::kElimination, e);
  elimination.Drawn = PickDefeatVerb();
  TurnLogEvent(std::move(elimination));
  empire.Finished = true;
  if (Night.Game.EmpiresLeft > 0) --Night.Game.EmpiresLeft;
}

namespace {

// The empire a landing fleet lands for, its launcher's counters lowered:
// its own, or the Null empire once its admiral has left play.
int LandingEmpire(const FleetRecord& fleet) {
  const int e = fleet.Empire;
  EmpireRecord& launcher = Night.Game.Empires[e];
  if (e == 0 || !launcher.Active) return 0;
  if (launcher.FleetsInSpace > 0) --launcher.FleetsInSpace;
  launcher.ShipsInSpace =
      static_cast<int32_t>(static_cast<uint32_t>(launcher.ShipsInSpace) - static_cast<uint32_t>(fleet.Ships));
  return e;
}

void Reinforce(PlanetRecord& planet, int e, int world, int32_t ships) {
  TurnLogEvent(LandingEvent(TurnEventKind::kReinforcement, e, world, ships));
  planet.Ships = static_cast<int32_t>(static_cast<uint32_t>(planet.Ships) + static_cast<uint32_t>(ships));
}

// Empire e's fleet attacks the planet and its defender, and the outcome,
// told once the battle is over (no draw is made in the telling).
void Attack(PlanetRecord& planet, int e, int defender, int world, int32_t attackers) {
  TurnEvent battle = LandingEvent(TurnEventKind::kBattle, e, world, attackers);
  battle.Defender = defender;
  battle.DefenderName = Night.Game.Empires[defender].Name;
  int32_t defenders = battle.Defenders = planet.Ships;
  if (defenders <= 0) {
    battle.Outcome = BattleOutcome::kUnopposed;
    TurnLogEvent(std::move(battle));
    Capture(planet, e, defender, attackers);
    return;
  }
  ResolveBattle(attackers, defenders);
  battle.Outcome = defenders == 0 ? BattleOutcome::kWon : BattleOutcome::kLost;
  battle.Left = defenders == 0 ? attackers : defenders;
  TurnLogEvent(std::move(battle));
  if (defenders == 0) {
    Capture(planet, e, defender, attackers);
  } else {
    planet.Ships = defenders;
    if (LeftWithNothing(e)) EliminateEmpire(e);
  }
}

}  // namespace

void LandFleet(const FleetRecord& fleet) {
  const int e = LandingEmpire(fleet);
  PlanetRecord& planet = Night.Game.Planets[fleet.To];
  const int world = fleet.To;
  if (planet.Owner == e) {
    Reinforce(planet, e, world, fleet.Ships);
    return;
  }
  // An owner outside the empire table can only come from a damaged record;
  // it defends as the Null empire.
  const int defender = planet.Owner <= 10 ? planet.Owner : 0;
  Attack(planet, e, defender, world, fleet.Ships);
}

void RecountPlanets() {
  const int last = EmpireCount(Night.Game);
  for (int e = 0; e <= last; ++e) {
    EmpireRecord& empire = Night.Game.Empires[e];
    if (empire.Finished) continue;
    int count = 0;
    for (int p = 1; p <= kPlanetCount; ++p)
      if (Night.Game.Planets[p].Owner == e) ++count;
    empire.PlanetCount = static_cast<uint8_t>(count);
    if (LeftWithNothing(e)) EliminateEmpire(e);
  }
}

void RotateFleets(int game) {
  const std::string fleetName = GameFileName(game, ".FLT");
  // Three draws that once named a temporary file: seeded runs keep their
  // results.
  for (int i = 0; i < 3; ++i) Random(26);

  // The fleet file is read whole, as the turn's change leaves it (with the
  // robots' launches); the fleets still in flight make the new one, which
  // replaces it only with the rest of the turn's change (or in
  // CommitFleetFile).
  std::string all;
  uint16_t result = CommitRead(Night.GameChange, fleetName, all);
  if (result != 0) throw GameFileFailure{fleetName, result};
  // A file torn within a record, or holding fewer fleets than the game
  // counts, has lost ships the game still counts in space: the game is bad
  // and left as it was, never turned with fleets made up or dropped.
  if (all.size() % kFleetRecordSize != 0 || all.size() / kFleetRecordSize < Night.Game.FleetCount)
    throw GameFileFailure{fleetName, kIoReadPastEnd};
  PendingFleetsState& pending = Night.PendingFleets;
  pending.Records.clear();
  pending.Target = fleetName;
  pending.Pending = true;
  const size_t records = all.size() / kFleetRecordSize;
  ExpectTurnLogEvents(records);
  uint16_t kept = 0;
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(all.data()) + i * kFleetRecordSize;
    FleetRecord fleet;
    DecodeFleet(bytes, fleet);
    if (!FleetRecordUsable(fleet)) continue;
    // A fleet launched after the game's turn is left from another game.
    if (fleet.LaunchTurn > Night.Game.Turn) continue;
    if (!FleetArrived(Night.Game, fleet, Night.Game.Turn)) {
      pending.Records.append(reinterpret_cast<const char*>(bytes), kFleetRecordSize);
      ++kept;
    } else {
      LandFleet(fleet);
    }
  }
  Night.Game.FleetCount = kept;
  RecountPlanets();
}

bool FleetFilePending() { return Night.PendingFleets.Pending; }

void StageFleetFile(Commit& c) {
  const PendingFleetsState& pending = Night.PendingFleets;
  if (!pending.Pending) return;
  if (pending.Records.empty()) {
    CommitDelete(c, pending.Target);
  } else {
    CommitWrite(c, pending.Target, pending.Records);
  }
  DiscardFleetFile();
}

void DiscardFleetFile() {
  Night.PendingFleets.Pending = false;
  Night.PendingFleets.Records.clear();
}

void CommitFleetFile() {
  if (!Night.PendingFleets.Pending) return;
  Commit c;
  c.label = "Fleet file " + Night.PendingFleets.Target;
  StageFleetFile(c);
  RunCommit(c);
}

void ProcessFleets(int game) {
  RotateFleets(game);
  CommitFleetFile();
}

namespace {

// The game (1 to 8) whose temporary fleet file the name is: "FLEETS", the
// game's digit, "." and three characters from "@" to "Y"; 0 for any other.
int TemporaryFleetGame(const std::string& name) {
  if (name.size() != 11 || strncasecmp(name.c_str(), "FLEETS", 6) != 0 || name[7] != '.') return 0;
  if (name[6] < '1' || name[6] > '8') return 0;
  for (size_t i = 8; i < 11; ++i) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    if (c < '@' || c > 'Y') return 0;
  }
  return name[6] - '0';
}

// The records of a file of fleet records; false when it is not one (its
// length no multiple of a record, or no file that can be read).
bool ReadFleetBytes(const std::string& path, std::vector<std::string>& records) {
  records.clear();
  std::string all;
  if (ReadWholeFile(path, all) != 0) return false;
  if (all.size() % kFleetRecordSize != 0) return false;
  for (size_t at = 0; at < all.size(); at += kFleetRecordSize)
    records.push_back(all.substr(at, kFleetRecordSize));
  return true;
}

// FleetCount of game n's game data file; false when there is no whole one.
// unreadable is set when the game data file is there but cannot be read.
bool SavedFleetCount(int game, uint16_t& count, bool& unreadable) {
  std::string all;
  const uint16_t error = ReadWholeFile(GameFileName(game, ".DAT"), all);
  unreadable = error != 0 && error != kIoFileNotFound && error != kIoPathNotFound;
  if (error != 0 || all.size() < kGameDataSize) return false;
  GameData g;
  DecodeGameData(reinterpret_cast<const uint8_t*>(all.data()), g);
  count = g.FleetCount;
  return true;
}

// True when every record of part appears in whole, in the same order.
bool InOrderWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t at = 0;
  for (const std::string& r : whole)
    if (at < part.size() && r == part[at]) ++at;
  return at == part.size();
}

}  // namespace

std::vector<std::string> FleetTemporaries(int game) {
  std::vector<std::string> temps;
  std::vector<DirectoryEntry> entries;
  ListDirectory(DataDirectory(), entries);
  for (const DirectoryEntry& e : entries) {
    int owner = TemporaryFleetGame(e.name);
    // Only files: a directory under such a name is none of the system's.
    if (owner != 0 && (game == 0 || owner == game) && e.kind != EntryKind::kDirectory) temps.push_back(e.name);
  }
  return temps;
}

namespace {

// The fleet file game n's stopped turn meant, from the fleets its temporary
// file kept: true, result set, when game n's fleet file is the one the turn
// was made from. The saved game data of the stopped turn counts the fleets
// of the temporary file and those doors have launched since, which they
// appended to the old fleet file. So the old file is what comes before
// those launches; it is the one the turn was made from when it holds more
// fleets than were kept (the landed ones), all kept ones among them in
// order. A run stopped before its save leaves a fleet file that, read this
// way, holds exactly the kept number. unreadable is set when the game data
// file is there but cannot be read.
bool RebuildFleetFile(int game, const std::vector<std::string>& kept, std::vector<std::string>& result,
                      bool& unreadable) {
  uint16_t count = 0;
  std::vector<std::string> current;
  if (!SavedFleetCount(game, count, unreadable) || count < kept.size()) return false;
  if (!ReadFleetBytes(GameFileName(game, ".FLT"), current)) return false;
  const size_t launched = count - kept.size();
  if (launched > current.size()) return false;
  const std::vector<std::string> old(current.begin(), current.end() - static_cast<long>(launched));
  if (old.size() <= kept.size() || !InOrderWithin(kept, old)) return false;
  result = kept;
  result.insert(result.end(), current.end() - static_cast<long>(launched), current.end());
  return true;
}

// One unit: the fleet file the stopped turn meant (owner 0: none to
// write), and the leftover name gone. A file that cannot be written is
// left for the sysop; the night goes on.
void CommitFleetRecovery(const std::string& name, int owner, const std::vector<std::string>& result) {
  Commit c;
  c.label = "Fleet file " + name + " left by a stopped run";
  if (owner != 0) {
    const std::string fleetName = GameFileName(owner, ".FLT");
    if (result.empty()) {
      CommitDelete(c, fleetName);
    } else {
      std::string bytes;
      for (const std::string& r : result) bytes += r;
      CommitWrite(c, fleetName, bytes);
    }
  }
  CommitDelete(c, DataDirectory() + name);
  std::string file;
  if (CommitWritable(c, file) == 0) RunCommit(c);
}

}  // namespace

void RecoverFleetFiles() {
  for (const std::string& name : FleetTemporaries(0)) {
    std::vector<std::string> kept, result;
    int owner = 0;
    bool unreadable = false;
    // Only the game the name gives: another game's fleet file may hold
    // records that look alike.
    if (ReadFleetBytes(DataDirectory() + name, kept)) {
      const int game = TemporaryFleetGame(name);
      if (RebuildFleetFile(game, kept, result, unreadable)) owner = game;
    }
    // A game data file that is there but cannot be read (a directory, a
    // damaged disk) keeps the leftover for a later night: it may yet be the
    // game's own once the sysop mends the file.
    if (unreadable) continue;
    // Done with, or left from a run stopped before its game data was saved:
    // the fleet file it was made from is then still the one in force.
    CommitFleetRecovery(name, owner, result);
  }
}
