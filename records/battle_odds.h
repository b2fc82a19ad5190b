// The battle rules' numbers, for the night's battles (daily/fleets.cc) and
// for a robot admiral weighing one: the chance of a shot, each volley's
// shots, and the battle's expected course.
#ifndef AX_RECORDS_BATTLE_ODDS_H_
#define AX_RECORDS_BATTLE_ODDS_H_

#include <cstdint>

// The chance that one shot hits, with these forces: the same for either
// side's shots.
double HitChance(int32_t attackers, int32_t defenders);

// The shots of a volley: the defenders fire first, then the attackers.
int64_t DefenderVolley(int32_t attackers, int32_t defenders);
int64_t AttackerVolley(int32_t attackers, int32_t defenders);

// A battle's course with every volley hitting as often as its chance
// says on average: whether the attackers take the world, and the ships the
// winner has left.
struct BattleForecast {
  bool Taken = false;
  int32_t Left = 0;
};
BattleForecast ForecastBattle(int32_t attackers, int32_t defenders);

#endif  // AX_RECORDS_BATTLE_ODDS_H_
