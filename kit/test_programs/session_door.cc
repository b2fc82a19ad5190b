// A small door for process tests of the session: the caller on the standard
// input and output ("remote", the sysop on the controlling terminal) or the
// sysop alone on the standard input and output ("local"). It reports every
// key it gets as "key <code> left <minutes>" and ends on q; r reads a line and
// reports it as "line [<text>]". A second argument "limit=<minutes>" gives the
// caller a time limit of that many minutes and a half.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/serial.h"
#include "kit/session.h"
#include "kit/signals.h"
#include "kit/ticks.h"

int main(int argc, char** argv) {
  InitMultitasker(argv[0]);
  InitOutput();
  Kit.session.LocalMode = argc > 1 && strcmp(argv[1], "local") == 0;
  Kit.session.LocalEcho = !Kit.session.LocalMode;
  Kit.session.UserName = "Tester";
  Kit.session.UserNameKnown = true;
  if (argc > 2 && strncmp(argv[2], "limit=", 6) == 0) {
    Kit.session.TimeLimited = true;
    // Half a minute more, so that the whole minutes left do not change
    // during a short test.
    SetTicksLeft(atoi(argv[2] + 6) * kTicksPerMinute + kTicksPerMinute / 2);
  }
  InstallSignalHandlers();
  if (OpenComm(StartUpLineParams()) != 0) return 2;
  KeyWaiting();  // the sysop's terminal goes raw before anything is typed
  WriteText("ready", true);
  for (;;) {
    char k = GetKey();
    WriteText("key " + std::to_string(static_cast<unsigned char>(k)) + " left " +
                  std::to_string(MinutesLeft()),
              true);
    if (k == 'q') break;
    if (k == 'r') {
      std::string s;
      ReadLine(s);
      WriteText("line [" + s + "]", true);
    }
  }
  Halt(0);
}
