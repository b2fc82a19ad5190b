// The operations of one display mode: what each output operation becomes
// in the mode, and what the session and the console ask of the sysop's side
// in it (writing, clearing the whole screen, the status line, whether the
// console view is drawn). Each mode (none, ASCII, ANSI, AVATAR, the direct
// screen) has one const table of them in kit/output.cc, written with
// designated initialisers; an entry a table leaves out is nothing. Each side
// keeps the table of its mode: Kit.output.RemoteDisplay and LocalDisplay
// are choices (kit/ops_choice.h) that pick it when the mode is set, and
// every operation goes through it.
//
// Adding a display mode: its value in DisplayMode (kit/colours.h), its
// table and entries in kit/output.cc and its place in the list of tables
// there; then whatever offers it (a drop file's emulation in
// kit/drop_files.cc, the door's menu of modes).
#ifndef AX_KIT_DISPLAY_OPS_H_
#define AX_KIT_DISPLAY_OPS_H_

#include <cstdint>
#include <string>

#include "kit/colours.h"
#include "kit/ops_choice.h"

struct DisplayOps;

// The side an operation is rendered for: the caller's (sent on the line)
// or the sysop's (the local output), with its table and bookkeeping.
struct DisplaySide {
  bool remote;             // the caller's side
  const DisplayOps& ops;   // the side's display mode
  uint8_t& attr;           // the attribute last set on the side
  uint8_t& depth;          // the side's AVATAR SaveCursor depth
};

// The side's attribute takes a new foreground and blink; its background
// stays.
inline void KeepForeground(DisplaySide& side, uint8_t foregroundAndBlink) {
  side.attr = static_cast<uint8_t>((side.attr & kBackgroundBits) | foregroundAndBlink);
}

struct DisplayOps {
  // The mode the table is for.
  DisplayMode Mode = DisplayMode::None;
  // The mode as the status line names the caller's.
  const char* Name = "Unknown";
  // The mode exists on the sysop's side only: the caller's side in it is
  // the table of none.
  bool SysopOnly = false;

  // What each output operation becomes. A byte-stream mode returns the
  // bytes to send to the side; the direct screen draws into the console
  // view and returns nothing.

  // Foreground and blink of attribute, called when they change; records
  // the side's new attribute.
  std::string (*Foreground)(DisplaySide& side, uint8_t attribute) = [](DisplaySide& side, uint8_t attribute) {
    KeepForeground(side, attribute & kForegroundAndBlink);
    return std::string();
  };
  // Background colour (0-7), on every SetBackground: a byte-stream mode
  // sends only a change.
  std::string (*Background)(const DisplaySide& side, uint8_t colour) = [](const DisplaySide&, uint8_t) {
    return std::string();
  };
  std::string (*Window)(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) =
      [](uint8_t, uint8_t, uint8_t, uint8_t) { return std::string(); };
  std::string (*GotoXY)(uint8_t x, uint8_t y) = [](uint8_t, uint8_t) { return std::string(); };
  std::string (*ClearScreen)(const DisplaySide& side) = [](const DisplaySide&) { return std::string(); };
  std::string (*ClearToEndOfLine)() = [] { return std::string(); };
  std::string (*CursorToLineStart)() = [] { return std::string(); };
  std::string (*SaveCursor)(DisplaySide& side) = [](DisplaySide&) { return std::string(); };
  std::string (*RestoreCursor)(DisplaySide& side) = [](DisplaySide&) { return std::string(); };

  // The sysop's side.

  // Where its text and codes go (WriteLocal): the console's byte stream,
  // the AVATAR interpreter of the view, or the direct screen. Every table
  // has one.
  void (*Write)(const std::string& bytes) = nullptr;
  // The sysop's output is the console view (drawn as it changes), not a
  // byte stream written as it is.
  bool View = false;
  // The mode becomes the sysop's (SetLocalDisplay).
  void (*Start)() = [] {};
  // The whole screen cleared, whatever the window (the time-out's notice).
  // Every table has one.
  void (*ClearWhole)() = nullptr;
  // The status line is drawn in its own colour (yellow), the attribute put
  // back after.
  bool StatusHighlight = false;
  // Draws the status line's text on line 25 and returns to where the
  // output was.
  void (*StatusLine)(const std::string& text) = [](const std::string&) {};
  // After ClearScreen: the cleared window reached the status line, which
  // is drawn again.
  bool (*ClearReachedStatusLine)() = [] { return false; };
};

// The table of a mode on the caller's side and on the sysop's
// (kit/output.cc); the table of none for a number that is no mode.
const DisplayOps& CallerDisplayOps(DisplayMode mode);
const DisplayOps& SysopDisplayOps(DisplayMode mode);

// Each side's display mode with its table (Kit.output).
using CallerDisplay = OpsChoice<DisplayMode, DisplayOps, CallerDisplayOps>;
using SysopDisplay = OpsChoice<DisplayMode, DisplayOps, SysopDisplayOps>;

#endif  // AX_KIT_DISPLAY_OPS_H_
