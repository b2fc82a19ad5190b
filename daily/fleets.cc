#include "daily/fleets.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "daily/daily_event.h"
#include "daily/turn_processing.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/galaxy_geometry.h"
#include "records/turn_log.h"

namespace {
const char* const kDefeatVerbs[10] = {"crushed",  "eliminated",   "erased",    "demolished",
                                      "destroyed", "exterminated", "wiped out", "conquered",
                                      "dissected", "terminated"};

[[noreturn]] void FailWithErrno() { RunTimeError(DosErrorFromErrno(errno)); }

// Opens a fleet file with one try, without the kit's retries: a file that
// another program holds is a run-time error.
void OpenFleetFile(SharedFile& f, const std::string& name, uint8_t mode, uint8_t create) {
  AssignFile(f, name);
  uint16_t result = OpenSharedOnce(f, kFleetRecordSize, mode, create);
  if (result != 0) RunTimeError(result);
}

std::string L(int e) { return EmpirePrefix(e); }

// The two lines that name a fleet admiral: "Fleet Admiral " and the name.
void AdmiralLines(const std::string& lead, int e) {
  TurnLogLine(lead);
  TurnLogLine(L(e) + Game.Empires[e].Name);
}

bool RealEmpire(int e) { return e >= 1 && e <= 10; }

// True when e has lost everything: no planet and no fleet in flight.
bool LeftWithNothing(int e) {
  const EmpireRecord& empire = Game.Empires[e];
  return RealEmpire(e) && !empire.Finished && empire.PlanetCount == 0 && empire.FleetsInSpace == 0;
}

void Capture(PlanetRecord& planet, int attacker, int defender, int32_t ships) {
  if (RealEmpire(defender)) {
    EmpireRecord& lost = Game.Empires[defender];
    if (lost.PlanetCount > 0) --lost.PlanetCount;
    if (LeftWithNothing(defender)) EliminateEmpire(defender);
  }
  ++Game.Empires[attacker].PlanetCount;
  planet.Owner = static_cast<uint8_t>(attacker);
  planet.Ships = ships;
}
}  // namespace

std::string PickDefeatVerb() { return kDefeatVerbs[Random(10)]; }

bool FleetRecordUsable(const FleetRecord& fleet) {
  return fleet.Ships > 0 && fleet.From >= 1 && fleet.From <= 45 && fleet.To >= 1 &&
         fleet.To <= 45 && fleet.Empire <= 10;
}

double HitChance(int32_t attackers, int32_t defenders) {
  double a = attackers, d = defenders;
  return std::max(a, d) / (a + d) / 2.5 + 0.02;
}

uint64_t ResolveBattle(int32_t& attackers, int32_t& defenders) {
  uint64_t shots = 0;
  bool over = attackers <= 0 || defenders <= 0;
  // The hit chance depends only on the two forces, so it is worked out
  // again only when a shot has changed one of them.
  double p = over ? 0.0 : HitChance(attackers, defenders);
  while (!over) {
    int64_t volley = std::min<int64_t>({defenders, 110, std::max<int64_t>(2 * int64_t{attackers}, 10)});
    for (int64_t s = 0; s < volley && !over; ++s) {
      ++shots;
      if (RandomFraction() < p) {
        --attackers;
        over = attackers == 0;
        p = HitChance(attackers, defenders);
      }
    }
    if (over) break;
    volley = std::min<int64_t>({attackers, 100, std::max<int64_t>(2 * int64_t{defenders}, 10)});
    for (int64_t s = 0; s < volley && !over; ++s) {
      ++shots;
      if (RandomFraction() < p) {
        --defenders;
        over = defenders == 0;
        p = HitChance(attackers, defenders);
      }
    }
  }
  return shots;
}

void EliminateEmpire(int e) {
  EmpireRecord& empire = Game.Empires[e];
  TurnLogLine(L(e) + empire.Name + "'s");
  TurnLogLine("kl1 empire has been " + PickDefeatVerb() + "!!!");
  empire.Finished = true;
  if (Game.EmpiresLeft > 0) --Game.EmpiresLeft;
}

