// Reading a data directory's files in process tests.
#ifndef AX_DOOR_FILE_TEST_SUPPORT_H_
#define AX_DOOR_FILE_TEST_SUPPORT_H_

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace filetest {

// The file's bytes; empty when it cannot be read.
inline std::string ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file of the directory whose name matches whatever its letter case,
// "" when none.
inline std::string FindFile(const std::string& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (n.size() == name.size() && strcasecmp(n.c_str(), name.c_str()) == 0) return e.path().string();
  }
  return "";
}

}  // namespace filetest

#endif  // AX_DOOR_FILE_TEST_SUPPORT_H_
