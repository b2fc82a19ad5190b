// How a robot admiral decides its orders: from what the door shows its
// empire alone (records/game_view.h), at its level. Each level is one
// routine of the view; the draws it makes come through `fraction`, the
// night's generator where the night plays the robots (so a seeded night
// is repeated order for order), and easy makes none.
//
// - easy, the demo tool's admirals (tools/axdemo plays its callers by the
//   same routine): half the ships of its strongest world at the nearest
//   world it does not hold.
// - fair and hard: each world keeps a garrison against what its rivals'
//   nearest worlds could send (their reported ships), the rest is free;
//   a target is taken from one world when the battle rules' expected
//   course (records/battle_odds.h) says its free ships win against the
//   target's ships (a rival's as reported, grown by its production on the
//   way; a Null world's as a Null world may have grown by the turn), with a
//   margin; when no world can, the free ships nearby gather on the world
//   nearest the best target first. Hard weighs the targets' worth by their
//   production and distance, keeps the garrisons the expected battle asks
//   for, and sends what the forecast needs; fair keeps rounder garrisons
//   and margins, and every world is worth the same to it. Both ask to surrender, by the caller's rule (from turn
//   kSurrenderFromTurn), once beaten: one world or none left and a tenth
//   of the strongest rival's ships.
// - Every level, from turn kLongGameTurn on, asks to surrender unless its
//   empire is the strongest by the worlds' shown figures (ships and ten
//   times production; the lower number first among equals), so that a
//   game of robots alone ends the night after it at the latest.
#ifndef AX_RECORDS_ROBOT_ADMIRALS_H_
#define AX_RECORDS_ROBOT_ADMIRALS_H_

#include <functional>
#include <vector>

#include "records/game_view.h"
#include "records/game_rules.h"
#include "records/robot_records.h"

constexpr uint16_t kLongGameTurn = 300;

struct RobotOrders {
  std::vector<FleetOrder> Launches;  // in the order given, each for the view's turn
  bool Surrender = false;            // asks to surrender (after the launches)
};

// A fraction in [0, 1) from the generator the orders draw on.
using FractionSource = std::function<double()>;

// The orders of the empire the view shows, at the level.
RobotOrders AdmiralOrders(RobotLevel level, const EmpireView& view, const FractionSource& fraction);

// The easy level alone (no draw): the demo tool's admirals.
RobotOrders EasyOrders(const EmpireView& view);

#endif  // AX_RECORDS_ROBOT_ADMIRALS_H_
