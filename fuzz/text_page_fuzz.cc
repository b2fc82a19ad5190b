// Fuzzes the instruction-page reader: the first byte picks the key that
// keeps being typed at the page's pauses (a space pauses, any other key goes
// on; not ESC, whose wait for the rest of a sequence a keyboard that never
// stops typing would make endless) and the local display mode; the rest is
// the page.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "door/text_pages.h"
#include "fuzz/door_fuzz_support.h"

namespace {
std::string g_page;
constexpr char kKeys[] = "x q";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_page = EnterDoorFuzz("pagefuzz") + "/AXGAME.INS";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzKey() = kKeys[data[0] % (sizeof kKeys - 1)];
  Kit.output.LocalDisplay = (data[0] & 0x80) ? DisplayMode::Avatar : DisplayMode::Direct;
  Kit.output.LocalColour = (data[0] & 0x40) != 0;
  ConsoleResetForTest();
  ConsoleUseSink(-1, false);
  SetWindow(1, 1, 80, 25);
  {
    std::ofstream f(g_page, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  ShowTextPage(g_page);
  return 0;
}
