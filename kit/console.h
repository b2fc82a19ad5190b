// The sysop's side of the door: the local terminal and the console view.
//
// The console view is the program's own 80 x 25 text screen (the direct
// screen, local display mode Direct): cells of a character and an attribute,
// a window, a cursor, a text attribute. Local AVATAR output (mode Avatar) is
// interpreted into the same view. The view is drawn on the sysop's terminal
// as ANSI escape sequences for what changed since the last drawing, one
// write per drawing. When the local output goes to something that is not a
// terminal (a file or a pipe), the view's text is written instead as plain
// lines, with no escape sequences.
//
// The sysop's terminal: in local mode (no caller) it is the standard input
// and output. With the caller on the standard input and output it is the
// controlling terminal /dev/tty, but only when that is a different device
// from the caller's stream. With the caller on a serial device or a socket
// it is the standard output when that is a terminal (the keyboard the
// standard input, when a terminal too). Else there is none, and the view's
// drawing routines do nothing (no one could see the view).
// The byte-stream modes ASCII and ANSI (any mode but Avatar and Direct)
// write the local output as it is to the same place.
//
// The view owns the sysop's terminal while the program runs: the first
// drawing clears the terminal (so the view's blank lines are blank there
// too), and the output part's exit procedure leaves it with the cursor on
// line 25, the colours reset and raw mode off, on every way out. A sink set
// by ConsoleUseSink is drawn on as it is, without the clearing.
//
// Coordinates: columns 1-80, lines 1-25 of the whole screen unless a routine
// says "in the window" (1-based, relative to the window's top left corner).
#ifndef AX_KIT_CONSOLE_H_
#define AX_KIT_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/kit_state.h"

// ---- The sysop's keyboard (for the session's key input) -----------------

// File descriptor of the sysop's keyboard, -1 when there is none. In local
// mode it is the standard input (a terminal, a pipe or a file); with a
// caller it is /dev/tty when that is the sysop's own terminal. The same
// descriptor is used for the drawing when it is a terminal.
int ConsoleKeyboardFd();

// True when the keyboard is a terminal (so raw mode applies).
bool ConsoleKeyboardIsTerminal();

// Puts the sysop's terminal in raw mode (on) or back in the mode it had
// (off). Raw mode: no line editing, no echo, no CR to LF translation on
// input, no flow control; one byte at a time. Signal keys stay active and
// output processing is kept. Does nothing when the keyboard is not a
// terminal. The output part's exit procedure (and, as a last resort, the
// process's normal exit) turns raw mode off again.
void ConsoleRawMode(bool on);

// ---- Local output -------------------------------------------------------

// Appends bytes to the local byte stream (display modes other than Avatar
// and Direct); they are written as they are when the local output is
// flushed.
void ConsoleWriteStream(const std::string& bytes);

// Writes everything pending for the sysop: the drawing of the view (when
// LocalDisplay is Avatar or Direct; the first one on the sysop's terminal
// clears it first) or the byte stream. A failed write ends the program with
// the run-time I/O error of the failure.
void ConsoleFlush();

// Flushes when local output has been waiting for a while (about 0.1 s), so
// that a program that never waits for input still shows its progress.
void ConsoleFlushIfStale();

// Draws what is pending, resets the terminal's colours and leaves raw mode;
// a failed write is dropped. The output part's exit procedure.
void ConsoleFinish();

// True when the local output goes to a terminal.
bool ConsoleIsTerminal();

// True when what is written for the sysop is kept: the local output goes
// somewhere, or the view is kept in memory on request. When false, writing
// text, clearing and drawing do nothing (the direct screen's cursor and
// colour are still set).
bool ConsoleOutputSeen();

// Makes fd the place of the local output (tests and special callers):
// terminal says whether it is drawn with escape sequences (true) or written
// as plain lines (false); with fd -1 the view is kept up in memory only.
// Pending output is dropped and the view counts as not drawn.
void ConsoleUseSink(int fd, bool terminal);

// Returns to choosing the place of the local output by the rule above.
void ConsoleUseDefaultSink();

// The character a byte of code page 437 (the PC's, in which callers' names
// and the game's texts are written) stands for, in UTF-8; a space for 0.
const char* Cp437Character(uint8_t byte);

// ---- The view: the direct screen ----------------------------------------

// The window the direct screen works in (whole-screen coordinates). An
// invalid window (outside the screen or inverted) is ignored. The cursor
// goes to the window's top left corner.
void ConsoleSetWindow(int left, int top, int right, int bottom);
void ConsoleGetWindow(int& left, int& top, int& right, int& bottom);

// Cursor in the window; a position outside the window is ignored.
void ConsoleGotoXY(int x, int y);
int ConsoleWhereX();  // in the window
int ConsoleWhereY();

// Text attribute of the direct screen: foreground and blink (bits 0-3, 7)
// and background (bits 4-6).
void ConsoleSetTextColour(uint8_t foregroundAndBlink);
void ConsoleSetBackground(uint8_t colour);
uint8_t ConsoleTextAttr();
void ConsoleSetTextAttr(uint8_t attr);

// Clears the window (cursor to its top left) or the rest of the cursor's
// line in the window, in the text attribute.
void ConsoleClearWindow();
void ConsoleClearToEndOfLine();

// Writes text at the cursor in the text attribute: CR to the window's left
// column, LF one line down, BS one column left, BEL rings the terminal's
// bell; every other byte is shown. Text wraps at the window's right edge
// and the window scrolls up at its bottom.
void ConsoleWrite(const std::string& s);

// The cursor remembered by SaveCursor and by the status line.
void ConsoleSaveCursor();
void ConsoleRestoreCursor();

// Interprets AVATAR output into the view (local display mode Avatar),
// including the extended window codes: open window (0x16 0x16 n attr top
// left bottom right) and select window (0x16 0x17 n); see
// kit/avatar_codes.h. A sequence may be split across calls.
void ConsoleAvatar(const std::string& bytes);

// Resets the AVATAR windows to the single whole-screen window 0.
void ConsoleResetAvatar();

// Puts back the whole-screen window, clears line 25, puts the cursor at its
// start and the normal attribute (light grey on black): the state the
// program leaves the screen in.
void ConsoleRestoreScreen();

// ---- Reading the view (tests, and the renderer) -------------------------

ConsoleCell ConsoleCellAt(int column, int line);
std::string ConsoleLineText(int line);  // the 80 characters of a line
int ConsoleCursorColumn();              // whole screen
int ConsoleCursorLine();

// ANSI escape sequences that bring a terminal showing the last drawing up to
// the view as it is now; the view then counts as drawn. Lines never drawn
// and never written are left alone (on the sysop's own terminal there are
// none: ConsoleFlush clears it before its first drawing).
std::string ConsoleRenderDifference();

// Forgets what the terminal shows, so that the next drawing draws every
// line again (after the terminal was written to by other means).
void ConsoleInvalidate();

// Number of write calls made for the local output (coalescing).
size_t ConsoleWriteCount();

// Puts the view and its drawing (ViewDrawing) back to their start; the
// sink, the keyboard and its raw mode stay as chosen (tests).
void ConsoleResetForTest();

#endif  // AX_KIT_CONSOLE_H_
