// The caller's session: key input with the idle bell and time-out, carrier
// watch, the caller's time, the sysop's status line (line 25) and keys.
#ifndef AX_KIT_SESSION_H_
#define AX_KIT_SESSION_H_

#include <cstdint>
#include <string>

// Scan codes of the sysop's function keys.
enum : uint8_t { kKeyF2 = 0x3C, kKeyF7 = 0x41, kKeyF8 = 0x42, kKeyF9 = 0x43, kKeyF10 = 0x44 };

char GetKey();
bool KeyWaiting();
void FlushInput();
void ReadLine(std::string& s);
bool LocalKeyPressed();
void SysopKey(uint8_t scanCode);
void ShowStatusLine();
[[noreturn]] void TimeoutExit(bool bell);
int16_t MinutesLeft();

#endif  // AX_KIT_SESSION_H_
