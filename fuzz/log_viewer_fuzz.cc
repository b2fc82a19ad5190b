// Fuzzes the turn log's markup through its viewer: the first bytes pick the
// caller's choice (the key that keeps being typed), the game's turn, the
// caller's last turn played and whether the caller is a member; the rest is
// AXGAME1.LOG. The viewer must show any log to its end or its first damaged
// header without a fault, in whatever local display mode.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "door/log_viewer.h"
#include "fuzz/door_fuzz_support.h"

namespace {
std::string g_dir;
constexpr char kChoices[] = "LSC123456789";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = EnterDoorFuzz("logfuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  FuzzKey() = kChoices[data[0] % (sizeof kChoices - 1)];
  Kit.output.LocalDisplay = (data[0] & 0x80) ? DisplayMode::Avatar : DisplayMode::Direct;  // AVATAR interpreted into the view, or direct
  VisitSmallGame(data[1], data[2] & 0x0F, data[3] & 0x0F, (data[2] & 0x80) != 0);
  {
    std::ofstream f(g_dir + "/AXGAME1.LOG", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 4), static_cast<std::streamsize>(size - 4));
  }
  ViewTurnLog();
  return 0;
}
