/*
 * Answers --help and --version from one string: the version line first, the usage added only for
 * --help.
 */
#include "kit/program_info.h"

#include <cstdio>
#include <cstring>

std::string VersionLine(const std::string& program) {
  return program + " (Astrarch) " + kAstrarchVersion;
}

bool AnswersHelpOrVersion(int argc, char** argv, const std::string& program, const std::string& usage) {
  // Keeps strcmp from being handed a null pointer.
  if (argc < 2 || argv[1] == nullptr) return false;
  const bool help = std::strcmp(argv[1], "--help") == 0;
  if (!help && std::strcmp(argv[1], "--version") != 0) return false;
  std::string text = VersionLine(program) + "\n";
  if (help) text += usage;
  std::fputs(text.c_str(), stdout);
  // Flushed here, so the text is out however the caller then exits.
  std::fflush(stdout);
  return true;
}
