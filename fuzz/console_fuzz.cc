// Fuzzes the console view's interpreters: the input is a series of pieces,
// each a mode byte and a length byte followed by that many bytes, fed to the
// AVATAR interpreter, to the direct screen's writer (text, window, cursor,
// colours) or to the renderer. The cursor must stay on the screen, and a
// piece must take bounded work however its repeats nest (the run's time-out
// catches one that does not).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/console.h"
#include "kit/kit_state.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ConsoleUseSink(-1, false);  // the view in memory only
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConsoleResetForTest();
  ConsoleUseSink(-1, false);
  size_t i = 0;
  while (i + 2 <= size) {
    const uint8_t mode = data[i];
    size_t n = data[i + 1];
    i += 2;
    if (n > size - i) n = size - i;
    const std::string piece(reinterpret_cast<const char*>(data + i), n);
    i += n;
    const uint8_t a = n > 0 ? data[i - n] : 0, b = n > 1 ? data[i - n + 1] : 0;
    const uint8_t c = n > 2 ? data[i - n + 2] : 0, d = n > 3 ? data[i - n + 3] : 0;
    switch (mode % 8) {
      case 0: ConsoleAvatar(piece); break;
      case 1: ConsoleWrite(piece); break;
      case 2: ConsoleSetWindow(a % 90, b % 30, c % 90, d % 30); break;
      case 3: ConsoleGotoXY(a % 90, b % 30); break;
      case 4: ConsoleSetTextColour(a); ConsoleSetBackground(b); break;
      case 5: (a & 1) ? ConsoleClearWindow() : ConsoleClearToEndOfLine(); break;
      case 6: (a & 1) ? ConsoleSaveCursor() : ConsoleRestoreCursor(); break;
      default: ConsoleRenderDifference(); break;
    }
    const int x = ConsoleCursorColumn(), y = ConsoleCursorLine();
    if (x < 1 || x > 80 || y < 1 || y > 25) abort();
  }
  ConsoleRenderDifference();
  return 0;
}
