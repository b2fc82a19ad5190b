// The S command (fleet launch) and the D command (distance calculator), both
// kept in the command area of the in-game screen.
#ifndef AX_DOOR_FLEET_LAUNCH_H_
#define AX_DOOR_FLEET_LAUNCH_H_

#include <string>

// S for a member: the powerless or no-planets message, else LaunchFleet.
void SendFleetCommand();

// The launch dialogue: origin, destination and ship count; a valid launch
// appends the fleet, saves the game data and redraws the top line and the
// origin's ship cell.
void LaunchFleet();

// Cancels a launch with the reason text.
void InputErrorScreen(const std::string& text);

// The D command: distance and travel time between two planets.
void DistanceCalculator();

// Cancels a calculation with the reason text.
void ComputerErrorScreen(const std::string& text);

#endif  // AX_DOOR_FLEET_LAUNCH_H_
