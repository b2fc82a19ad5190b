// Shared by the fuzz targets: a private working directory, and fatal
// start-up errors turned into an exception so one input does not end the
// fuzzing run.
#ifndef AX_KIT_FUZZ_FUZZ_SUPPORT_H_
#define AX_KIT_FUZZ_FUZZ_SUPPORT_H_

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "kit/kit_startup.h"
#include "kit/kit_state.h"

struct FuzzFatal {
  uint8_t code;
  std::string text;
};

inline void ThrowFuzzFatal(uint8_t code, const std::string& text) { throw FuzzFatal{code, text}; }

inline std::string& FuzzDirectory() {
  static std::string* dir = new std::string;
  return *dir;
}

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

inline void RemoveFuzzDirectory() {
  if (!FuzzDirectory().empty()) nftw(FuzzDirectory().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Makes a fresh directory under /tmp the current directory, removed again
// when the run ends; returns it.
inline std::string EnterFuzzDirectory(const char* tag) {
  std::string tmpl = std::string("/tmp/ax_") + tag + "_XXXXXX";
  char* dir = mkdtemp(tmpl.data());
  if (!dir || chdir(dir) != 0) abort();
  FuzzDirectory() = dir;
  atexit(RemoveFuzzDirectory);
  return dir;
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

#endif  // AX_KIT_FUZZ_FUZZ_SUPPORT_H_
