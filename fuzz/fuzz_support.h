// Shared by the fuzz targets: a private working directory (the tests'
// temporary directory), and the check of the session the start-up leaves.
// Fatal start-up errors are caught as in the tests (axtest::FatalCatcher),
// so one input does not end the fuzzing run.
#ifndef AX_FUZZ_FUZZ_SUPPORT_H_
#define AX_FUZZ_FUZZ_SUPPORT_H_

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "kit/kit_state.h"
#include "testing/fatal_catcher.h"
#include "testing/temp_dir.h"

// Makes a fresh directory under /tmp the current directory, removed again
// when the run ends; returns it. Called once, from LLVMFuzzerInitialize.
inline std::string EnterFuzzDirectory(const char* tag) {
  static axtest::TempDir dir(tag);
  if (dir.path().empty() || chdir(dir.path().c_str()) != 0) abort();
  return dir.path();
}

// The session as the readers and the parse may leave it: names cut and
// cleaned, the time rule kept, the echo the negation of local mode.
inline void CheckSession() {
  if (Kit.session.UserName.size() > 39 || Kit.session.UserLocation.size() > 39) abort();
  for (char c : Kit.session.UserName) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) abort();
  }
  if (Kit.session.TimeLimited && Kit.session.TimeLeft > 90) abort();
  if (Kit.session.LocalEcho == Kit.session.LocalMode) abort();
}

#endif  // AX_FUZZ_FUZZ_SUPPORT_H_
