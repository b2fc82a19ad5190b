// Test helper for process-level tests of the door programs (header only, so
// that it stays out of the door library).
//
// A ScreenProcess runs a program the way the BBS would:
//   - as a caller (Remote): the program's standard input and output are
//     pipes and the child runs in a new session (setsid) without a
//     controlling terminal, so there is no /dev/tty and the sysop's side
//     stays in memory; stderr goes to the file "stderr.txt" of the data
//     directory;
//   - at the sysop's console (Local): the program runs on a pseudo-terminal
//     of 80 x 25 that is its controlling terminal, standard input, output
//     and error.
// Everything the program writes is fed to a libvterm screen of 80 x 25, so a
// test reads back what a terminal shows: the text of a line, the character
// and the PC attribute of a cell (colours mapped back from ANSI to the PC
// order: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey, 8-15 bright; bit 7 blink). The raw bytes stay available for
// AVATAR and byte-level checks.
//
// DataDirectory makes a temporary data directory with the programs linked
// into it (the door's data directory is its own program directory) and the
// instruction pages copied in; file helpers read and write the game files.
//
// Typical use:
//   DataDirectory d;
//   ScreenProcess p;
//   p.Start(d.path, {d.Program("axbbs"), "/N:Ann", "/C:1"}, ScreenProcess::kRemote);
//   ASSERT_TRUE(p.WaitForText("pick a display mode")) << p.Dump();
//   p.Send("1");
//
// Needs libvterm (AX_HAVE_VTERM); without it only the raw byte functions
// work and ScreenAvailable() is false.
#ifndef AX_DOOR_SCREEN_TEST_UTIL_H_
#define AX_DOOR_SCREEN_TEST_UTIL_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef AX_HAVE_VTERM
#include <vterm.h>
#endif

namespace screen_test {

// Seconds a wait for the program may take (sanitizer builds are slow).
constexpr int kDefaultWaitMs = 20000;

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A temporary data directory, removed again by the destructor.
struct DataDirectory {
  std::string path;

  DataDirectory() {
    char tmpl[] = "/tmp/ax_door_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path = tmpl;
#ifdef AX_BINARY_DIR
    for (const char* prog : {"axbbs", "axdaily"}) {
      std::string from = std::string(AX_BINARY_DIR) + "/" + prog;
      if (std::filesystem::exists(from)) std::filesystem::create_symlink(from, path + "/" + prog);
    }
#endif
#ifdef AX_SOURCE_DIR
    for (const char* page : {"AXMAIN.INS", "AXGAME.INS"}) {
      std::string from = std::string(AX_SOURCE_DIR) + "/data/" + page;
      if (std::filesystem::exists(from)) std::filesystem::copy_file(from, path + "/" + page);
    }
#endif
  }
  ~DataDirectory() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  DataDirectory(const DataDirectory&) = delete;
  DataDirectory& operator=(const DataDirectory&) = delete;

