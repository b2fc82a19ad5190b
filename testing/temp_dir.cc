/*
 * Gives tests a scratch directory and whole-file reads and writes. The byte-vector calls go
 * through the string ones, and ReadRegularFile checks the type before handing on to ReadAllBytes.
 * A failed read gives an empty result, which a caller cannot tell from an empty file.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>
#include <strings.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace axtest {

TempDir::TempDir(const std::string& tag) {
  std::string tmpl = "/tmp/ax_" + tag + "_XXXXXX";
  // mkdtemp fills in the X's in place, so tmpl is the real name only after success.
  if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
}

TempDir::~TempDir() {
  if (!keep_) Remove();
}

bool TempDir::Remove() {
  if (path_.empty()) return true;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  // path_ stays set, so a later call can try again.
  if (ec) return false;
  path_.clear();
  return true;
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    // For "a\r\nb" pos goes 0, 3, 6 and ends the loop; a closing CR LF adds no empty line.
    pos = end + 2;
  }
  return out;
}

std::string ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ReadRegularFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return "";
  return ReadAllBytes(path);
}

bool WriteAllBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may fail only when flushed; a failed open shows here too.
  return static_cast<bool>(out.flush());
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string bytes = ReadAllBytes(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteAllBytes(path, std::string(bytes.begin(), bytes.end()));
}

std::string FindFile(const std::string& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (n.size() == name.size() && strcasecmp(n.c_str(), name.c_str()) == 0) return e.path().string();
  }
  return "";
}

}  // namespace axtest
