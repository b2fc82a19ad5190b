// In-game play: the status screen and the command loop of one game (the
// visit's state is in Door, door_state.h).
#ifndef AX_DOOR_IN_GAME_H_
#define AX_DOOR_IN_GAME_H_

#include <cstdint>
#include <string>

#include "records/game_records.h"

// Enters game n (1 to 8) from the main menu, as a member when the caller's
// record names the game, else as an observer; returns to the main menu.
void PlayGame(int game);

// Enters game n as a member (acting for the caller's empire) or as an
// observer (empire 0, nothing saved); returns when the caller quits the game
// or the caller's time is up.
void EnterGame(int game, bool member);

// The end of a member's visit: LastPlayedTurn := the turn shown, and the game
// data written whole (keeping what others changed in the file meanwhile).
void StoreLastPlayedTurn();

// Re-reads the game data file before a write: when another node or the
// daily event changed it since this visit last read or wrote it, the
// visit's copy is replaced by the file's and true is returned.
bool RefreshGameData();

// Writes the visit's copy of the game data whole: alone, or as part of
// commit c, which it then makes (the other files of the change staged in c
// beforehand).
void StoreGameData();
void StoreGameData(Commit& c);

// The colour flag in use: LocalColour in local mode, else RemoteColour.
bool ColourInUse();
void ToggleColourInUse();

// Draws lines 1 to 18: turn line, planet table and command menu.
void ShowStatusScreen();

// Clears the command area, gives the time warnings and writes the prompt;
// sets SessionOver when the caller's time is used up.
void ShowPrompt();

// Reads one command key and carries the command out.
void DoCommand();

// Sets the colour of empire index e (10 to 19: the blinking forms of 0 to 9).
void EmpireColour(int e);

// Writes a menu entry "[K]rest": the key letter bright when available.
void MenuItem(const std::string& text, uint8_t colour, uint8_t mono, bool available);

// False once the caller pressed space during a listing: reads every waiting
// key and sets the output stop flag when the last one is a space.
bool OutputAllowed();

// Clears the output stop flag and drops waiting input.
void ResetOutputStop();

// True while the output stop flag is set (a listing was cut short).
bool OutputStopped();

// Waits for a key after dropping the keys typed ahead.
void WaitForKey();

// Converts a caller's answer to a signed 32-bit number: leading spaces, one
// sign, decimal digits or "$" and hexadecimal digits. False for an empty
// answer, any other character, or a value outside the signed 32-bit range.
bool ConvertAnswer(const std::string& answer, int32_t& value);

#endif  // AX_DOOR_IN_GAME_H_
