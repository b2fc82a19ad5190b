// A temporary directory for a test: made fresh under /tmp by mkdtemp (so
// that runs side by side never meet), removed with all it holds when the
// object goes, unless the test asks to keep it for a look afterwards.
#ifndef AX_TESTING_TEMP_DIR_H_
#define AX_TESTING_TEMP_DIR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace axtest {

class TempDir {
 public:
  // /tmp/ax_<tag>_XXXXXX; path() is empty when it could not be made.
  explicit TempDir(const std::string& tag = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Leaves the directory behind (a failed test's files, for a look).
  void Keep() { keep_ = true; }
  // Removes the directory now; false when something in it would not go.
  bool Remove();

 private:
  std::string path_;
  bool keep_ = false;
};

// The bytes of a file; empty when it cannot be read.
std::string ReadAllBytes(const std::string& path);

// The lines of a text with CR LF line ends (the last one without its end too).
std::vector<std::string> CrLfLines(const std::string& text);

// The bytes of a regular file (a link not followed); empty for anything
// else, which is never opened (a FIFO would hold the reader).
std::string ReadRegularFile(const std::string& path);

// Makes the file hold just these bytes; false when it cannot be written.
bool WriteAllBytes(const std::string& path, const std::string& bytes);

// The same for the record files' bytes, as the codecs take them.
std::vector<uint8_t> FileBytes(const std::string& path);
bool WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The file of dir whose name matches name whatever its letter case; ""
// when there is none.
std::string FindFile(const std::string& dir, const std::string& name);

}  // namespace axtest

#endif  // AX_TESTING_TEMP_DIR_H_
