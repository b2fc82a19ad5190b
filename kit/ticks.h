// The kit's clock unit: the PC timer's tick, 1/18.2 of a second.
#ifndef AX_KIT_TICKS_H_
#define AX_KIT_TICKS_H_

#include <cstdint>

// Ticks are counted as microseconds * kTicksPerTenSeconds / kMicrosecondsPerTenSeconds.
constexpr uint64_t kTicksPerTenSeconds = 182;
constexpr uint64_t kMicrosecondsPerTenSeconds = 10000000;

// Ticks in a minute.
constexpr uint32_t kTicksPerMinute = 1092;

// The caller's time before the start-up sets it: a day, in ticks.
constexpr int32_t kDefaultTicksLeft = 1572480;

#endif  // AX_KIT_TICKS_H_