void LandFleet(const FleetRecord& fleet) {
  int e = fleet.Empire;
  EmpireRecord& launcher = Game.Empires[e];
  if (e != 0 && launcher.Active) {
    if (launcher.FleetsInSpace > 0) --launcher.FleetsInSpace;
    launcher.ShipsInSpace =
        static_cast<int32_t>(static_cast<uint32_t>(launcher.ShipsInSpace) - static_cast<uint32_t>(fleet.Ships));
  } else {
    e = 0;  // the admiral has left play: the fleet lands for the Null empire
  }
  PlanetRecord& planet = Game.Planets[fleet.To];
  const std::string world = std::to_string(fleet.To);

  if (planet.Owner == e) {
    AdmiralLines("mk0Fleet Admiral ", e);
    TurnLogLine("nl1 has reinforced");
    TurnLogLine("mk0   World ");
    TurnLogLine(L(e) + world);
    TurnLogLine("nl0 with ");
    TurnLogLine("mk0" + std::to_string(fleet.Ships));
    TurnLogLine("nl1 ships.");
    planet.Ships = static_cast<int32_t>(static_cast<uint32_t>(planet.Ships) + static_cast<uint32_t>(fleet.Ships));
    return;
  }

  // An owner outside the empire table can only come from a damaged record;
  // it defends as the Null empire.
  int defender = planet.Owner <= 10 ? planet.Owner : 0;
  int32_t attackers = fleet.Ships;
  int32_t defenders = planet.Ships;
  AdmiralLines("mk0Fleet Admiral ", e);
  TurnLogLine("nl0 is attacking");
  TurnLogLine("mk0 World ");
  TurnLogLine(L(defender) + world);
  TurnLogLine("nl0 with ");
  TurnLogLine("mk0" + std::to_string(attackers));
  TurnLogLine("nl1 ships.  ");
  AdmiralLines("mk0   Fleet Admiral ", defender);
  TurnLogLine("nl0 is defending with ");
  TurnLogLine("mk0" + std::to_string(defenders));
  TurnLogLine("nl1 ships.");

  if (defenders <= 0) {
    AdmiralLines("mk0   Fleet Admiral ", e);
    TurnLogLine("nl1 has won without a fight!");
    Capture(planet, e, defender, attackers);
    return;
  }
  ResolveBattle(attackers, defenders);
  if (defenders == 0) {
    TurnLogLine("kk1   The Attackers are Victorious.");
    TurnLogLine("nl0   They have ");
    TurnLogLine("mk0" + std::to_string(attackers));
    TurnLogLine("nl1 ships left.");
    Capture(planet, e, defender, attackers);
  } else {
    TurnLogLine("kk1   The Defenders have fought off the Aggressors.");
    TurnLogLine("mk0   " + std::to_string(defenders));
    TurnLogLine("nl1 ships have survived.");
    planet.Ships = defenders;
    if (LeftWithNothing(e)) EliminateEmpire(e);
  }
}

void RecountPlanets() {
  int last = std::min<int>(Game.PlayerCount, 10);
  for (int e = 0; e <= last; ++e) {
    EmpireRecord& empire = Game.Empires[e];
    if (empire.Finished) continue;
    int count = 0;
    for (int p = 1; p <= 45; ++p)
      if (Game.Planets[p].Owner == e) ++count;
    empire.PlanetCount = static_cast<uint8_t>(count);
    if (LeftWithNothing(e)) EliminateEmpire(e);
  }
}

void ProcessFleets(int game) {
  const std::string fleetName = ResolveFileName(GameFileName(game, ".FLT"));
  std::string tempName = DataDirectory() + "FLEETS.";
  for (int i = 0; i < 3; ++i) tempName += static_cast<char>(64 + Random(26));

  // The fleets still in flight are copied to the temporary file, which then
  // replaces the fleet file as a whole while the old one is still held: a run
  // stopped part-way leaves the fleet file as the door last wrote it, and a
  // door appending meanwhile waits for the new file.
  SharedFile in, out;
  OpenFleetFile(in, fleetName, kModeReadDenyAll, 0);
  OpenFleetFile(out, tempName, kModeWriteDenyAll, 1);
  const uint32_t records = FileSizeInRecords(in);
  uint16_t kept = 0;
  uint8_t bytes[kFleetRecordSize];
  for (uint32_t i = 0; i < records; ++i) {
    FleetRecord fleet;
    ReadRecord(in, bytes);
    DecodeFleet(bytes, fleet);
    if (!FleetRecordUsable(fleet)) continue;
    if (!FleetArrived(Game, fleet, Game.Turn)) {
      WriteRecord(out, bytes);
      ++kept;
    } else {
      LandFleet(fleet);
    }
  }
  Game.FleetCount = kept;
  const std::string tempPath = ResolveFileName(tempName);
  if (kept > 0) {
    if (::rename(tempPath.c_str(), fleetName.c_str()) != 0) FailWithErrno();
  } else {
    if (::unlink(tempPath.c_str()) != 0 || ::unlink(fleetName.c_str()) != 0) FailWithErrno();
  }
  CloseFile(out);
  CloseFile(in);
  RecountPlanets();
}
