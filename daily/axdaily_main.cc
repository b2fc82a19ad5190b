// axdaily: the Astrarch daily event, run once a day in the data directory.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "daily/daily_event.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/privileges.h"
#include "kit/runtime.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // A night builds each game's turn-log section and commit in large
  // buffers, game after game: the heap keeps the memory freed for the next
  // game instead of handing it back and faulting fresh pages in again.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  InitMultitasker(argv[0]);
  InitOutput();
  // Started as root: the data directory (the current one) is its owner's ground.
  TakeOnDataDirectoryOwner("");
  int failed = RunDailyEvent(argc, argv);
  if (failed != 0) RunTimeError(failed);
  Halt(0);
}
