// Keys and answers (key_input.h).
#include "door/key_input.h"

#include <cctype>
#include <climits>

#include "kit/kit_state.h"
#include "kit/multitasker.h"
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

char UpperKey(char key) { return static_cast<char>(std::toupper(static_cast<unsigned char>(key))); }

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

bool ConvertAnswer(const std::string& answer, int32_t& value) {
  size_t i = 0;
  while (i < answer.size() && answer[i] == ' ') ++i;
  bool negative = false;
  if (i < answer.size() && (answer[i] == '+' || answer[i] == '-')) {
    negative = answer[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < answer.size() && answer[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= answer.size()) return false;
  // The magnitude may reach 2^31 for the most negative value.
  const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : INT32_MAX;
  int64_t magnitude = 0;
  for (; i < answer.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(answer[i]);
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      digit = std::toupper(c) - 'A' + 10;
    } else {
      return false;
    }
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}
