// The turn log viewer.
#include "door/log_viewer.h"

#include <string>
#include <string_view>

#include "door/door_state.h"
#include "door/game_screen.h"
#include "door/key_input.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/shared_files.h"
#include "records/game_records.h"
#include "records/turn_log.h"

uint16_t FirstTurnToShow(char choice) {
  const uint16_t turn = Door.InGameData.Turn;
  switch (choice) {
    case 'C':
      return 0;
    case 'L':
      return turn;
    case 'S':
      if (Door.InGameMember) return static_cast<uint16_t>(Door.InGameData.Empires[Door.ViewerEmpire].LastPlayedTurn + 1);
      return Door.InGameData.EndTurn > 5 ? Door.InGameData.EndTurn : turn;
    default: {
      const int k = choice - '0';
      if (k > turn) return 1;
      return static_cast<uint16_t>(turn + 1 - k);
    }
  }
}

namespace {

// The turn log's listing in progress.
struct Listing {
  uint16_t First = 0;    // the first turn shown
  uint16_t Section = 0;  // the turn of the section being read
  uint8_t Lines = 0;     // screen lines written since the last pause
  bool Stop = false;     // a damaged header, or Q at a pause, ends it
  bool Paused = false;   // the listing has paused at least once
};

void ShowNoLog() {
  WriteText("Daily Log file not found.", true);
  WriteText("", true);
  ContinuePrompt();
}

// Asks which turns to show; the upper-case choice (Q to show none).
char AskWhichTurns() {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  GotoXY(1, 19);
  WriteText("Read L)ast turn, S)ince last played, or C)omplete log? [L,S,C,1..9,Q] ", false);
  FlushInput();
  const char choice = ReadKeyAmong("123456789CLQS");
  WriteText("", true);
  return choice;
}

// A section header: its title when its turn is shown; a header whose
// number cannot be read ends the listing.
void ShowSectionHeader(const std::string& line, Listing& l) {
  long turn;
  if (!SectionTurn(line, turn)) {
    l.Stop = true;
    return;
  }
  l.Section = static_cast<uint16_t>(turn);
  if (l.Section < l.First) return;
  SetColourPair(Colour::Brown, Colour::LightGrey);
  WriteText("Daily Log for turn ", false);
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText(std::string(SectionNumber(line)), true);
  ++l.Lines;
}

// A markup line of a section shown, in its colours.
void ShowMarkupLine(const std::string& line, Listing& l) {
  LogMarkup m;
  std::string_view text;
  if (!ReadMarkupLine(line, m, text)) {
    // A line too short for its markup shows as an empty line.
    WriteText("", true);
    ++l.Lines;
    return;
  }
  SetColourPair(LogColour(m.Colour), LogColour(m.Mono));
  // The names in it reach the screens as names do: no control codes.
  WriteText(CleanName(std::string(text)), m.LineEnd);
  if (m.LineEnd) ++l.Lines;
}

// Once the screen is full: waits for a key (Q ends the listing).
void PauseWhenFull(Listing& l) {
  if (l.Lines + 2 <= Kit.session.ScreenLines) return;
  SetColour(Colour::LightGrey);
  WriteText("--- Pause ([Q]uit) ---", false);
  FlushInput();
  l.Paused = true;
  const char key = GetKey();
  if (key == 'Q' || key == 'q') l.Stop = true;
  CursorToLineStart();
  ClearToEndOfLine();
  l.Lines = 0;
}

// Lists the log from the section of turn l.First on, until its end, a
// stop, or the caller's space.
void ListLog(const std::string& logName, Listing& l) {
  TextFile log;
  AssignText(log, logName);
  OpenTextShared(log, kModeReadDenyNone, 0);
  std::string line;
  while (ReadTextLine(log, line)) {
    if (line.size() > 255) line.resize(255);
    if (OutputAllowed()) {
      if (IsSectionHeader(line)) {
        ShowSectionHeader(line, l);
      } else if (l.Section >= l.First) {
        ShowMarkupLine(line, l);
      }
      PauseWhenFull(l);
    }
    if (l.Stop || OutputStopped()) break;
  }
  CloseText(log);
}

void EndListing(const Listing& l) {
  if (l.Stop) {
    FlushInput();
  } else if (OutputStopped()) {
    ResetOutputStop();
  } else {
    WriteText("", true);
    WriteText("End Report.  Press almost any key to continue ", false);
    WaitForKey();
  }
  if (l.Paused || l.Lines > 2) ShowStatusScreen();
}

}  // namespace

void ViewTurnLog() {
  ClearScreen();
  SetColourPair(Colour::Brown, Colour::LightGrey);
  const std::string logName = GameFileName(Door.InGameNumber, ".LOG");
  if (!FileExists(logName)) {
    ShowNoLog();
    return;
  }
  const char choice = AskWhichTurns();
  if (choice == 'Q') return;
  Listing l;
  l.First = FirstTurnToShow(choice);
  ListLog(logName, l);
  EndListing(l);
}
