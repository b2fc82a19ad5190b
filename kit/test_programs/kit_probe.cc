// Runs the kit's start-up as the door does and reports what it found on
// standard error: the caller's name, the minutes left and the line. With
// PROBE_KEY set it then greets the caller and waits for one key. With
// PROBE_FAST set the fatal-error screen waits only a moment. With
// PROBE_EXIT_MARK naming a file, the last exit procedure writes "exit" there.
// With PROBE_BYE set it says goodbye after the key without flushing: the
// line's exit procedure must send it. With PROBE_BUSY set it then works
// without ever waiting for a key: "output" writes lines without end,
// "compute" counts without end and writes nothing.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/session.h"

namespace {
void ShortWait() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

void MarkExit() {
  const char* mark = getenv("PROBE_EXIT_MARK");
  if (!mark) return;
  if (FILE* f = fopen(mark, "w")) {
    fputs("exit\n", f);
    fclose(f);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (getenv("PROBE_FAST")) SetFatalErrorWait(ShortWait);
  AddExitProc(MarkExit);
  InitMultitasker(argv[0]);
  InitOutput();
  KitStartUp(argc, argv);
  fprintf(stderr, "Name: %s\n", Kit.session.UserNameKnown ? Kit.session.UserName.c_str() : "(unknown)");
  fprintf(stderr, "Location: %s\n", Kit.session.UserLocationKnown ? Kit.session.UserLocation.c_str() : "(unknown)");
  fprintf(stderr, "Minutes left: %d\n", MinutesLeft());
  fprintf(stderr, "Local: %d\n", Kit.session.LocalMode ? 1 : 0);
  fprintf(stderr, "Comm:%s\n", Kit.line.CommInfo.c_str());
  fflush(stderr);
  if (getenv("PROBE_KEY")) {
    WriteText("Press a key", true);
    FlushOutput();
    char c = GetKey();
    fprintf(stderr, "Key: %d\n", static_cast<unsigned char>(c));
    fflush(stderr);
    if (getenv("PROBE_BYE")) WriteText("Goodbye", true);
  }
  if (const char* busy = getenv("PROBE_BUSY")) {
    fprintf(stderr, "Busy\n");
    fflush(stderr);
    if (std::string(busy) == "output") {
      for (unsigned long n = 0;; ++n) WriteText("working " + std::to_string(n), true);
    }
    volatile unsigned long count = 0;
    for (;;) count = count + 1;
  }
  Halt(0);
}
