// Display modes and the colours of the PC text screen, by name.
//
// An attribute byte is the PC's: foreground in bits 0-3, background in bits
// 4-6 (the first eight colours only), blink in bit 7. SetColour and its
// kin take a Colour (the foreground on black) or an attribute byte made by
// Attribute or Blinking.
#ifndef AX_KIT_COLOURS_H_
#define AX_KIT_COLOURS_H_

#include <cstdint>

// How one side of the session is rendered (RemoteDisplay, LocalDisplay).
enum class DisplayMode : uint8_t {
  None = 0,    // text only, no codes: the caller's side while the sysop has direct video
  Ascii = 1,   // text, and a form feed to clear
  Ansi = 2,    // ANSI escape sequences
  Avatar = 3,  // AVATAR codes
  Direct = 4,  // the console view's direct screen (the sysop's side only)
};

// The 16 text colours in the PC palette's order.
enum class Colour : uint8_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGrey,
  DarkGrey,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White,
};

constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kForegroundAndBlink = 0x8F;  // bits 0-3 and 7
constexpr uint8_t kBackgroundBits = 0x70;      // bits 4-6

// The attribute of a foreground on a background (of which only the first
// eight colours exist: a light one counts as its dark one).
constexpr uint8_t Attribute(Colour foreground, Colour background = Colour::Black) {
  return static_cast<uint8_t>(static_cast<uint8_t>(foreground) |
                              ((static_cast<uint8_t>(background) & 7) << 4));
}

// The same, blinking.
constexpr uint8_t Blinking(Colour foreground, Colour background = Colour::Black) {
  return static_cast<uint8_t>(Attribute(foreground, background) | kBlinkBit);
}

// The PC screen's normal attribute: light grey on black.
constexpr uint8_t kNormalAttribute = Attribute(Colour::LightGrey);

static_assert(Attribute(Colour::White, Colour::Blue) == 0x1F);
static_assert(Blinking(Colour::Yellow) == 0x8E);

#endif  // AX_KIT_COLOURS_H_
