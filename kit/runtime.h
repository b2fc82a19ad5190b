// The program's run-time services: the exit chain, the run-time I/O error,
// and the one pseudo-random generator of a run.
#ifndef AX_KIT_RUNTIME_H_
#define AX_KIT_RUNTIME_H_

#include <cstdint>
#include <string>

#include "kit/kit_state.h"

// DOS error numbers a run-time I/O error reports (and exits with).
enum : int {
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoAccessDenied = 5,
  kIoInvalidData = 13,   // a file that says something wrong (the league file)
  kIoLockViolation = 33, // the data directory's guard could not be had in time
  kIoReadPastEnd = 100,  // short read, or a read past the end of the file
  kIoWriteFailed = 101,
};

using ExitProc = void (*)();

// Adds a procedure to the exit chain; the chain runs in reverse order of
// installation on every way out (Halt, RunTimeError, a handled signal).
void AddExitProc(ExitProc proc);

// Runs the exit chain once (later calls do nothing more).
void RunExitProcs();

// Ends the program with the given exit code after running the exit chain.
[[noreturn]] void Halt(int code);

// Ends the program at once with a run-time error: runs the exit chain,
// writes "Runtime error N" on the console (standard error) and exits with N.
[[noreturn]] void RunTimeError(int code);

// Maps an errno value onto the DOS error number reported for it.
int DosErrorFromErrno(int err);

// Seeds the generator: from the environment variable AXSEED when it holds a
// number, else from the clock. Called once per run.
void Randomize();

// Seeds the generator with a known value (tests).
void RandomizeWith(uint64_t seed);

// A whole number from 0 to k - 1; 0 when k is 0.
uint32_t Random(uint32_t k);

// A fraction uniform in [0, 1).
double RandomFraction();

// The generator's state (xoshiro256**), for a loop that draws many numbers
// without a call per draw: TakeRandomState copies it out, the loop draws
// with NextFraction on its copy, exactly as RandomFraction would, and
// PutRandomState puts the copy back, so the run's draws stay the same
// (RandomState in kit_state.h).
RandomState TakeRandomState();
void PutRandomState(const RandomState& state);

inline uint64_t NextRandomBits(RandomState& r) {
  auto rotl = [](uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
  uint64_t result = rotl(r.s[1] * 5, 7) * 9;
  uint64_t t = r.s[1] << 17;
  r.s[2] ^= r.s[0];
  r.s[3] ^= r.s[1];
  r.s[1] ^= r.s[2];
  r.s[0] ^= r.s[3];
  r.s[2] ^= t;
  r.s[3] = rotl(r.s[3], 45);
  return result;
}

inline double NextFraction(RandomState& r) {
  return static_cast<double>(NextRandomBits(r) >> 11) * 0x1.0p-53;
}

#endif  // AX_KIT_RUNTIME_H_
