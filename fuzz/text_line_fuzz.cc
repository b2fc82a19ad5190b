// Fuzzes the text-line reader: the first two bytes give a read limit, the
// rest is the file. Every line read must be the one a plain model of the
// format gives: the bytes up to a Ctrl-Z or the limit, split at LF, one CR
// before the LF dropped, each line cut to 255 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/shared_files.h"

namespace {
std::string g_path;

std::vector<std::string> ModelLines(std::string bytes, uint64_t limit) {
  if (bytes.size() > limit) bytes.resize(limit);
  size_t z = bytes.find('\x1a');
  if (z != std::string::npos) bytes.resize(z);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t lf = bytes.find('\n', at);
    size_t end = lf == std::string::npos ? bytes.size() : lf;
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 255) line.resize(255);
    lines.push_back(line);
    at = lf == std::string::npos ? bytes.size() : lf + 1;
  }
  return lines;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = EnterFuzzDirectory("textfuzz") + "/FUZZ.TXT";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // A limit of 0 stands for the default one.
  uint64_t limit = static_cast<uint64_t>(data[0] | (data[1] << 8));
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  {
    std::ofstream f(g_path, std::ios::binary | std::ios::trunc);
    f << bytes;
  }
  TextFile t;
  AssignText(t, g_path);
  if (limit != 0) t.readLimit = limit;
  if (OpenTextShared(t, kModeReadDenyNone, 0) != 0) abort();
  std::vector<std::string> lines;
  std::string line;
  while (ReadTextLine(t, line)) lines.push_back(line);
  if (ReadTextLine(t, line) || !line.empty()) abort();  // the end stays the end
  CloseText(t);
  if (lines != ModelLines(bytes, limit != 0 ? limit : kTextReadLimit)) abort();
  return 0;
}
