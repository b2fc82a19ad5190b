/*
 * Both functions work alike: a staging call works on the night's shared state and fills a local
 * list, a nonzero result is thrown as GameFileFailure before any line is logged, and otherwise
 * each entry gives one line in the daily log.
 */
#include "daily/robot_night.h"

#include "daily/night_files.h"
#include "daily/night_log.h"
#include "daily/night_state.h"
#include "records/robots.h"

void PlayRobots(int game) {
  std::vector<RobotTurn> turns;
  if (const uint16_t result = StageRobotOrders(Night.GameChange, game, Night.Game, turns))
    throw GameFileFailure{RobotListName(), result};
  const std::string d = GameDigit(game);
  for (const RobotTurn& t : turns) {
    // Launched 1 gives "1 fleet launched", 0 or 2 gives "fleets"; the full stop waits until the
    // optional clauses are on.
    std::string line = d + " Fleet Admiral " + t.Name + " [" + std::to_string(t.Empire) + "], " + RobotLevelName(t.Level) +
                       ": " + std::to_string(t.Launched) + (t.Launched == 1 ? " fleet" : " fleets") + " launched";
    if (t.Refused != 0) line += ", " + std::to_string(t.Refused) + " refused";
    if (t.Surrendered) line += ", asks to surrender";
    DailyLog(line + ".");
  }
}

void FillWithRobots(int game) {
  std::vector<RobotRecord> joined;
  if (const uint16_t result = StageRobotFill(Night.GameChange, Night.Slots, game, joined))
    throw GameFileFailure{RobotFillName(), result};
  const std::string d = GameDigit(game);
  // An empty list is no failure: nothing is logged.
  for (const RobotRecord& r : joined)
    DailyLog(d + " Fleet Admiral " + r.Player.Name + ", " + RobotLevelName(r.Level) + ", joins game " + d +
             " to fill it.");
}
