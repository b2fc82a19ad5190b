// The caller's keys and answers as the door's screens read them: the key
// wait, one key out of a set, the status line kept fresh while a menu
// waits, and numbers typed as answers.
#ifndef AX_DOOR_KEY_INPUT_H_
#define AX_DOOR_KEY_INPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

// Waits for a key after dropping the keys typed ahead.
void WaitForKey();

// Writes "Press almost any key to continue. " and waits for a key.
void ContinuePrompt();

// The upper-case form of a key (letters only change).
char UpperKey(char key);

// Reads keys until the upper-case form of one is among keys; returns that
// form. Keys typed ahead count.
char ReadKeyAmong(std::string_view keys);

// Reads one key, first redrawing the sysop's status line when it is due
// (10 seconds after it was last drawn), as the menus do while they wait.
char GetKeyWithStatusLine();

// Converts a caller's answer to a signed 32-bit number by the kit's rule for
// typed numbers (ParseTypedNumber): leading spaces, one sign, decimal digits
// or "$" and hexadecimal digits. False for an empty answer, any other
// character, or a value outside the signed 32-bit range.
bool ConvertAnswer(const std::string& answer, int32_t& value);

#endif  // AX_DOOR_KEY_INPUT_H_
