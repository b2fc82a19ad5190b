// Instruction pages and the display-mode menu. A text page is a plain text
// file of line commands, one per line (empty lines are skipped):
//   column 1   "+" text and a line break, "-" text without one, "C" clear
//              the screen, "B" pause, "E" end-of-page pause, "W" window;
//              any other character makes the line a comment
//   column 2   "W" lines only: "F" selects the full window
//   column 3   background colour, one hex digit, or a space
//   column 4   colour-display text colour (hex digit)
//   column 6   monochrome text colour (hex digit); 4 and 6 act together
//   column 8-  the text of a "+" or "-" line
// While text is written the caller may press space to pause or ESC to stop.
#ifndef AX_DOOR_TEXT_PAGES_H_
#define AX_DOOR_TEXT_PAGES_H_

#include <cstdint>
#include <string>

// The two instruction pages, in the data directory.
extern const char kMainInstructions[];  // "AXMAIN.INS", main menu I
extern const char kGameInstructions[];  // "AXGAME.INS", in-game I

// Shows an instruction page by its bare name: the page when the file is in
// the data directory, else the missing-file notice.
void ShowInstructions(const std::string& name);

// Plays the text page at path (directory included); returns quietly when
// the file cannot be opened.
void ShowTextPage(const std::string& path);

// The notice for a missing instruction page; waits for a key.
void MissingFileNotice(const std::string& name);

// The value of one hex digit of a text page: "0"-"9" give 0-9, any other
// character c gives (code of c mod 16) + 9.
uint8_t HexDigit(char c);

// Asks for the display mode among the allowed keys (LocalMode adds C and M)
// and applies the choice to both sides; Q ends the program (exit code 0).
void DisplayModeMenu(const std::string& allowed);

// One line of the display-mode menu.
void DisplayModeOption(char key, const std::string& text);

#endif  // AX_DOOR_TEXT_PAGES_H_
