// The AVATAR codes the kit sends (kit/output) and interprets into the
// console view (kit/console). A few bytes act alone; the others follow
// kLead. The arguments of each code follow it, one byte each.
#ifndef AX_KIT_AVATAR_CODES_H_
#define AX_KIT_AVATAR_CODES_H_

#include <cstdint>

namespace avatar {

// Bytes that act alone.
constexpr uint8_t kClearWindow = 0x0C;  // clear the window, cursor to its top left
constexpr uint8_t kLead = 0x16;         // a code follows
constexpr uint8_t kRepeatChar = 0x19;   // character, count

// Codes after kLead.
constexpr uint8_t kSetAttribute = 0x01;      // attribute (its blink bit is not taken)
constexpr uint8_t kBlinkOn = 0x02;
constexpr uint8_t kCursorUp = 0x03;
constexpr uint8_t kCursorDown = 0x04;
constexpr uint8_t kCursorLeft = 0x05;
constexpr uint8_t kCursorRight = 0x06;
constexpr uint8_t kClearToEndOfLine = 0x07;
constexpr uint8_t kGoto = 0x08;              // line, column in the window
constexpr uint8_t kClearArea = 0x0C;         // attribute, lines, columns from the cursor
constexpr uint8_t kOpenWindow = 0x16;        // window, attribute, top, left, bottom, right
constexpr uint8_t kSelectWindow = 0x17;      // window
constexpr uint8_t kRepeatPattern = 0x19;     // length, pattern, count
constexpr uint8_t kExtendedLevel = 0x3D;     // 0x52: the level with the window codes

}  // namespace avatar

#endif  // AX_KIT_AVATAR_CODES_H_
