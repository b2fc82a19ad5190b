// The robot admirals' part of a night (records/robots.h): each robot in
// play gives its orders before its game's turn is run, and a game that
// has waited long enough with a caller is filled with robots. Both are in
// the game's change (Night.GameChange), logged in AXDAILY.LOG, and draw
// nothing, read nothing but their files and stage nothing on a board
// without robots.
#ifndef AX_DAILY_ROBOT_NIGHT_H_
#define AX_DAILY_ROBOT_NIGHT_H_

// The orders of every robot in play in game n, on Night.Game before its
// turn is run; throws GameFileFailure when the robots' list cannot be read.
void PlayRobots(int game);

// Game n's fill by its setting (StageRobotFill) on Night.Slots: robots
// join a game that collects players and has waited its nights, and the
// nights waited are counted (from 0 again once the slot does anything but
// collect players); throws GameFileFailure when the settings cannot be read.
void FillWithRobots(int game);

#endif  // AX_DAILY_ROBOT_NIGHT_H_
