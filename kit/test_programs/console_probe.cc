// Shows text on the sysop's screen as the kit would, for tests that run it
// on a pseudo-terminal. The first argument says what to do:
//   remote  - a caller's session with local echo: draws "HELLO" on the
//             console view and reports on fd 3 whether a sysop's keyboard
//             was found ("keyboard 1" or "keyboard 0")
//   halt    - local mode: raw mode, text on line 10 and in a window, then
//             Halt(0); reports on fd 3 whether raw mode was in effect
//   error   - as halt, but ends with a run-time error (2)
//   timeout - as halt, but ends as the idle time-out does
//   fatal   - as halt, but ends with a fatal start-up error (its PTCERR.LOG
//             in the working directory)
//   stream  - local mode, local ANSI: writes a coloured line to the standard
//             output and ends with Halt(0)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "kit/console.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/session.h"

namespace {
void Report(const std::string& s) {
  std::string line = s + "\n";
  ssize_t ignored = write(3, line.data(), line.size());
  (void)ignored;
}
}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  InitMultitasker(argv[0]);
  InitOutput();
  if (what == "remote") {
    Kit.session.LocalMode = false;
    Kit.session.LocalEcho = true;
    Report(std::string("keyboard ") + (ConsoleKeyboardFd() >= 0 ? "1" : "0"));
    GotoXY(1, 3);
    WriteLocal("HELLO");
    ConsoleFlush();
    Halt(0);
  }
  if (what == "stream") {
    Kit.output.LocalDisplay = DisplayMode::Ansi;
    SetColour(Colour::LightRed);
    WriteText("red", true);
    FlushOutput();
    Halt(0);
  }
  if (what == "fatal") SetFatalErrorWait([] {});
  ConsoleRawMode(true);
  struct termios t;
  bool raw = tcgetattr(0, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
  Report(std::string("raw ") + (raw ? "1" : "0"));
  ClearScreen();
  GotoXY(5, 10);
  SetColour(Colour::Yellow);
  WriteText("Line ten", false);
  SetWindow(1, 20, 80, 25);
  WriteText("bottom", true);
  FlushOutput();
  if (what == "error") RunTimeError(2);
  if (what == "timeout") TimeoutExit(false);
  if (what == "fatal") KitFatalError(2, "/Q");
  Halt(0);
}
