// axdaily: the Astrarch daily event, run once a day in the data directory.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "daily/daily_event.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/privileges.h"
#include "kit/program_info.h"
#include "kit/runtime.h"

namespace {
const char kUsage[] =
    "Usage: axdaily [E] [bulletin directory]   (run in the data directory)\n"
    "  The daily event: one turn of every game, logged in AXDAILY.LOG.\n"
    "  E (any first parameter beginning with E): a silent run.\n"
    "  The bulletins go to the directory named second (default: the data directory).\n"
    "  AXSEED=n seeds the run's random draws. Exit codes: 0 done; 33 the data\n"
    "  directory's guard held too long; other codes a file's run-time error. See axdaily(8).\n";
}  // namespace

int main(int argc, char** argv) {
  // Asked for its usage or version, it says so and touches nothing.
  if (AnswersHelpOrVersion(argc, argv, "axdaily", kUsage)) return 0;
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
