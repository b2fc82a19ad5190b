// The caller's session: key input with the idle bell and time-out, carrier
// watch, the caller's time, the sysop's status line (line 25) and keys.
//
// Keys come from the caller's line and from the sysop's keyboard (the
// console's keyboard descriptor, read raw). The sysop's function keys arrive
// as terminal sequences (F2 ESC O Q or ESC [12~, F7-F10 ESC [18~ to
// ESC [21~, and the other common forms) and are taken as extended keys that
// go to SysopKey; a lone ESC is the ESC key once kLoneEscapeMs has passed
// without the rest of a sequence. Enter arrives as CR, CR LF, CR NUL or LF:
// each is one CR for the program (the LF or NUL after a CR is dropped, a lone
// LF becomes CR). The end of the sysop's keyboard (end of file, a hang-up)
// ends the program through the exit chain with exit code 0 when the program
// waits for a key.
#ifndef AX_KIT_SESSION_H_
#define AX_KIT_SESSION_H_

#include <cstdint>
#include <string>

#include "kit/kit_state.h"

// Scan codes of the sysop's function keys.
enum : uint8_t { kKeyF2 = 0x3C, kKeyF7 = 0x41, kKeyF8 = 0x42, kKeyF9 = 0x43, kKeyF10 = 0x44 };

// Milliseconds a lone ESC from the sysop's keyboard waits for the rest of a
// function-key sequence before it counts as the ESC key.
constexpr int kLoneEscapeMs = 100;

// The session's routines the parts below it reach through Kit.hooks: the
// status line (drawn when the output clears the caller's screen), the
// time-out (a stalled or dead line, a hang-up signal) and the sysop's
// termination (SIGTERM, as F10). kit/kit.cc puts them in the state.
KitHooks SessionHooks();

// Waits for a key from the caller or the sysop (the caller's first), with the
// bell after one idle minute and the time-out after two (not in local mode).
char GetKey();

// A key is waiting from either side (sends pending output first).
bool KeyWaiting();

// Drops the keys waiting on both sides.
void FlushInput();

// Reads one line of at most 255 characters, with echo and backspace.
void ReadLine(std::string& s);

// An ordinary key is waiting on the sysop's keyboard; function keys waiting
// before it are taken and acted on (SysopKey).
bool LocalKeyPressed();

// Acts on one of the sysop's function keys; other scan codes are ignored.
void SysopKey(uint8_t scanCode);

// Draws the status line on line 25 of the local screen and sets StatusTick.
void ShowStatusLine();

// The status line's 79 characters as ShowStatusLine builds them now.
std::string StatusLineText();

// Ends the program after an idle time-out or carrier loss, with exit code 0.
[[noreturn]] void TimeoutExit(bool bell);

// The caller's whole minutes left, -1 when no time is left.
int16_t MinutesLeft();

// Tests: reads the sysop's keys from fd instead of the console's keyboard
// (-1: no keyboard); kUseConsoleKeyboard returns to the console's. Forgets
// keys read and not yet taken.
void SetLocalKeyboard(int fd);

#endif  // AX_KIT_SESSION_H_
