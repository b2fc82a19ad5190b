// axdaily: the Astrarch daily event, run once a day in the data directory.
#include "daily/daily_event.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"

int main(int argc, char** argv) {
  InitMultitasker(argv[0]);
  InitOutput();
  int failed = RunDailyEvent(argc, argv);
  if (failed != 0) RunTimeError(failed);
  Halt(0);
}
