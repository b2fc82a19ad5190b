// First version of the clock and time slice; the kit's timer part grows
// from here.
#include "kit/multitasker.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace {
// Set once by InitMultitasker (or on first use).
std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
uint32_t g_idleBase = 0;       // TickCount when IdleTicks was last set
uint32_t g_idleValue = 0;
int32_t g_ticksLeftValue = 1572480;
uint32_t g_ticksLeftBase = 0;
uint32_t (*g_source)() = nullptr;
std::string g_directory = "./";
std::string g_name;
StartDateTime g_startTime{};
}  // namespace

void InitMultitasker(const char*) { g_start = std::chrono::steady_clock::now(); }

uint32_t TickCount() {
  if (g_source) return g_source();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - g_start).count();
  return static_cast<uint32_t>(us * 182 / 10000000);
}

uint32_t IdleTicks() { return g_idleValue + (TickCount() - g_idleBase); }
void SetIdleTicks(uint32_t ticks) { g_idleValue = ticks; g_idleBase = TickCount(); }
int32_t TicksLeft() { return g_ticksLeftValue - static_cast<int32_t>(TickCount() - g_ticksLeftBase); }
void SetTicksLeft(int32_t ticks) { g_ticksLeftValue = ticks; g_ticksLeftBase = TickCount(); }

void ReleaseTimeSlice() { std::this_thread::sleep_for(std::chrono::milliseconds(220)); }
void BeginCritical() {}
void EndCritical() {}

const std::string& ProgramDirectory() { return g_directory; }
const std::string& ProgramName() { return g_name; }
const StartDateTime& StartTime() { return g_startTime; }
void SetTickSource(uint32_t (*source)()) { g_source = source; }
