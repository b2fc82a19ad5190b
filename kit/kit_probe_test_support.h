// Runs the probe program (kit/test_programs/kit_probe) as a child process
// for the kit's process tests: its output, its exit status, signals.
#ifndef AX_KIT_KIT_PROBE_TEST_SUPPORT_H_
#define AX_KIT_KIT_PROBE_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace probe_support {

using ProbeRun = axtest::ProgramRun;

// The probe run in dir with the arguments and extra environment, in a
// session of its own (no controlling terminal: the sysop's screen is the
// one on stdout); the standard input is an empty pipe that stays open for
// the run.
class Probe : public axtest::ChildProgram {
 public:
  Probe(const std::string& dir, const std::vector<std::string>& args,
        const std::vector<std::string>& env)
      : ChildProgram(ProbeLaunch(dir, args, env)) {}

 private:
  static axtest::Launch ProbeLaunch(const std::string& dir, const std::vector<std::string>& args,
                                    const std::vector<std::string>& env) {
    axtest::Launch launch;
    launch.dir = dir;
    launch.argv = {AX_BINARY_DIR "/kit_probe"};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = env;
    return launch;
  }
};

}  // namespace probe_support

#endif  // AX_KIT_KIT_PROBE_TEST_SUPPORT_H_
