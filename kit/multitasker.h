// The kit's clock and the time slice. Ticks are 1/18.2 s (kTicksPerMinute),
// derived from the monotonic clock; no interrupt and no thread.
#ifndef AX_KIT_MULTITASKER_H_
#define AX_KIT_MULTITASKER_H_

#include <cstdint>
#include <string>

#include "kit/kit_state.h"

// Records the start date and time and the program directory from argv0
// and starts the tick count. First part of the kit to start; there is no
// machine state to put back, so it has no exit procedure. Later calls do
// nothing.
void InitMultitasker(const char* argv0);

// Ticks since the program started.
uint32_t TickCount();

// Microseconds since the program started, from the kernel's coarse clock
// (a value kept in memory, a few milliseconds fine, cheaper to read than
// TickCount): for ages of about a tick. A test's clock gives whole ticks of
// 54,945 us.
uint64_t ClockMicroseconds();

// Ticks since input was last awaited or a character was last sent.
uint32_t IdleTicks();
void SetIdleTicks(uint32_t ticks);  // GetKey sets 0, SendChar 1

// The caller's remaining time in ticks [kDefaultTicksLeft, one day].
int32_t TicksLeft();
void SetTicksLeft(int32_t ticks);

// Gives up the processor for four ticks (about 0.22 s): the pause between
// two tries of a refused open. Waiting loops block in poll() instead.
void ReleaseTimeSlice();

// The program's directory, ending in "/": argv[0] made absolute against the
// current directory at start (a bare name is looked up on PATH as the shell
// did), "." and ".." folded as text, symbolic links not resolved. Before
// InitMultitasker it is the current directory.
const std::string& ProgramDirectory();

// The program's file name (name and extension) from the same path.
const std::string& ProgramName();

// The date and time at start (StartDateTime in kit_state.h).
const StartDateTime& StartTime();

// Tests: a clock the test controls, in ticks (nullptr restores the real
// one). IdleTicks and TicksLeft keep their values across the change.
void SetTickSource(uint32_t (*source)());

#endif  // AX_KIT_MULTITASKER_H_
