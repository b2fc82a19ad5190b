// The kit's clock and the time slice. Ticks are 1/18.2 s (1092 a minute),
// derived from the monotonic clock; no interrupt and no thread.
#ifndef AX_KIT_MULTITASKER_H_
#define AX_KIT_MULTITASKER_H_

#include <cstdint>
#include <string>

// Records the start date and time and the program directory from argv0,
// and installs the part's exit procedure. First part of the kit to start.
void InitMultitasker(const char* argv0);

// Ticks since the program started.
uint32_t TickCount();

// Ticks since input was last awaited or a character was last sent.
uint32_t IdleTicks();
void SetIdleTicks(uint32_t ticks);  // GetKey sets 0, SendChar 1

// The caller's remaining time in ticks [1572480, one day].
int32_t TicksLeft();
void SetTicksLeft(int32_t ticks);

// Gives up the processor briefly (a short real wait).
void ReleaseTimeSlice();
void BeginCritical();
void EndCritical();

// DOS's busy flag has no equivalent here: always 0.
constexpr uint8_t InDosFlag = 0;

// The program's directory (argv[0] made absolute, symlinks not resolved),
// ending in "/"; its name and extension.
const std::string& ProgramDirectory();
const std::string& ProgramName();

struct StartDateTime {
  int Year, Month, Day, DayOfWeek, Hour, Minute, Second, Hundredths;
};
const StartDateTime& StartTime();

// Tests: a clock the test controls, in ticks (nullptr restores the real one).
void SetTickSource(uint32_t (*source)());

#endif  // AX_KIT_MULTITASKER_H_
