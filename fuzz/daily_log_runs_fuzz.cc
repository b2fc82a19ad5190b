// Fuzzes axsysop's reading of AXDAILY.LOG (sysop/night_runs): any bytes are
// a log whose last runs and maintenance entries are read without a fault,
// keeping at most the runs asked for, each run's code one it can have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sysop/night_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t keep = data[0] % 8;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const DailyLogReading r = ReadDailyLog(text, keep);
  if (r.Runs.size() > keep || r.Maintenance.size() > keep) std::abort();
  for (const NightRun& run : r.Runs) {
    if (run.ExitCode < kExitUnknown || run.ExitCode > 99999) std::abort();
    RunOutcomeText(run);
  }
  return 0;
}
