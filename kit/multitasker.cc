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

#include "kit/kit_state.h"

namespace {

uint64_t RealMicroseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - Kit.clock.Start)
                                   .count());
}

uint32_t RealTicks() {
  return static_cast<uint32_t>(RealMicroseconds() * kTicksPerTenSeconds /
                               kMicrosecondsPerTenSeconds);
}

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
  Kit.clock.StartTime = StartDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday,
                                      t.tm_hour,        t.tm_min,     t.tm_sec,
                                      static_cast<int>(ts.tv_nsec / 10000000)};
}

void SetProgramPath(const char* argv0) {
  Kit.process.ProgramPath = ExpandProgramPath(argv0);
  size_t slash = Kit.process.ProgramPath.rfind('/');
  Kit.process.ProgramDirectory = Kit.process.ProgramPath.substr(0, slash + 1);
  Kit.process.ProgramName = Kit.process.ProgramPath.substr(slash + 1);
}

// Before InitMultitasker: the current directory and the time of first use.
void EnsureDefaults() {
  if (Kit.clock.Initialised || !Kit.process.ProgramDirectory.empty()) return;
  Kit.process.ProgramDirectory = Normalise(CurrentDirectory());
  if (Kit.process.ProgramDirectory.back() != '/') Kit.process.ProgramDirectory += "/";
  TakeStartTime();
}

}  // namespace

void InitMultitasker(const char* argv0) {
  if (Kit.clock.Initialised) return;
  Kit.clock.Initialised = true;
  Kit.clock.Start = std::chrono::steady_clock::now();
  Kit.clock.IdleValue = 0;
  Kit.clock.IdleBase = TickCount();
  Kit.clock.TicksLeftValue = kDefaultTicksLeft;
  Kit.clock.TicksLeftBase = TickCount();
  TakeStartTime();
  SetProgramPath(argv0);
}

uint32_t TickCount() { return Kit.clock.Source ? Kit.clock.Source() : RealTicks(); }

uint64_t ClockMicroseconds() {
  if (Kit.clock.Source)
    return static_cast<uint64_t>(Kit.clock.Source()) * kMicrosecondsPerTenSeconds /
           kTicksPerTenSeconds;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // steady_clock counts CLOCK_MONOTONIC, which the coarse clock follows a
  // little behind: never before the start.
  const int64_t ns =
      static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec -
      std::chrono::duration_cast<std::chrono::nanoseconds>(Kit.clock.Start.time_since_epoch())
          .count();
  return ns > 0 ? static_cast<uint64_t>(ns / 1000) : 0;
}

uint32_t IdleTicks() { return Kit.clock.IdleValue + (TickCount() - Kit.clock.IdleBase); }

void SetIdleTicks(uint32_t ticks) {
  Kit.clock.IdleValue = ticks;
  Kit.clock.IdleBase = TickCount();
}

int32_t TicksLeft() {
  return static_cast<int32_t>(static_cast<uint32_t>(Kit.clock.TicksLeftValue) -
                              (TickCount() - Kit.clock.TicksLeftBase));
}

void SetTicksLeft(int32_t ticks) {
  Kit.clock.TicksLeftValue = ticks;
  Kit.clock.TicksLeftBase = TickCount();
}

void ReleaseTimeSlice() {
  // Four ticks, the shortest interval between two releases.
  std::this_thread::sleep_for(
      std::chrono::microseconds(4 * kMicrosecondsPerTenSeconds / kTicksPerTenSeconds));
}

const std::string& ProgramDirectory() {
  EnsureDefaults();
  return Kit.process.ProgramDirectory;
}

const std::string& ProgramName() { return Kit.process.ProgramName; }

const StartDateTime& StartTime() {
  EnsureDefaults();
  return Kit.clock.StartTime;
}

void SetTickSource(uint32_t (*source)()) {
  // The counters keep their values across the change of clock.
  uint32_t idle = IdleTicks();
  int32_t left = TicksLeft();
  Kit.clock.Source = source;
  SetIdleTicks(idle);
  SetTicksLeft(left);
}
