// What every program says of itself: its version, and its usage when asked
// with --help. Asked with --help or --version as its first argument, a
// program prints and exits with 0 before it looks at a data directory or a
// drop file, so that a sysop may ask any of them anything safely.
#ifndef AX_KIT_PROGRAM_INFO_H_
#define AX_KIT_PROGRAM_INFO_H_

#include <string>

// The system's version, the same for every program and the package.
inline constexpr char kAstrarchVersion[] = "1.05";

// The line --version prints: "axdaily (Astrarch) 1.05".
std::string VersionLine(const std::string& program);

// When argv[1] is --help or --version: prints usage (for --help, after the
// version line) or the version line on the standard output and returns
// true; the caller then exits with 0. False otherwise, nothing printed.
bool AnswersHelpOrVersion(int argc, char** argv, const std::string& program, const std::string& usage);

#endif  // AX_KIT_PROGRAM_INFO_H_
