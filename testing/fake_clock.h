// A clock the test drives, in the kit's place (SetTickSource,
// kit/multitasker.h): the kit's TickCount reads FakeTicks. The test sets
// g_fakeTicks and moves it; a step moves it on by itself at every reading,
// for code that waits on the clock without the test's help.
#ifndef AX_TESTING_FAKE_CLOCK_H_
#define AX_TESTING_FAKE_CLOCK_H_

#include <cstdint>

namespace axtest {

// The clock's reading in ticks, set and moved by the test.
extern uint32_t g_fakeTicks;

// A reading: g_fakeTicks, after adding the step UseFakeClock was given.
uint32_t FakeTicks();

// Puts the fake clock in the kit's place from `start`, moving `step` ticks
// at each reading (0: only when the test moves it).
void UseFakeClock(uint32_t start, uint32_t step = 0);

// Puts the kit's own clock (the monotonic one) back.
void UseRealClock();

}  // namespace axtest

#endif  // AX_TESTING_FAKE_CLOCK_H_
