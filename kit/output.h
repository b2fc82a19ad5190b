// Output to the caller (remote half, through SendChar) and to the sysop's
// screen (local half): text, colours, cursor, windows and clearing, each
// side rendered in its own display mode (ASCII, ANSI, AVATAR, or the direct
// screen, which is the program's own 80 x 25 console view).
// Routing: the remote half runs when LocalMode is false; the local half when
// LocalMode or LocalEcho is true.
#ifndef AX_KIT_OUTPUT_H_
#define AX_KIT_OUTPUT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kit/colours.h"

// Sets both sides' attribute to its initial value and installs the exit
// procedure (whole-screen window, status line cleared, normal attribute).
void InitOutput();

// The AVATAR window of the status line on line 25 of the sysop's side
// (SetLocalDisplay opens it, ShowStatusLine draws in it).
constexpr uint8_t kStatusLineWindow = 255;

void WriteText(const std::string& s, bool newline);
void SendRemote(const std::string& s);
void WriteLocal(const std::string& s);

// The ANSI sequence that sets the foreground and blink of a PC attribute
// (its bits 0-3 and 7) on the default background, as the ANSI mode sends it.
const std::string& AnsiColourBytes(uint8_t attribute);

// Attributes are PC attribute bytes (see kit/colours.h); a Colour alone is
// that foreground on black. SetColourPair takes the colour for a side with
// colour on (RemoteColour, LocalColour) and the monochrome one otherwise.
void SetColour(uint8_t attribute);
void SetColourPair(uint8_t colour, uint8_t mono);
void SetBackground(uint8_t colour);  // bits 0-2
inline void SetColour(Colour foreground) { SetColour(Attribute(foreground)); }
inline void SetColourPair(Colour colour, Colour mono) {
  SetColourPair(Attribute(colour), Attribute(mono));
}
inline void SetBackground(Colour colour) { SetBackground(static_cast<uint8_t>(colour)); }
void SetRemoteAttribute(uint8_t attribute);
void SetLocalAttribute(uint8_t attribute);
uint16_t GetAttributes();  // low byte remote, high byte local
void SetAttributes(uint16_t both);

// A piece of a screen drawn in one go with others (WritePieces): the cursor
// put at x, y first (x 0: where the last piece ended), the attribute pair
// set as SetColourPair sets it (unless recolour is false: the attribute
// kept), then the text, and a line end when newline.
struct TextPiece {
  uint8_t x = 0, y = 0;
  bool recolour = true;
  uint8_t colour = 0, mono = 0;
  std::string_view text;
  bool newline = false;
};

// Draws the pieces as GotoXY, SetColourPair and WriteText called one after
// the other would, byte for byte on each side, each side's in one pass: the
// caller's bytes go onto the line's buffer in one piece.
void WritePieces(std::span<const TextPiece> pieces);

void GotoXY(uint8_t x, uint8_t y);
void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void ClearScreen();
void ClearToEndOfLine();
void CursorToLineStart();
void SaveCursor();
void RestoreCursor();
void SetLocalDisplay(DisplayMode mode);

std::string IntToStr(int32_t value, uint8_t width);
std::string RealToStr(double value, uint8_t width, uint8_t decimals);
std::string PadLeft(const std::string& s, uint8_t width);
std::string CharToStr(char c);

// Sends everything buffered for the caller (before any wait for input, when
// the buffer fills, and at the end of the program), and draws the sysop's
// screen.
void FlushOutput();

// What a look for a waiting key sends: the caller's output once its oldest
// byte has waited a tick, the sysop's screen once its drawing is stale.
void FlushStaleOutput();

// Nesting depth of SaveCursor on the local AVATAR side (the status line
// returns to this window).
uint8_t LocalAvatarDepth();

// The window record both byte-stream sides work in.
void GetWindowRecord(uint8_t& left, uint8_t& top, uint8_t& right, uint8_t& bottom);

// Tests: what the output has set on the screens (OutputScreens) back to its
// start: both attributes light grey on black, the window record the whole
// 80 x 24 screen, both AVATAR depths 0; the display modes and colour
// choices stay.
void ResetOutputForTest();

#endif  // AX_KIT_OUTPUT_H_
