#include "records/robot_admirals.h"

#include <algorithm>
#include <cmath>

#include "records/battle_odds.h"
#include "records/galaxy_geometry.h"

namespace {

int DistanceSquared(const EmpireView& v, int a, int b) {
  return CellDistanceSquared(v.Planets[a].Row, v.Planets[a].Column, v.Planets[b].Row, v.Planets[b].Column);
}

int Turns(const EmpireView& v, int a, int b) { return TravelTurns(std::sqrt(static_cast<double>(DistanceSquared(v, a, b)))); }

// What sets fair and hard apart.
struct Temper {
  bool Forecast;        // garrisons and fleets from the expected battle; else round shares
  double ThreatNear;    // the share of a rival world's ships taken to come at a world 1 to 3 turns away
  double ThreatFar;     // ... 4 to 6 turns away (none beyond)
  double Spare;         // a fleet's ships beyond what the battle needs, as a share of them
  int Left;             // the ships the expected battle must leave the attackers
  double NullWorth;     // a Null world's production taken as likely (it is not shown)
  bool Production;      // a target's worth is its production (else every world is worth the same)
  bool Rear;            // the free ships of worlds far from any rival go to the front
};

constexpr Temper kFair{false, 0.6, 0.3, 0.4, 0, 2.0, false, true};
constexpr Temper kHard{true, 0.6, 0.35, 0.25, 4, 2.5, true, true};

// The ships a Null world may hold by the turn (they are never shown): its
// first garrison and what it builds until turn 25; later on, a world that
// rebels took or an admiral gave up, which may hold far more.
double NullShips(int turn) { return turn <= 30 ? 10.0 + 1.2 * std::min(turn, 25) : 40.0 + 4.0 * (turn - 30); }

// The fewest attackers whose expected battle takes a world of `defenders`
// and leaves at least `left` of them.
int32_t AttackersNeeded(int32_t defenders, int left) {
  if (defenders <= 0) return std::max(1, left);
  int32_t low = 1, high = 4 * defenders + left + 16;
  while (!(ForecastBattle(high, defenders).Taken && ForecastBattle(high, defenders).Left >= left)) high *= 2;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    const BattleForecast f = ForecastBattle(mid, defenders);
    if (f.Taken && f.Left >= left) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

// The fewest defenders whose expected battle holds against `attackers`.
int32_t DefendersNeeded(int32_t attackers) {
  if (attackers <= 0) return 0;
  int32_t low = 0, high = attackers + 16;
  while (ForecastBattle(attackers, high).Taken) high *= 2;
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (ForecastBattle(attackers, mid).Taken) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

class Admiral {
 public:
  Admiral(const EmpireView& v, const Temper& t, const FractionSource& fraction) : v_(v), t_(t), fraction_(fraction) {}

  RobotOrders Decide() {
    RobotOrders orders;
    for (int p = 1; p <= kPlanetCount; ++p) {
      if (v_.Planets[p].Owner == v_.Empire) own_.push_back(p);
    }
    if (Beaten() && v_.MaySurrender) {
      orders.Surrender = true;
      return orders;
    }
    if (!v_.MayLaunch || own_.empty()) return orders;
    for (int p : own_) Garrisons(p);
    Attack(orders);
    return orders;
  }

 private:
  bool Mine(int p) const { return v_.Planets[p].Owner == v_.Empire; }
  bool Rival(int p) const { return v_.Planets[p].Owner != 0 && !Mine(p); }

  // One world or none, and a tenth of the strongest rival's ships.
  bool Beaten() const {
    if (own_.size() > 1) return false;
    int64_t mine = v_.ShipsInSpace, strongest = 0, rivals[kEmpireMax + 1] = {};
    for (int p : own_) mine += v_.Planets[p].Ships;
    for (int p = 1; p <= kPlanetCount; ++p) {
      const PlanetView& planet = v_.Planets[p];
      if (Rival(p) && planet.Owner <= kEmpireMax) rivals[planet.Owner] += planet.Ships;
    }
    for (int64_t r : rivals) strongest = std::max(strongest, r);
    return mine * 10 < strongest;
  }

  // The ships world p keeps against what its rivals' worlds nearby could
  // send: against the strongest (Threat), and against the next when the
  // strongest is the one attacked (a world taken sends nothing).
  void Garrisons(int p) {
    double first = 0, second = 0;
    int from = 0;
    for (int q = 1; q <= kPlanetCount; ++q) {
      if (!Rival(q)) continue;
      const int k = Turns(v_, q, p);
      const double share = k <= 3 ? t_.ThreatNear : k <= 6 ? t_.ThreatFar : 0.0;
      const double threat = share * v_.Planets[q].Ships;
      if (threat > first) {
        second = first;
        first = threat;
        from = q;
      } else {
        second = std::max(second, threat);
      }
    }
    threat_[p] = from;
    keep_[p] = Keep(first);
    keepAttacking_[p] = Keep(second);
  }

  int32_t Keep(double threat) const {
    const int32_t attackers = static_cast<int32_t>(std::ceil(threat * Fatigue()));
    return t_.Forecast ? DefendersNeeded(attackers) : attackers;
  }

  // A long game makes an admiral bolder: from turn 100 on, garrisons and
  // margins shrink, so that no galaxy stands still for ever.
  double Fatigue() const { return v_.Turn < 100 ? 1.0 : std::max(0.3, 1.0 - (v_.Turn - 100) / 150.0); }

  // The ships world p may send at target t.
  int32_t Free(int p, int t) const {
    const int32_t keep = threat_[p] == t ? keepAttacking_[p] : keep_[p];
    return std::max<int32_t>(0, v_.Planets[p].Ships - sent_[p] - keep);
  }

  // The ships target t will hold when a fleet k turns away lands.
  int32_t Defenders(int t, int k) const {
    const PlanetView& planet = v_.Planets[t];
    if (!planet.Figures) return static_cast<int32_t>(std::ceil(NullShips(v_.Turn)));
    return planet.Ships + static_cast<int32_t>(planet.Production) * k;
  }

  // The fleet that takes target t from k turns away.
  int32_t FleetFor(int t, int k) const {
    const int32_t defenders = Defenders(t, k);
    const int32_t need = t_.Forecast ? AttackersNeeded(defenders, t_.Left) : 3 * defenders / 2 + 1;
    return need + static_cast<int32_t>(std::ceil(t_.Spare * Fatigue() * need));
  }

  // What taking target t is worth.
  double Worth(int t) const {
    const PlanetView& planet = v_.Planets[t];
    if (!t_.Production) return 1.0;
    const double production = planet.Figures ? planet.Production : t_.NullWorth;
    return production + (Rival(t) ? 1.0 : 0.0) + 0.5;
  }

  void Launch(RobotOrders& orders, int from, int to, int32_t ships) {
    if (ships < 1 || from == to) return;
    orders.Launches.push_back({from, to, ships, v_.Turn});
    sent_[from] += ships;
  }

  void Attack(RobotOrders& orders) {
    struct Target {
      int Planet;
      int Nearest;  // the own world nearest to it
      double Score;
    };
    std::vector<Target> targets;
    for (int t = 1; t <= kPlanetCount; ++t) {
      if (Mine(t)) continue;
      int nearest = own_.front();
      for (int p : own_)
        if (DistanceSquared(v_, p, t) < DistanceSquared(v_, nearest, t)) nearest = p;
      const int k = Turns(v_, nearest, t);
      const double cost = FleetFor(t, k) + 10.0;
      targets.push_back({t, nearest, Worth(t) / cost / (k + 2) * (1.0 + 0.1 * fraction_())});
    }
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.Score > b.Score; });
    bool gathered = false;
    for (const Target& target : targets) {
      // The nearest world whose free ships take it.
      int from = 0;
      int32_t fleet = 0;
      for (int p : own_) {
        const int32_t f = FleetFor(target.Planet, Turns(v_, p, target.Planet));
        if (Free(p, target.Planet) >= f &&
            (from == 0 || DistanceSquared(v_, p, target.Planet) < DistanceSquared(v_, from, target.Planet))) {
          from = p;
          fleet = f;
        }
      }
      if (from != 0) {
        Launch(orders, from, target.Planet, fleet);
        continue;
      }
      if (gathered) continue;
      // Gather on the world nearest the best target none can take alone,
      // from the worlds within 4 turns of it, when together they would.
      gathered = true;
      const int front = target.Nearest;
      const int32_t need = FleetFor(target.Planet, Turns(v_, front, target.Planet));
      int64_t pool = Free(front, target.Planet);
      for (int p : own_)
        if (p != front && Turns(v_, p, front) <= 4) pool += Free(p, front);
      if (pool >= need) {
        for (int p : own_)
          if (p != front && Turns(v_, p, front) <= 4 && Free(p, front) >= 5) Launch(orders, p, front, Free(p, front));
      }
      front_ = front;
      sent_[front] = v_.Planets[front].Ships;  // it waits for the others
    }
    if (t_.Rear) Consolidate(orders);
  }

  // The free ships of worlds no rival's world threatens go to the front:
  // the world nearest the best target none could take (else the own world
  // nearest a rival's), when it is farther on.
  void Consolidate(RobotOrders& orders) {
    int front = front_;
    if (front == 0) {
      int best = 0;
      for (int p : own_)
        for (int q = 1; q <= kPlanetCount; ++q)
          if (Rival(q) && (best == 0 || DistanceSquared(v_, p, q) < best)) {
            best = DistanceSquared(v_, p, q);
            front = p;
          }
    }
    if (front == 0) return;
    for (int p : own_) {
      if (p == front || threat_[p] != 0 || Turns(v_, p, front) > 6) continue;
      const int32_t spare = Free(p, 0);
      if (spare >= 10) Launch(orders, p, front, spare);
    }
  }

  const EmpireView& v_;
  const Temper& t_;
  const FractionSource& fraction_;
  std::vector<int> own_;
  int threat_[kPlanetCount + 1] = {};           // the rival world that threatens each own world most (0 none)
  int32_t keep_[kPlanetCount + 1] = {};         // its garrison against that threat
  int32_t keepAttacking_[kPlanetCount + 1] = {};  // its garrison while it attacks that world
  int32_t sent_[kPlanetCount + 1] = {};         // ships launched from it this turn
  int front_ = 0;                                // the world the free ships gather on, 0 none yet
};

}  // namespace

