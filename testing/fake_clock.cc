/*
 * Keeps a settable time and its step in two globals, read through FakeTicks.
 */
#include "testing/fake_clock.h"

#include "kit/multitasker.h"

namespace axtest {

uint32_t g_fakeTicks = 0;

namespace {
uint32_t g_step = 0;
}  // namespace

// Adds before returning: start 100, step 5 first reads 105.
uint32_t FakeTicks() { return g_fakeTicks += g_step; }

void UseFakeClock(uint32_t start, uint32_t step) {
  g_fakeTicks = start;
  g_step = step;
  SetTickSource(FakeTicks);
}

void UseRealClock() { SetTickSource(nullptr); }

}  // namespace axtest
