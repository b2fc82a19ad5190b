// The turn log viewer.
#include "door/log_viewer.h"

#include <cctype>
#include <string>

#include "door/in_game.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/shared_files.h"
#include "records/game_records.h"
#include "records/turn_log.h"

uint16_t FirstTurnToShow(char choice) {
  const uint16_t turn = InGameData.Turn;
  switch (choice) {
    case 'C':
      return 0;
    case 'L':
      return turn;
    case 'S':
      if (InGameMember) return static_cast<uint16_t>(InGameData.Empires[ViewerEmpire].LastPlayedTurn + 1);
      return InGameData.EndTurn > 5 ? InGameData.EndTurn : turn;
    default: {
      const int k = choice - '0';
      if (k > turn) return 1;
      return static_cast<uint16_t>(turn + 1 - k);
    }
  }
}

void ViewTurnLog() {
  ClearScreen();
  SetColourPair(6, 7);
  const std::string logName = GameFileName(InGameNumber, ".LOG");
  if (!FileExists(logName)) {
    WriteText("Daily Log file not found.", true);
    WriteText("", true);
    WriteText("Press almost any key to continue. ", false);
    WaitForKey();
    return;
  }

  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  GotoXY(1, 19);
  WriteText("Read L)ast turn, S)ince last played, or C)omplete log? [L,S,C,1..9,Q] ", false);
  FlushInput();
  char choice;
  for (;;) {
    choice = static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey())));
    if ((choice >= '1' && choice <= '9') || choice == 'C' || choice == 'L' || choice == 'Q' ||
        choice == 'S')
      break;
  }
  WriteText("", true);
  if (choice == 'Q') return;

  TextFile log;
  AssignText(log, logName);
  OpenTextShared(log, kModeReadDenyNone, 0);
  const uint16_t first = FirstTurnToShow(choice);

  uint16_t section = 0;
  uint8_t lines = 0;
  bool stop = false;
  bool paused = false;
  std::string line;
  while (ReadTextLine(log, line)) {
    if (line.size() > 255) line.resize(255);
    if (OutputAllowed()) {
      if (line.compare(0, 3, "---") == 0) {
        const std::string rest = line.substr(3);
        int32_t number;
        if (ConvertAnswer(rest, number)) {
          section = static_cast<uint16_t>(number);
          if (section >= first) {
            SetColourPair(6, 7);
            WriteText("Daily Log for turn ", false);
            SetColourPair(14, 15);
            WriteText(rest, true);
            ++lines;
          }
        } else {
          stop = true;
        }
      } else if (section >= first) {
        if (line.size() < 3) {
          // A line too short for its markup shows as an empty line.
          WriteText("", true);
          ++lines;
        } else {
          SetColourPair(LogColour(line[0]), LogColour(line[1]));
          const bool lineEnd = line[2] == '1';
          // The names in it reach the screens as names do: no control codes.
          WriteText(CleanName(line.substr(3)), lineEnd);
          if (lineEnd) ++lines;
        }
      }
      if (lines + 2 > Kit.session.ScreenLines) {
        SetColour(7);
        WriteText("--- Pause ([Q]uit) ---", false);
        FlushInput();
        paused = true;
        const char key = GetKey();
        if (key == 'Q' || key == 'q') stop = true;
        CursorToLineStart();
        ClearToEndOfLine();
        lines = 0;
      }
    }
    if (stop || OutputStopped()) break;
  }
  CloseText(log);

  if (stop) {
    FlushInput();
  } else if (OutputStopped()) {
    ResetOutputStop();
  } else {
    WriteText("", true);
    WriteText("End Report.  Press almost any key to continue ", false);
    WaitForKey();
  }
  if (paused || lines > 2) ShowStatusScreen();
}