RobotOrders EasyOrders(const EmpireView& v) {
  RobotOrders orders;
  const int e = v.Empire;
  int from = 0;
  for (int p = 1; p <= kPlanetCount; ++p)
    if (v.Planets[p].Owner == e && (from == 0 || v.Planets[p].Ships > v.Planets[from].Ships)) from = p;
  if (from == 0 || v.Planets[from].Ships < 2) return orders;
  int to = 0;
  for (int p = 1; p <= kPlanetCount; ++p)
    if (v.Planets[p].Owner != e && (to == 0 || DistanceSquared(v, from, p) < DistanceSquared(v, from, to))) to = p;
  if (to == 0) return orders;
  orders.Launches.push_back({from, to, v.Planets[from].Ships / 2, v.Turn});
  return orders;
}

namespace {

// Whether the view's empire is the strongest by its worlds' shown figures
// (ships and ten times production), the lower number first among equals.
bool Strongest(const EmpireView& v) {
  int64_t strength[kEmpireMax + 1] = {};
  for (int p = 1; p <= kPlanetCount; ++p) {
    const PlanetView& planet = v.Planets[p];
    if (planet.Figures && planet.Owner <= kEmpireMax) strength[planet.Owner] += planet.Ships + 10 * planet.Production;
  }
  for (int e = 1; e <= kEmpireMax; ++e) {
    if (e == v.Empire) continue;
    if (strength[e] > strength[v.Empire] || (strength[e] == strength[v.Empire] && e < v.Empire && strength[e] > 0))
      return false;
  }
  return true;
}

}  // namespace

RobotOrders AdmiralOrders(RobotLevel level, const EmpireView& view, const FractionSource& fraction) {
  if (view.Turn >= kLongGameTurn && view.MaySurrender && !Strongest(view)) {
    RobotOrders orders;
    orders.Surrender = true;
    return orders;
  }
  switch (level) {
    case RobotLevel::kEasy:
      return EasyOrders(view);
    case RobotLevel::kFair:
      return Admiral(view, kFair, fraction).Decide();
    case RobotLevel::kHard:
      return Admiral(view, kHard, fraction).Decide();
  }
  return {};
}
