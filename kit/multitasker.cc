// The kit's clock and the time slice. The three tick counters are derived
// from the monotonic clock (18.2 ticks a second) instead of being counted by
// a timer interrupt: each is kept as a value and the tick at which it was
// set, and grows (or, for TicksLeft, shrinks) by the ticks since.
#include "kit/multitasker.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Set once, when the program starts (and again by InitMultitasker).
std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

// The test's clock, set by SetTickSource; nullptr for the real one.
uint32_t (*g_source)() = nullptr;

// IdleTicks and TicksLeft as last set (SetIdleTicks, SetTicksLeft) and the
// TickCount at that moment.
uint32_t g_idleValue = 0;
uint32_t g_idleBase = 0;
int32_t g_ticksLeftValue = 1572480;
uint32_t g_ticksLeftBase = 0;

// Set by InitMultitasker.
bool g_initialised = false;
std::string g_path;
std::string g_directory;
std::string g_name;
StartDateTime g_startTime{};

uint64_t RealMicroseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - g_start)
                                   .count());
}

uint32_t RealTicks() { return static_cast<uint32_t>(RealMicroseconds() * 182 / 10000000); }

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

// Removes "." and empty components and folds "name/.." as text, without
// looking at the file system (symbolic links stay as they are written).
std::string Normalise(const std::string& absolute) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= absolute.size()) {
    size_t j = absolute.find('/', i);
    if (j == std::string::npos) j = absolute.size();
    std::string part = absolute.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The program's path as invoked: a name without a slash was found on PATH
// (the first directory holding an executable of that name), anything else
// is taken relative to the current directory.
std::string ExpandProgramPath(const char* argv0) {
  std::string arg = argv0 ? argv0 : "";
  std::string cwd = CurrentDirectory();
  if (arg.empty()) return Normalise(cwd) + "/";
  if (arg.find('/') == std::string::npos) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t i = 0;
    while (i <= dirs.size()) {
      size_t j = dirs.find(':', i);
      if (j == std::string::npos) j = dirs.size();
      std::string dir = dirs.substr(i, j - i);
      if (dir.empty()) dir = ".";
      std::string candidate = dir + "/" + arg;
      if (access(candidate.c_str(), X_OK) == 0) {
        return Normalise(candidate[0] == '/' ? candidate : cwd + "/" + candidate);
      }
      i = j + 1;
    }
    return Normalise(cwd + "/" + arg);
  }
  return Normalise(arg[0] == '/' ? arg : cwd + "/" + arg);
}

void TakeStartTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t{};
  localtime_r(&ts.tv_sec, &t);
  g_startTime = StartDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday,
                              t.tm_hour,        t.tm_min,     t.tm_sec,  static_cast<int>(ts.tv_nsec / 10000000)};
}

void SetProgramPath(const char* argv0) {
  g_path = ExpandProgramPath(argv0);
  size_t slash = g_path.rfind('/');
  g_directory = g_path.substr(0, slash + 1);
  g_name = g_path.substr(slash + 1);
}

// Before InitMultitasker: the current directory and the time of first use.
void EnsureDefaults() {
  if (g_initialised || !g_directory.empty()) return;
  g_directory = Normalise(CurrentDirectory());
  if (g_directory.back() != '/') g_directory += "/";
  TakeStartTime();
}

}  // namespace

void InitMultitasker(const char* argv0) {
  if (g_initialised) return;
  g_initialised = true;
  g_start = std::chrono::steady_clock::now();
  g_idleValue = 0;
  g_idleBase = TickCount();
  g_ticksLeftValue = 1572480;
  g_ticksLeftBase = TickCount();
  TakeStartTime();
  SetProgramPath(argv0);
}

uint32_t TickCount() { return g_source ? g_source() : RealTicks(); }

uint64_t ClockMicroseconds() {
  if (g_source) return static_cast<uint64_t>(g_source()) * 10000000 / 182;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // steady_clock counts CLOCK_MONOTONIC, which the coarse clock follows a
  // little behind: never before the start.
  const int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec -
                     std::chrono::duration_cast<std::chrono::nanoseconds>(g_start.time_since_epoch()).count();
  return ns > 0 ? static_cast<uint64_t>(ns / 1000) : 0;
}

uint32_t IdleTicks() { return g_idleValue + (TickCount() - g_idleBase); }

void SetIdleTicks(uint32_t ticks) {
  g_idleValue = ticks;
  g_idleBase = TickCount();
}

int32_t TicksLeft() {
  return static_cast<int32_t>(static_cast<uint32_t>(g_ticksLeftValue) -
                              (TickCount() - g_ticksLeftBase));
}

void SetTicksLeft(int32_t ticks) {
  g_ticksLeftValue = ticks;
  g_ticksLeftBase = TickCount();
}

void ReleaseTimeSlice() {
  // Four ticks, the shortest interval between two releases.
  std::this_thread::sleep_for(std::chrono::microseconds(4 * 10000000 / 182));
}

// The line needs no protection from task switches here.
void BeginCritical() {}
void EndCritical() {}

const std::string& ProgramDirectory() {
  EnsureDefaults();
  return g_directory;
}

const std::string& ProgramName() { return g_name; }

const StartDateTime& StartTime() {
  EnsureDefaults();
  return g_startTime;
}

void SetTickSource(uint32_t (*source)()) {
  // The counters keep their values across the change of clock.
  uint32_t idle = IdleTicks();
  int32_t left = TicksLeft();
  g_source = source;
  SetIdleTicks(idle);
  SetTicksLeft(left);
}
