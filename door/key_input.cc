// Keys and answers (key_input.h).
#include "door/key_input.h"

#include <cctype>
#include <climits>

#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/numbers.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/ticks.h"

void WaitForKey() {
  FlushInput();
  GetKey();
}

void ContinuePrompt() {
  WriteText("Press almost any key to continue. ", false);
  WaitForKey();
}

// The cast keeps a byte above 127 from reaching toupper as a negative int, which is undefined
// where char is signed.
char UpperKey(char key) { return static_cast<char>(std::toupper(static_cast<unsigned char>(key))); }

// The set must hold capitals: a typed 'q' is looked up as 'Q', so a lower-case letter in keys
// would never match. A key outside the set is dropped and the next one read.
char ReadKeyAmong(std::string_view keys) {
  for (;;) {
    const char key = UpperKey(GetKey());
    if (keys.find(key) != std::string_view::npos) return key;
  }
}

char GetKeyWithStatusLine() {
  // The status line is kept fresh every ten seconds while a menu waits.
  if (TickCount() - Kit.session.StatusTick >= kTicksPerTenSeconds) ShowStatusLine();
  return GetKey();
}

bool ConvertAnswer(const std::string& answer, int32_t& value) { return ParseTypedNumber(answer, value); }
