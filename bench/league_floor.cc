// The floor of league_bench's runs: what any program must at least do to
// leave a data directory tree as the timed program left it. Run in the
// board's directory with a plan league_bench wrote from one traced run:
//   S syncs             the syncs the program made
//   R path              a file the program read (each read whole)
//   W path size         a file it made or rewrote: size bytes of the plan's
//                       data, written whole in place
//   A path size         a file it appended to: size bytes appended
//   E path              a file it deleted
// then, after a line "DATA", the bytes of every W and A in order. Each
// written file is forced to disk while syncs are left, and the syncs left
// over are spent on the written files' directories. No library but the C++
// one: the floor loads nothing the task does not need.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ReadWhole(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

bool WriteWhole(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: league_floor plan\n", stderr);
    return 2;
  }
  std::string plan;
  if (!ReadWhole(argv[1], plan)) return 1;
  const size_t data = plan.find("DATA\n");
  if (data == std::string::npos) return 1;
  std::istringstream lines(plan.substr(0, data));
  const char* bytes = plan.data() + data + 5;
  int syncs = 0;
  std::vector<std::string> directories;
  std::string op, path, read;
  while (lines >> op) {
    if (op == "S") {
      lines >> syncs;
      continue;
    }
    lines >> path;
    if (op == "R") {
      if (!ReadWhole(path, read)) return 1;
      continue;
    }
    if (op == "E") {
      unlink(path.c_str());
      continue;
    }
    size_t size = 0;
    lines >> size;
    const int fd = open(path.c_str(), op == "A" ? O_WRONLY | O_APPEND | O_CLOEXEC
                                                : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteWhole(fd, bytes, size)) return 1;
    bytes += size;
    if (syncs > 0 && fsync(fd) == 0) --syncs;
    close(fd);
    directories.push_back(DirectoryOf(path));
  }
  if (directories.empty()) directories.push_back(".");
  for (size_t i = 0; syncs > 0; ++i, --syncs) {
    const int dir = open(directories[i % directories.size()].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 1;
    fsync(dir);
    close(dir);
  }
  return 0;
}