  // The program's path inside the directory (its argv[0]).
  std::string Program(const std::string& name) const { return path + "/" + name; }
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::vector<uint8_t> Bytes(const std::string& name) const { return ReadBytes(File(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

  // Runs a program to its end with the directory as its working directory,
  // standard input empty and output discarded; returns its exit code (-1
  // when it could not be run or did not end in time).
  int RunQuietly(const std::vector<std::string>& argv, int timeoutMs = 120000) const {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      setsid();
      if (chdir(path.c_str()) != 0) _exit(126);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// One cell of the emulated screen.
struct Cell {
  char ch = ' ';
  uint8_t fg = 7;  // PC colour 0-15
  uint8_t bg = 0;  // PC colour 0-7
  bool blink = false;
  // The PC attribute byte of the cell.
  uint8_t Attribute() const {
    return static_cast<uint8_t>((blink ? 0x80 : 0) | (bg & 7) << 4 | (fg & 15));
  }
};

class ScreenProcess {
 public:
  enum Mode { kRemote, kLocal };
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  ScreenProcess() {
#ifdef AX_HAVE_VTERM
    vt_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt_, 0);
    VTermState* state = vterm_obtain_state(vt_);
    vterm_state_set_bold_highbright(state, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {
        nullptr, nullptr, nullptr, nullptr, &ScreenProcess::OnBell, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
#endif
  }
  ~ScreenProcess() {
    Stop();
#ifdef AX_HAVE_VTERM
    vterm_free(vt_);
#endif
  }
  ScreenProcess(const ScreenProcess&) = delete;
  ScreenProcess& operator=(const ScreenProcess&) = delete;

  static bool ScreenAvailable() {
#ifdef AX_HAVE_VTERM
    return true;
#else
    return false;
#endif
  }

  // Starts argv[0] with the arguments in directory cwd. Returns false when
  // the process could not be started.
  bool Start(const std::string& cwd, const std::vector<std::string>& argv, Mode mode) {
    mode_ = mode;
    int toChild = -1, fromChild = -1, slave = -1;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (mode == kRemote) {
      if (pipe(inPipe) != 0 || pipe(outPipe) != 0) return false;
      toChild = inPipe[1];
      fromChild = outPipe[0];
    } else {
      int master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
      struct winsize ws{};
      ws.ws_row = kRows;
      ws.ws_col = kColumns;
      ioctl(master, TIOCSWINSZ, &ws);
      slave = open(ptsname(master), O_RDWR | O_NOCTTY);
      if (slave < 0) return false;
      toChild = fromChild = master;
    }
    std::vector<std::string> args = argv;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setsid();
      if (chdir(cwd.c_str()) != 0) _exit(126);
      if (mode == kRemote) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        int err = open((cwd + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(err, 2);
      } else {
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
      }
      for (int fd = 3; fd < 256; ++fd) close(fd);
      std::vector<char*> cargs;
      for (std::string& a : args) cargs.push_back(a.data());
      cargs.push_back(nullptr);
      execv(cargs[0], cargs.data());
      _exit(127);
    }
    if (mode == kRemote) {
      close(inPipe[0]);
      close(outPipe[1]);
    } else {
      close(slave);
    }
    in_ = toChild;
    out_ = fromChild;
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // Sends keys to the program (the caller's line, or the sysop's keyboard).
  void Send(const std::string& keys) {
    size_t done = 0;
    while (done < keys.size()) {
      ssize_t n = write(in_, keys.data() + done, keys.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Waits until text shows on the screen, then a short settling pause (the
  // program empties its input right before it waits for a key, so keys sent
  // earlier than that would be lost). False on time-out or program end.
  bool WaitForText(const std::string& text, int timeoutMs = kDefaultWaitMs) {
    bool found = WaitUntil([&] { return ScreenContains(text); }, timeoutMs);
    if (found) Settle();
    return found;
  }

  // Waits until the raw output holds bytes (for AVATAR and other checks).
  bool WaitForBytes(const std::string& bytes, int timeoutMs = kDefaultWaitMs) {
    bool found = WaitUntil([&] { return raw_.find(bytes) != std::string::npos; }, timeoutMs);
    if (found) Settle();
    return found;
  }

  // Waits for the program to end; returns its exit code, or -1 after a
  // time-out (the program is then killed) or an end by a signal.
  int WaitExit(int timeoutMs = kDefaultWaitMs) {
    if (pid_ <= 0) return exitCode_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      Pump(20);
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        Pump(0);
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        Stop();
        return -1;
      }
    }
  }

  // Reads whatever output is waiting, for up to ms milliseconds.
  void Pump(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      struct pollfd p{out_, POLLIN, 0};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
      if (r <= 0) return;
      char buf[4096];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) {
        outClosed_ = true;
        return;
      }
      raw_.append(buf, static_cast<size_t>(n));
#ifdef AX_HAVE_VTERM
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
#endif
    }
  }

  // Everything the program has written so far, and a way to forget it (so
  // that a later check sees only what follows).
  const std::string& Raw() const { return raw_; }
  void ClearRaw() { raw_.clear(); }
  int Bells() const { return bells_; }

  // Line y (1-25) of the screen as 80 characters.
  std::string Line(int y) const {
    std::string s;
    for (int x = 1; x <= kColumns; ++x) s += At(x, y).ch;
    return s;
  }
  // Line y without its trailing spaces.
  std::string TrimmedLine(int y) const {
    std::string s = Line(y);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  bool ScreenContains(const std::string& text) const {
    for (int y = 1; y <= kRows; ++y) {
      if (Line(y).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Line (1-25) on which text first shows, 0 when it does not.
  int FindLine(const std::string& text) const {
    for (int y = 1; y <= kRows; ++y) {
      if (Line(y).find(text) != std::string::npos) return y;
    }
    return 0;
  }
  // Column (1-80) of text on line y, 0 when it is not there.
  int FindColumn(int y, const std::string& text) const {
    size_t at = Line(y).find(text);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
  }

  // The cell at column x, line y (both 1-based).
  Cell At(int x, int y) const {
    Cell c;
#ifdef AX_HAVE_VTERM
    VTermScreenCell vc;
    VTermPos pos{y - 1, x - 1};
    if (!vterm_screen_get_cell(screen_, pos, &vc)) return c;
    uint32_t ch = vc.chars[0];
    c.ch = ch == 0 ? ' ' : static_cast<char>(ch & 0xFF);
    c.fg = PcColour(vc.fg, 7);
    if (vc.attrs.bold && c.fg < 8) c.fg = static_cast<uint8_t>(c.fg + 8);
    c.bg = static_cast<uint8_t>(PcColour(vc.bg, 0) & 7);
    c.blink = vc.attrs.blink;
#else
    (void)x;
    (void)y;
#endif
    return c;
  }

  // The PC attribute of the first cell of text on line y (0xFF when absent).
  uint8_t AttributeOf(int y, const std::string& text) const {
    int x = FindColumn(y, text);
    return x == 0 ? 0xFF : At(x, y).Attribute();
  }

  // The whole screen as text, for failure messages.
  std::string Dump() const {
    std::string s = "\n";
    for (int y = 1; y <= kRows; ++y) s += "|" + TrimmedLine(y) + "\n";
    return s;
  }

  // Kills the program when it still runs and closes the connection.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (in_ >= 0 && in_ != out_) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
  }

  // Closes the program's input (a caller hanging up on a pipe line).
  void CloseInput() {
    if (mode_ == kRemote && in_ >= 0) {
      close(in_);
      in_ = -1;
    }
  }

 private:
  template <typename F>
  bool WaitUntil(F done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (done()) return true;
      if (outClosed_ || std::chrono::steady_clock::now() > deadline) {
        Pump(50);
        return done();
      }
      Pump(30);
    }
  }

  void Settle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) Pump(30);
  }

#ifdef AX_HAVE_VTERM
  // ANSI colour index (red 1, green 2, yellow 3, blue 4, ...) to PC colour.
  static uint8_t PcColour(const VTermColor& col, uint8_t fallback) {
    static const uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if ((col.type & (VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_DEFAULT_BG)) != 0) return fallback;
    if (!VTERM_COLOR_IS_INDEXED(&col)) return fallback;
    uint8_t idx = col.indexed.idx;
    if (idx < 8) return kAnsiToPc[idx];
    if (idx < 16) return static_cast<uint8_t>(kAnsiToPc[idx - 8] + 8);
    return fallback;
  }
  static int OnBell(void* user) {
    ++static_cast<ScreenProcess*>(user)->bells_;
    return 1;
  }
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
#endif
  Mode mode_ = kRemote;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int exitCode_ = -1;
  bool outClosed_ = false;
  int bells_ = 0;
  std::string raw_;
};

}  // namespace screen_test

#endif  // AX_DOOR_SCREEN_TEST_UTIL_H_
