/*
 * Expected battle course: the two volleys alternate on fractional fleets, defenders first, until
 * one side is down to half a ship or less.
 */
#include "records/battle_odds.h"

#include <algorithm>
#include <cmath>

double HitChance(int32_t attackers, int32_t defenders) {
  double a = attackers, d = defenders;
  // From 0.22 for equal forces up towards 0.42 for a lopsided fight; the forces must not both be
  // zero.
  return std::max(a, d) / (a + d) / 2.5 + 0.02;
}

int64_t DefenderVolley(int32_t attackers, int32_t defenders) {
  // 500 defenders against 3 attackers fire min(500, 110, max(6, 10)) = 10 shots.
  return std::min<int64_t>({defenders, 110, std::max<int64_t>(2 * int64_t{attackers}, 10)});
}

int64_t AttackerVolley(int32_t attackers, int32_t defenders) {
  return std::min<int64_t>({attackers, 100, std::max<int64_t>(2 * int64_t{defenders}, 10)});
}

BattleForecast ForecastBattle(int32_t attackers, int32_t defenders) {
  if (defenders <= 0) return {true, std::max<int32_t>(attackers, 0)};
  if (attackers <= 0) return {false, defenders};
  double a = attackers, d = defenders;
  auto whole = [](double n) { return std::max<int32_t>(1, static_cast<int32_t>(std::lround(n))); };
  // Each volley takes off as many ships as its shots times the chance.
  while (a > 0.5 && d > 0.5) {
    a -= static_cast<double>(DefenderVolley(whole(a), whole(d))) * HitChance(whole(a), whole(d));
    if (a <= 0.5) break;
    // whole(a) is taken again, so only the surviving attackers fire back.
    d -= static_cast<double>(AttackerVolley(whole(a), whole(d))) * HitChance(whole(a), whole(d));
  }
  return d <= 0.5 ? BattleForecast{true, whole(a)} : BattleForecast{false, whole(d)};
}
