// The in-game screen the commands share: its colour rules, the output stop
// flag of long listings, the status screen (lines 1 to 18) and its turn
// line. Works on the visit in Door (door_state.h).
#ifndef AX_DOOR_GAME_SCREEN_H_
#define AX_DOOR_GAME_SCREEN_H_

#include <cstdint>
#include <string>

#include "kit/colours.h"

// The colour flag in use: LocalColour in local mode, else RemoteColour.
bool ColourInUse();
void ToggleColourInUse();

// Sets the colour of empire index e (10 to 19: the blinking forms of 0 to 9).
void EmpireColour(int e);

// The attribute EmpireColour gives empire index e; false when it leaves
// the attribute as it is.
bool EmpireColourAttribute(int e, uint8_t& attribute);

// Writes a menu entry "[K]rest": the key letter bright when available.
void MenuItem(const std::string& text, Colour colour, Colour mono, bool available);

// False once the caller pressed space during a listing: reads every waiting
// key and sets the output stop flag when the last one is a space.
bool OutputAllowed();

// Clears the output stop flag and drops waiting input.
void ResetOutputStop();

// True while the output stop flag is set (a listing was cut short).
bool OutputStopped();

// Draws lines 1 to 18: turn line, planet table and command menu.
void ShowStatusScreen();

// Where line 1 is written: on the status screen, where counts of 0 read
// "Zero", an observer sees the turn only and the line ends; or as the
// result of a launch, with bare counts and the line left open.
enum class TurnLineForm { StatusScreen, LaunchResult };

// Line 1 of the screen at the cursor: "This is turn N." and, for a member,
// the empire's ships and fleets in deep space.
void WriteTurnLine(TurnLineForm form);

#endif  // AX_DOOR_GAME_SCREEN_H_
