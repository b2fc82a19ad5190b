// Fuzzes the command-line parse: the input is the parameters, one a line.
// Every error must be one with a message; every accepted line must leave a
// sound session.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/kit_startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterFuzzDirectory("cmdfuzz");
  // Drop files the directives can find in the current directory.
  std::ofstream("Door.Sys") << "Fuzz Caller\r\n1\r\n\r\n30\r\n";
  std::ofstream("DorInfo1.Def") << "a\r\nb\r\nc\r\nCOM0\r\ne\r\nf\r\nFUZZ\r\nCALLER\r\n\r\n\r\n\r\n45\r\n";
  std::ofstream("Info.Txt") << "Name\r\nLOCAL\r\n2\r\n\r\n\r\n\r\n20\r\n";
  std::ofstream("PCBoard.Sys") << std::string(200, 'L');
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> params(1);
  for (size_t i = 0; i < size && params.size() <= 32; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n') {
      params.emplace_back();
      continue;
    }
    // Directories stay inside the working directory: no absolute or
    // climbing paths after a parameter's first character.
    if (c == '/' && !params.back().empty()) c = '_';
    params.back() += c;
  }
  for (std::string& p : params) {
    // ".." would climb out of the working directory.
    for (size_t at; (at = p.find("..")) != std::string::npos;) p[at] = '_';
    // A Hall of Fame path naming a directory is refused only after the ten
    // tries of a refused open, two seconds an input: name a file instead.
    if (p.size() >= 2 && p[0] == '/' && (p[1] == 'Y' || p[1] == 'y') &&
        p.find('.') == std::string::npos)
      p += ".hof";
  }
  ResetStartUp();
  axtest::FatalCatcher fatal;
  if (fatal.Catch([&] { ParseDirectives(params); }) != 0) {
    if (FatalErrorMessage(fatal.code, fatal.text).empty()) abort();
    return 0;
  }
  CheckSession();
  return 0;
}
