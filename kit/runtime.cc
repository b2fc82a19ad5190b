// The exit chain, the run-time I/O error and the run's random generator.
#include "kit/runtime.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <iostream>

#include "kit/kit_state.h"

namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t NextRandom() { return NextRandomBits(Kit.process.Random); }

void FlushAll() {
  std::cout.flush();
  std::cerr.flush();
  fflush(nullptr);
}
}  // namespace

// The chain (Kit.process.ExitChain) is filled by each kit part that changes
// machine state, and by the layers and programs above, and emptied from the
// back.
void AddExitProc(ExitProc proc) {
  if (proc) Kit.process.ExitChain.push_back(proc);
}

void RunExitProcs() {
  if (Kit.process.ExitRun) return;
  Kit.process.ExitRun = true;
  auto& chain = Kit.process.ExitChain;
  while (!chain.empty()) {
    ExitProc proc = chain.back();
    chain.pop_back();
    proc();
  }
}

void Halt(int code) {
  FlushAll();
  RunExitProcs();
  FlushAll();
  _exit(code & 0xFF);
}

void RunTimeError(int code) {
  FlushAll();
  RunExitProcs();
  FlushAll();
  // The message comes last so that nothing the exit procedures draw on the
  // screen covers it.
  char text[40];
  int n = snprintf(text, sizeof text, "Runtime error %d\n", code);
  if (n > 0) {
    ssize_t ignored = write(2, text, static_cast<size_t>(n));
    (void)ignored;
  }
  _exit(code & 0xFF);
}

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return kIoFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kIoPathNotFound;
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kIoWriteFailed;
    default:
      return kIoAccessDenied;  // EACCES, EPERM, EROFS, EISDIR, EAGAIN, EBUSY ...
  }
}

void RandomizeWith(uint64_t seed) {
  uint64_t x = seed;
  for (auto& s : Kit.process.Random.s) s = SplitMix(x);
}

void Randomize() {
  const char* env = getenv("AXSEED");
  if (env && *env) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(env, &end, 10);
    if (errno == 0 && end && *end == '\0' && *env != '-') {
      RandomizeWith(v);
      return;
    }
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  RandomizeWith(static_cast<uint64_t>(ts.tv_sec) * 1000000000ull +
                static_cast<uint64_t>(ts.tv_nsec));
}

uint32_t Random(uint32_t k) {
  if (k == 0) return 0;
  uint64_t high = NextRandom() >> 32;
  return static_cast<uint32_t>((high * k) >> 32);
}

double RandomFraction() { return NextFraction(Kit.process.Random); }

RandomState TakeRandomState() { return Kit.process.Random; }

void PutRandomState(const RandomState& state) { Kit.process.Random = state; }
