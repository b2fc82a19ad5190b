// Instruction pages (text pages of line commands) and the display-mode menu.
#include "door/text_pages.h"

#include "door/key_input.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/session.h"
#include "kit/shared_files.h"
#include "records/game_records.h"

const char kMainInstructions[] = "AXMAIN.INS";
const char kGameInstructions[] = "AXGAME.INS";

namespace {

constexpr char kEsc = 27;

// Writes the text of a "+" or "-" line one character at a time; between
// characters a waiting key is read: ESC stops the page, space pauses until
// the next key (ESC then stops too), anything else is dropped. Returns true
// when the page is to stop.
bool WritePaced(const std::string& text) {
  bool stop = false;
  for (char c : text) {
    WriteText(std::string(1, c), false);
    while (!stop && KeyWaiting()) {
      char k = GetKey();
      if (k == kEsc) {
        stop = true;
      } else if (k == ' ') {
        FlushInput();
        // GetKey gives up the time slice while it waits and still watches
        // the caller's idle time and the carrier.
        if (GetKey() == kEsc) stop = true;
        FlushInput();
      } else {
        FlushInput();
      }
    }
    if (stop) break;
  }
  return stop;
}

// The text is held in the entry itself, so that the table is constant data.
struct ModeOption {
  char key;
  char text[24];
};

constexpr ModeOption kModeOptions[] = {
    {'Q', "None - Exit game now"},   {'1', "ANSI Color"},
    {'2', "ANSI Monochrome"},        {'3', "AVATAR/1 Color"},
    {'4', "AVATAR/1 Monochrome"},    {'C', "Direct Video Color"},
    {'M', "Direct Video Monochrome"},
};

// The effect of a display-mode choice on both sides of the session.
void ApplyDisplayMode(char key) {
  switch (key) {
    case 'Q':
      Halt(0);
    case '1':
    case '2':
    case '3':
    case '4': {
      bool colour = key == '1' || key == '3';
      DisplayMode mode = (key == '1' || key == '2') ? DisplayMode::Ansi : DisplayMode::Avatar;
      Kit.output.LocalColour = colour;
      if (Kit.session.LocalMode) {
        SetLocalDisplay(mode);
      } else {
        Kit.output.RemoteColour = colour;
        Kit.output.RemoteDisplay = mode;
      }
      break;
    }
    case 'C':
    case 'M':
      Kit.output.RemoteDisplay = DisplayMode::None;
      SetLocalDisplay(DisplayMode::Direct);
      Kit.output.LocalColour = key == 'C';
      break;
    default:
      break;
  }
}

}  // namespace

uint8_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  return static_cast<uint8_t>(static_cast<unsigned char>(c) % 16 + 9);
}

void MissingFileNotice(const std::string& name) {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  ClearScreen();
  SetColourPair(Colour::Cyan, Colour::LightGrey);
  SetBackground(Colour::Black);
  WriteText("Unable to find the file : ", false);
  SetColour(Colour::White);
  WriteText(name, true);
  SetColourPair(Colour::Cyan, Colour::LightGrey);
  WriteText("Please notify SysOp.  Press almost any key to continue.", false);
  WaitForKey();
}

void ShowInstructions(const std::string& name) {
  std::string path = DataDirectory() + name;
  if (!FileExists(path)) {
    MissingFileNotice(name);
  } else {
    ShowTextPage(path);
  }
}

// True when the page at path opens as bytes, sharing everything (the first
// of the two opens a page must pass).
static bool PageOpensAsBytes(const std::string& path) {
  SharedFile probe;
  AssignFile(probe, path);
  if (OpenShared(probe, 1, kModeReadDenyNone, 0) != 0) return false;
  CloseFile(probe);
  return true;
}

// Columns 3 to 6 of a text line: its background and its pair of text
// colours, each where given.
static void SetLineColours(const std::string& line) {
  if (line.size() >= 3 && line[2] != ' ') SetBackground(HexDigit(line[2]));
  if (line.size() >= 6 && line[3] != ' ' && line[5] != ' ') {
    SetColourPair(HexDigit(line[3]), HexDigit(line[5]));
  }
}

// Carries out one line of a page (its line end taken off, not empty);
// returns true when the page is to stop.
static bool PlayPageLine(const std::string& line) {
  const char command = UpperKey(line[0]);
  if (command == 'W') {
    if (line.size() >= 2 && UpperKey(line[1]) == 'F') SetWindow(1, 1, 80, Kit.session.ScreenLines);
    return false;
  }
  if (command != '+' && command != '-' && command != 'C' && command != 'B' && command != 'E') {
    return false;  // a comment
  }
  SetLineColours(line);
  bool stop = false;
  switch (command) {
    case 'C':
      ClearScreen();
      break;
    case 'B':
      WriteText("Press almost any key to continue.", false);
      FlushInput();
      if (GetKey() == kEsc) stop = true;
      CursorToLineStart();
      ClearToEndOfLine();
      break;
    case 'E':
      WriteText("", true);
      WriteText("Press almost any key to continue game.", false);
      WaitForKey();
      break;
    default:  // "+" and "-"
      if (line.size() > 7) stop = WritePaced(line.substr(7));
      if (command == '+' && !stop) WriteText("", true);
      break;
  }
  return stop;
}

void ShowTextPage(const std::string& path) {
  // The page is shown only when it opens both as bytes, sharing everything,
  // and as text, denying writes.
  if (!PageOpensAsBytes(path)) return;
  TextFile page;
  AssignText(page, path);
  if (OpenTextShared(page, kModeReadDenyWrite, 0) != 0) return;
  bool stop = false;
  std::string line;
  while (!stop && ReadTextLine(page, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() > 255) line.resize(255);
    if (!line.empty()) stop = PlayPageLine(line);
  }
  CloseText(page);
}

void DisplayModeOption(char key, const std::string& text) {
  WriteText(std::string("       \"") + key + "\" " + text, true);
}

void DisplayModeMenu(const std::string& allowed) {
  std::string keys = allowed;
  if (Kit.session.LocalMode) keys += "CM";
  WriteText("", true);
  WriteText("Before we get started, please pick a display mode: ", true);
  WriteText("", true);
  for (const ModeOption& option : kModeOptions) {
    if (keys.find(option.key) != std::string::npos) DisplayModeOption(option.key, option.text);
  }
  WriteText("", true);
  ApplyDisplayMode(ReadKeyAmong(keys));
  WriteText("", true);
  SetColourPair(Colour::LightGreen, Colour::White);
  WriteText("Thank you.  Please enjoy the game.", true);
}
