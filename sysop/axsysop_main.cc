// axsysop: the sysop's maintenance program for a data directory of
// Astrarch (the commands: sysop/commands.h, or axsysop --help).
#include <string>
#include <vector>

#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/program_info.h"
#include "kit/runtime.h"
#include "sysop/commands.h"

int main(int argc, char** argv) {
  if (AnswersHelpOrVersion(argc, argv, "axsysop", SysopUsage())) return 0;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
    // --help or --version after the options: the same, touching nothing.
    if (args.back() == "--help" || args.back() == "--version") {
      char* again[] = {argv[0], argv[i], nullptr};
      AnswersHelpOrVersion(2, again, "axsysop", SysopUsage());
      return 0;
    }
  }
  InitMultitasker(argv[0]);
  InitOutput();
  Halt(RunSysop(args));
}
