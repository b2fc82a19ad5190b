/*
 * Entries are judged by symlink_status, so a link counts as a link whatever it points to.
 */
#include "testing/snapshot.h"

#include <filesystem>

#include "testing/temp_dir.h"

namespace axtest {

// Subdirectories are not entered, and a second run over unchanged files gives an equal map.
std::map<std::string, std::string> Snapshot(const std::string& dir, OtherEntries others) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    std::error_code sec;
    if (std::filesystem::is_regular_file(e.symlink_status(sec))) {
      files[name] = ReadAllBytes(e.path().string());
    } else if (others == OtherEntries::kListed) {
      files[name] = "";
    }
  }
  return files;
}

bool JournalHoldsChange(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path journal = std::filesystem::path(dir) / "AXCOMMIT.JNL";
  const std::filesystem::file_status st = std::filesystem::symlink_status(journal, ec);
  if (!std::filesystem::exists(st)) return false;
  // The type test goes first, so a directory or dangling link counts without its size being asked.
  return !std::filesystem::is_regular_file(st) || std::filesystem::file_size(journal, ec) != 0;
}

}  // namespace axtest
