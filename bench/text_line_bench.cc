// Reading a turn log through the kit's text-line reader against a floor that
// only reads the same file in 64 KB pieces: a log of one 50 MB line (a
// damaged or hostile file) and a log of 50 MB in 80-character lines (a very
// long game). Prints the seconds of each and their ratio, and the peak
// memory of the run.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "kit/shared_files.h"
#include "testing/temp_dir.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ReadLines(const std::string& path, size_t& lines) {
  auto start = std::chrono::steady_clock::now();
  TextFile t;
  AssignText(t, path);
  if (OpenTextShared(t, kModeReadDenyNone, 0) != 0) exit(1);
  std::string line;
  lines = 0;
  while (ReadTextLine(t, line)) ++lines;
  CloseText(t);
  return Seconds(start);
}

double ReadFloor(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  int fd = open(path.c_str(), O_RDONLY);
  static char buf[64 * 1024];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
  return Seconds(start);
}

}  // namespace

int main() {
  axtest::TempDir tmp("textbench");
  if (tmp.path().empty()) return 1;
  const std::string dir = tmp.path();
  constexpr size_t kSize = 50u << 20;
  struct Log {
    const char* what;
    std::string name;
    std::string piece;
  } logs[] = {{"one 50 MB line", dir + "/ONELINE.LOG", std::string(1 << 20, 'x')},
              {"50 MB of 80-character lines", dir + "/LINES.LOG",
               [] {
                 std::string s;
                 while (s.size() < (1u << 20)) s += "mk1" + std::string(75, 'y') + "\r\n";
                 return s;
               }()}};
  for (Log& log : logs) {
    {
      std::ofstream f(log.name, std::ios::binary);
      for (size_t n = 0; n < kSize; n += log.piece.size()) f << log.piece;
      f << "\r\n";
    }
    ReadFloor(log.name);  // the file in the page cache for both
    const double floor = ReadFloor(log.name);
    size_t lines = 0;
    const double reader = ReadLines(log.name, lines);
    printf("%-28s  ReadTextLine %.3f s (%zu lines), read() floor %.3f s, ratio %.1f\n", log.what,
           reader, lines, floor, reader / floor);
    unlink(log.name.c_str());
  }
  struct rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  printf("peak memory of the run: %ld KB\n", ru.ru_maxrss);
  return 0;
}
