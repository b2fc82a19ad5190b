// The console view and the sysop's terminal.
#include "kit/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "kit/avatar_codes.h"
#include "kit/kit_vars.h"
#include "kit/runtime.h"

namespace {

constexpr int kColumns = 80;
constexpr int kLines = 25;
constexpr uint8_t kNormalAttr = 0x07;
constexpr int kStallSeconds = 2;  // a sysop's terminal that takes nothing this long is skipped

// The view itself; written by every drawing routine below.
ConsoleCell g_cells[kLines][kColumns];
// What the terminal shows, as of the last drawing (valid where g_known).
ConsoleCell g_shown[kLines][kColumns];
bool g_known[kLines];    // the terminal's line matches g_shown
bool g_touched[kLines];  // the line was written since the last drawing

// The direct screen's window, cursor (whole screen, 1-based), attribute and
// saved cursor; set by the routines of the direct screen.
int g_left = 1, g_top = 1, g_right = kColumns, g_bottom = kLines;
int g_x = 1, g_y = 1;
uint8_t g_attr = kNormalAttr;
int g_savedX = 1, g_savedY = 1;

// The terminal's cursor and colours as the renderer left them (0 and -1 for
// unknown).
int g_termX = 0, g_termY = 0;
int g_termAttr = -1;

// Where the local output goes: decided from LocalMode by Decide(), or set
// by ConsoleUseSink.
bool g_decided = false;
bool g_decidedFor = true;  // the LocalMode value the decision was made for
bool g_decidedOffStreams = false;  // ... and whether the caller was off the standard streams
bool g_explicitSink = false;
int g_sinkFd = -1;
bool g_sinkTerminal = false;
int g_ttyFd = -1;  // /dev/tty when opened for a caller's session
int g_keyboardFd = -1;
bool g_keyboardTerminal = false;

// Bytes waiting for the sink, and since when something has been waiting.
std::string g_pending;
bool g_dirty = false;
std::chrono::steady_clock::time_point g_dirtySince;
// Plain-line output: a line has been started and not yet ended.
bool g_lineOpen = false;
// The view was shown at the last flush (LocalDisplay Avatar or Direct).
bool g_viewShown = true;
// The default sink is a terminal the view has taken over (cleared, so that
// the terminal and the view agree); set by TakeTerminal.
bool g_owned = false;
// The sink took nothing for kStallSeconds: skipped until it can take output.
bool g_stalled = false;
// Set while the program is ending: a failed write no longer ends it.
bool g_finishing = false;
// Write calls made to the sink (by WritePending).
size_t g_writeCount = 0;

// Raw mode, set by ConsoleRawMode.
bool g_raw = false;
bool g_atExitSet = false;
struct termios g_savedTermios;

// AVATAR interpretation: windows 0-255 with their own attribute and cursor;
// the current one; bytes of an incomplete sequence.
struct AvatarWindow {
  bool defined;
  int left, top, right, bottom;
  uint8_t attr;
  int x, y;
};
AvatarWindow g_avatar[256];
int g_avatarCurrent = 0;
std::string g_avatarTail;
// What one AVATAR command may still expand to: characters shown and codes
// carried out, nested repeats included. Set for each command of the
// stream; a repeat stops where it runs out (nested repeats could otherwise
// ask for some 10^12 characters).
constexpr int kAvatarExpansionMax = 4096;
int g_avatarBudget = kAvatarExpansionMax;

const char* const kCp437[256] = {
    " ", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2",
    "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",
    "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8",
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "\xe2\x8c\x82",
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",
};

void MarkDirty() {
  if (!g_dirty) {
    g_dirty = true;
    g_dirtySince = std::chrono::steady_clock::now();
  }
}

// ---- Where the output goes -----------------------------------------------

// True when fd is the device that a describes: the same device node, the
// same character device, or (as /dev/tty is a node of its own) the
// controlling terminal of this session.
bool SameDevice(const struct stat& a, int fd) {
  struct stat b;
  if (fstat(fd, &b) != 0) return false;
  if (isatty(fd) == 1 && tcgetsid(fd) == getsid(0)) return true;
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev) return true;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void CloseTty() {
  if (g_ttyFd >= 0) {
    close(g_ttyFd);
    g_ttyFd = -1;
  }
}

void RawOff();

// The caller's line is a serial device or a socket, not the standard
// input and output.
bool CallerOffStreams() { return CommType == 2 || CommType == 4; }

// Where the local output goes when no sink was set: a descriptor (-1 for
// none) and whether it is a terminal.
struct SinkChoice {
  int fd = -1;
  bool terminal = false;
};

// No caller: the standard output, and the standard input for the keyboard.
SinkChoice UseStandardStreams() {
  g_keyboardFd = STDIN_FILENO;
  g_keyboardTerminal = isatty(STDIN_FILENO) == 1;
  return SinkChoice{STDOUT_FILENO, isatty(STDOUT_FILENO) == 1};
}

// The caller on a serial device or a socket: a terminal on the standard
// streams is the sysop's console, when the door runs in its foreground
// (started from the sysop's shell, not in the background of a BBS that runs
// on a terminal). Drawn through a description of its own that never blocks.
SinkChoice UseForegroundTerminal() {
  if (isatty(STDOUT_FILENO) != 1 || tcgetpgrp(STDOUT_FILENO) != getpgrp()) return SinkChoice{};
  int fd = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return SinkChoice{};
  g_ttyFd = fd;
  if (isatty(STDIN_FILENO) == 1) {
    g_keyboardFd = STDIN_FILENO;
    g_keyboardTerminal = true;
  }
  return SinkChoice{fd, true};
}

// The caller on the standard streams: the controlling terminal, for the
// drawing and the keyboard, when it is not the caller's stream.
SinkChoice UseControllingTerminal() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return SinkChoice{};
  struct stat tty;
  if (fstat(fd, &tty) != 0 || SameDevice(tty, STDIN_FILENO) || SameDevice(tty, STDOUT_FILENO)) {
    close(fd);
    return SinkChoice{};
  }
  g_ttyFd = fd;
  g_keyboardFd = fd;
  g_keyboardTerminal = true;
  return SinkChoice{fd, true};
}

// Chooses the sysop's terminal for the current LocalMode and line.
void Decide() {
  if (g_decided && g_decidedFor == LocalMode && g_decidedOffStreams == CallerOffStreams()) return;
  RawOff();
  CloseTty();
  g_decided = true;
  g_decidedFor = LocalMode;
  g_decidedOffStreams = CallerOffStreams();
  g_owned = false;
  g_keyboardFd = -1;
  g_keyboardTerminal = false;
  SinkChoice sink = LocalMode             ? UseStandardStreams()
                    : g_decidedOffStreams ? UseForegroundTerminal()
                                          : UseControllingTerminal();
  if (!g_explicitSink) {
    g_sinkFd = sink.fd;
    g_sinkTerminal = sink.terminal;
  }
}

// The local output is the view (interpreted AVATAR or the direct screen),
// not a byte stream.
bool ViewMode() {
  return LocalDisplay == DisplayMode::Avatar || LocalDisplay == DisplayMode::Direct;
}

// Someone may look at the view: it is drawn somewhere, or kept in memory on
// request. Otherwise the view's drawing routines do nothing.
bool ViewSeen() {
  Decide();
  return g_sinkFd >= 0 || g_explicitSink;
}

// The first drawing on the sysop's terminal clears it, so that it shows
// exactly the view (blank where the view is blank) from then on.
void TakeTerminal() {
  if (g_owned || g_explicitSink) return;
  g_owned = true;
  g_pending += "\x1b[0m\x1b[2J\x1b[1;1H";
  for (int y = 0; y < kLines; ++y) {
    for (int x = 0; x < kColumns; ++x) g_shown[y][x] = ConsoleCell{' ', kNormalAttr};
    g_known[y] = true;
    g_touched[y] = true;
  }
  g_termX = g_termY = 1;
  g_termAttr = -1;
}

// Plain lines are written when the view is shown on something that is not
// a terminal.
bool PlainLines() {
  Decide();
  return g_sinkFd >= 0 && !g_sinkTerminal && ViewMode();
}

void PlainChar(uint8_t c) {
  if (!PlainLines()) return;
  g_pending += static_cast<char>(c);
  g_lineOpen = true;
  MarkDirty();
}

void PlainNewLine() {
  if (!PlainLines()) return;
  g_pending += '\n';
  g_lineOpen = false;
  MarkDirty();
}

// A cursor movement ends the plain line that was started.
void PlainBreak() {
  if (g_lineOpen && PlainLines()) PlainNewLine();
}

void Bell() {
  Decide();
  if (g_sinkFd >= 0 && g_sinkTerminal) {
    g_pending += '\a';
    MarkDirty();
  }
}

// What is pending is dropped, and the view is drawn whole next time.
void DropPending() {
  g_pending.clear();
  ConsoleInvalidate();
}

bool SinkWritable(int timeoutMs) {
  struct pollfd p = {g_sinkFd, POLLOUT, 0};
  return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLOUT);
}

// A write that would block: waits a little for the sink, false once it has
// taken nothing for kStallSeconds.
bool WaitForSink(std::chrono::steady_clock::time_point lastProgress) {
  if (std::chrono::steady_clock::now() - lastProgress >= std::chrono::seconds(kStallSeconds))
    return false;
  SinkWritable(100);
  return true;
}

void WritePending() {
  Decide();
  if (g_sinkFd < 0) {
    g_pending.clear();
    return;
  }
  if (g_stalled) {
    // Skipped until the terminal takes output again.
    if (!SinkWritable(0)) {
      DropPending();
      return;
    }
    g_stalled = false;
  }
  size_t done = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (done < g_pending.size()) {
    ssize_t n = write(g_sinkFd, g_pending.data() + done, g_pending.size() - done);
    ++g_writeCount;
    if (n > 0) {
      done += static_cast<size_t>(n);
      lastProgress = std::chrono::steady_clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A terminal that takes nothing (no one reads it) does not hold the
      // caller's session: what is left is dropped, and the view is drawn
      // whole once the terminal takes output again.
      if (WaitForSink(lastProgress)) continue;
      DropPending();
      g_stalled = true;
      return;
    }
    int err = n < 0 ? errno : EIO;
    g_pending.clear();
    if (g_finishing) {
      g_sinkFd = -1;
      return;
    }
    RunTimeError(DosErrorFromErrno(err));
  }
  g_pending.clear();
}

// ---- Raw mode -----------------------------------------------------------

void RawOff() {
  if (!g_raw) return;
  g_raw = false;
  if (g_keyboardFd >= 0) tcsetattr(g_keyboardFd, TCSADRAIN, &g_savedTermios);
}

void RawOffAtExit() { RawOff(); }

// ---- Drawing the view ---------------------------------------------------

void SetCell(int x, int y, uint8_t ch, uint8_t attr) {
  g_cells[y - 1][x - 1] = ConsoleCell{static_cast<char>(ch), attr};
  g_touched[y - 1] = true;
  MarkDirty();
}

struct Box {
  int left, top, right, bottom;
};

void ScrollUp(const Box& b, uint8_t attr) {
  for (int y = b.top; y < b.bottom; ++y) {
    for (int x = b.left; x <= b.right; ++x) g_cells[y - 1][x - 1] = g_cells[y][x - 1];
    g_touched[y - 1] = true;
  }
  for (int x = b.left; x <= b.right; ++x) SetCell(x, b.bottom, ' ', attr);
}

void LineFeed(const Box& b, uint8_t attr) {
  if (g_y < b.bottom) {
    ++g_y;
  } else {
    ScrollUp(b, attr);
  }
}

// One byte of text at the cursor, inside box b, in attribute attr.
void PutChar(uint8_t c, const Box& b, uint8_t attr) {
  switch (c) {
    case 7:
      Bell();
      return;
    case 8:
      if (g_x > b.left) --g_x;
      return;
    case 10:
      LineFeed(b, attr);
      PlainNewLine();
      return;
    case 13:
      g_x = b.left;
      return;
    default:
      SetCell(g_x, g_y, c, attr);
      PlainChar(c);
      if (++g_x > b.right) {
        g_x = b.left;
        LineFeed(b, attr);
      }
  }
}

void FillArea(int left, int top, int right, int bottom, uint8_t attr) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) SetCell(x, y, ' ', attr);
}

Box DirectBox() { return Box{g_left, g_top, g_right, g_bottom}; }

// The SGR sequence that sets a PC attribute on an ANSI terminal.
void AppendAttr(std::string& out, uint8_t attr) {
  static const char kAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  out += "\x1b[0;3";
  out += kAnsi[attr & 7];
  out += ";4";
  out += kAnsi[(attr >> 4) & 7];
  if (attr & 0x08) out += ";1";
  if (attr & 0x80) out += ";5";
  out += 'm';
}

void AppendMove(std::string& out, int x, int y) {
  if (g_termX == x && g_termY == y) return;
  out += "\x1b[";
  out += std::to_string(y);
  out += ';';
  out += std::to_string(x);
  out += 'H';
  g_termX = x;
  g_termY = y;
}

void AppendCell(std::string& out, int x, int y) {
  const ConsoleCell& c = g_cells[y - 1][x - 1];
  AppendMove(out, x, y);
  if (g_termAttr != c.attr) {
    AppendAttr(out, c.attr);
    g_termAttr = c.attr;
  }
  out += kCp437[static_cast<uint8_t>(c.ch)];
  g_shown[y - 1][x - 1] = c;
  // After the last column the terminal's cursor waits to wrap: unknown.
  g_termX = x < kColumns ? x + 1 : 0;
}

// ---- AVATAR -------------------------------------------------------------

AvatarWindow& CurrentAvatar() { return g_avatar[g_avatarCurrent]; }

Box AvatarBox() {
  const AvatarWindow& w = CurrentAvatar();
  return Box{w.left, w.top, w.right, w.bottom};
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Length of the complete AVATAR command at s[i], 0 when incomplete.
size_t AvatarLength(const std::string& s, size_t i) {
  size_t left = s.size() - i;
  uint8_t c = static_cast<uint8_t>(s[i]);
  if (c == avatar::kRepeatChar) return left >= 3 ? 3 : 0;
  if (c != avatar::kLead) return 1;
  if (left < 2) return 0;
  size_t need;
  switch (static_cast<uint8_t>(s[i + 1])) {
    case avatar::kSetAttribute: need = 3; break;
    case avatar::kGoto: need = 4; break;
    case avatar::kClearArea: need = 5; break;
    case avatar::kOpenWindow: need = 8; break;
    case avatar::kSelectWindow: need = 3; break;
    case avatar::kExtendedLevel: need = 3; break;
    case avatar::kRepeatPattern:
      if (left < 3) return 0;
      need = 4 + static_cast<uint8_t>(s[i + 2]);
      break;
    default: need = 2; break;
  }
  return left >= need ? need : 0;
}

void AvatarRun(const std::string& s, int depth);

// Character c count times, as far as the expansion budget goes.
void AvatarRepeatChar(uint8_t c, int count) {
  const AvatarWindow& w = CurrentAvatar();
  Box b = AvatarBox();
  for (int k = 0; k < count && g_avatarBudget > 0; ++k, --g_avatarBudget) PutChar(c, b, w.attr);
}

void AvatarClearWindow() {
  Box b = AvatarBox();
  PlainBreak();
  FillArea(b.left, b.top, b.right, b.bottom, CurrentAvatar().attr);
  g_x = b.left;
  g_y = b.top;
}

// The cursor to (line, column) of the window, kept inside it.
void AvatarGoto(int line, int column) {
  Box b = AvatarBox();
  PlainBreak();
  g_y = Clamp(b.top + line - 1, b.top, b.bottom);
  g_x = Clamp(b.left + column - 1, b.left, b.right);
}

// Clears lines x columns from the cursor (within the screen), which sets
// the window's attribute.
void AvatarClearArea(uint8_t attr, int lines, int columns) {
  AvatarWindow& w = CurrentAvatar();
  PlainBreak();
  w.attr = attr & 0x7F;
  if (lines > 0 && columns > 0)
    FillArea(g_x, g_y, std::min(kColumns, g_x + columns - 1), std::min(kLines, g_y + lines - 1),
             w.attr);
}

// Defines window n (an area outside the screen is ignored). Its cursor is
// the current one when that lies inside it, else its top left; opening the
// current window again moves the cursor there.
void AvatarOpenWindow(uint8_t n, uint8_t attr, int top, int left, int bottom, int right) {
  if (top < 1 || left < 1 || bottom > kLines || right > kColumns || top > bottom || left > right)
    return;
  AvatarWindow& w = g_avatar[n];
  bool inside = g_x >= left && g_x <= right && g_y >= top && g_y <= bottom;
  w = AvatarWindow{true, left, top, right, bottom, attr, inside ? g_x : left, inside ? g_y : top};
  if (n == g_avatarCurrent) {
    g_x = w.x;
    g_y = w.y;
  }
}

// Makes window n (if defined) the current one: the cursor is kept with the
// window left and taken from the window selected.
void AvatarSelectWindow(uint8_t n) {
  if (!g_avatar[n].defined) return;
  PlainBreak();
  AvatarWindow& was = CurrentAvatar();
  was.x = g_x;
  was.y = g_y;
  g_avatarCurrent = n;
  g_x = g_avatar[n].x;
  g_y = g_avatar[n].y;
}

// Carries out the commands of a pattern count times; patterns nest four
// deep at most.
void AvatarRepeatPattern(const std::string& pattern, int count, int depth) {
  if (depth >= 4) return;
  for (int k = 0; k < count && g_avatarBudget > 0; ++k) AvatarRun(pattern, depth + 1);
}

// One code after kLead: p[1] the code, its arguments from p[2], n bytes in
// all.
void AvatarCode(const uint8_t* p, size_t n, int depth) {
  AvatarWindow& w = CurrentAvatar();
  Box b = AvatarBox();
  switch (p[1]) {
    case avatar::kSetAttribute: w.attr = p[2] & 0x7F; break;
    case avatar::kBlinkOn: w.attr |= 0x80; break;
    case avatar::kCursorUp: if (g_y > b.top) --g_y; break;
    case avatar::kCursorDown: if (g_y < b.bottom) ++g_y; break;
    case avatar::kCursorLeft: if (g_x > b.left) --g_x; break;
    case avatar::kCursorRight: if (g_x < b.right) ++g_x; break;
    case avatar::kClearToEndOfLine: FillArea(g_x, g_y, b.right, g_y, w.attr); break;
    case avatar::kGoto: AvatarGoto(p[2], p[3]); break;
    case avatar::kClearArea: AvatarClearArea(p[2], p[3], p[4]); break;
    case avatar::kOpenWindow: AvatarOpenWindow(p[2], p[3], p[4], p[5], p[6], p[7]); break;
    case avatar::kSelectWindow: AvatarSelectWindow(p[2]); break;
    case avatar::kRepeatPattern:
      AvatarRepeatPattern(std::string(reinterpret_cast<const char*>(p + 3), p[2]), p[n - 1], depth);
      break;
    default: break;  // kExtendedLevel and unknown codes: nothing shown
  }
}

// Carries out one complete AVATAR command (or one text byte) of n bytes,
// inside depth nested repeats.
void AvatarCommand(const uint8_t* p, size_t n, int depth) {
  if (g_avatarBudget <= 0) return;
  --g_avatarBudget;  // every command counts, so that empty repeats add up too
  switch (p[0]) {
    case avatar::kRepeatChar: AvatarRepeatChar(p[1], p[2]); break;
    case avatar::kClearWindow: AvatarClearWindow(); break;
    case avatar::kLead: if (n >= 2) AvatarCode(p, n, depth); break;
    default: PutChar(p[0], AvatarBox(), CurrentAvatar().attr); break;
  }
}

void AvatarRun(const std::string& s, int depth) {
  size_t i = 0;
  while (i < s.size()) {
    size_t n = AvatarLength(s, i);
    if (n == 0) break;  // incomplete at the end of a pattern: dropped
    AvatarCommand(reinterpret_cast<const uint8_t*>(s.data()) + i, n, depth);
    i += n;
  }
}

// Blank view and AVATAR window 0 at program start.
const bool g_started = (ConsoleResetForTest(), true);

}  // namespace

// ---- Keyboard -------------------------------------------------------------

int ConsoleKeyboardFd() {
  Decide();
  return g_keyboardFd;
}

bool ConsoleKeyboardIsTerminal() {
  Decide();
  return g_keyboardTerminal;
}

void ConsoleRawMode(bool on) {
  Decide();
  if (!on) {
    RawOff();
    return;
  }
  if (g_raw || g_keyboardFd < 0 || !g_keyboardTerminal) return;
  if (tcgetattr(g_keyboardFd, &g_savedTermios) != 0) return;
  struct termios raw = g_savedTermios;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(g_keyboardFd, TCSADRAIN, &raw) != 0) return;
  g_raw = true;
  if (!g_atExitSet) {
    g_atExitSet = true;
    atexit(RawOffAtExit);
  }
}

// ---- Output ---------------------------------------------------------------

void ConsoleWriteStream(const std::string& bytes) {
  Decide();
  if (g_sinkFd < 0 || bytes.empty()) return;
  g_pending += bytes;
  MarkDirty();
  if (g_pending.size() >= 16384) ConsoleFlush();
}

void ConsoleFlush() {
  Decide();
  bool view = ViewMode();
  if (view != g_viewShown) {
    if (view) ConsoleInvalidate();
    g_viewShown = view;
  }
  if (view && g_sinkFd >= 0 && g_sinkTerminal) {
    TakeTerminal();
    g_pending += ConsoleRenderDifference();
  }
  g_dirty = false;
  WritePending();
}

void ConsoleFlushIfStale() {
  if (!g_dirty) return;
  if (std::chrono::steady_clock::now() - g_dirtySince >= std::chrono::milliseconds(100))
    ConsoleFlush();
}

bool ConsoleIsTerminal() {
  Decide();
  return g_sinkFd >= 0 && g_sinkTerminal;
}

void ConsoleUseSink(int fd, bool terminal) {
  Decide();
  g_explicitSink = true;
  g_sinkFd = fd;
  g_sinkTerminal = terminal;
  g_stalled = false;
  g_pending.clear();
  g_lineOpen = false;
  g_dirty = false;
  for (int y = 0; y < kLines; ++y) g_known[y] = false;
  g_termX = g_termY = 0;
  g_termAttr = -1;
}

void ConsoleUseDefaultSink() {
  g_explicitSink = false;
  g_decided = false;
  g_owned = false;
  Decide();
  g_pending.clear();
  g_lineOpen = false;
}

void ConsoleFinish() {
  g_finishing = true;
  Decide();
  if (g_sinkFd >= 0 && g_sinkTerminal) {
    bool view = ViewMode();
    if (view) {
      if (!g_viewShown) ConsoleInvalidate();
      TakeTerminal();
      g_pending += ConsoleRenderDifference();
    }
    g_pending += "\x1b[0m";
  } else if (g_lineOpen && PlainLines()) {
    PlainNewLine();
  }
  WritePending();
  RawOff();
  g_finishing = false;
}

// ---- The direct screen ----------------------------------------------------

void ConsoleSetWindow(int left, int top, int right, int bottom) {
  if (right > kColumns) right = kColumns;
  if (bottom > kLines) bottom = kLines;
  if (left < 1 || top < 1 || left > right || top > bottom) return;
  PlainBreak();
  g_left = left;
  g_top = top;
  g_right = right;
  g_bottom = bottom;
  g_x = left;
  g_y = top;
}

void ConsoleGetWindow(int& left, int& top, int& right, int& bottom) {
  left = g_left;
  top = g_top;
  right = g_right;
  bottom = g_bottom;
}

void ConsoleGotoXY(int x, int y) {
  int ax = g_left + x - 1, ay = g_top + y - 1;
  if (x < 1 || y < 1 || ax > g_right || ay > g_bottom) return;
  if (ax != g_x || ay != g_y) PlainBreak();
  g_x = ax;
  g_y = ay;
}

int ConsoleWhereX() { return g_x - g_left + 1; }
int ConsoleWhereY() { return g_y - g_top + 1; }

void ConsoleSetTextColour(uint8_t foregroundAndBlink) {
  g_attr = static_cast<uint8_t>((g_attr & 0x70) | (foregroundAndBlink & 0x8F));
}

void ConsoleSetBackground(uint8_t colour) {
  g_attr = static_cast<uint8_t>((g_attr & 0x8F) | ((colour & 7) << 4));
}

uint8_t ConsoleTextAttr() { return g_attr; }
void ConsoleSetTextAttr(uint8_t attr) { g_attr = attr; }

void ConsoleClearWindow() {
  if (!ViewSeen()) return;
  PlainBreak();
  FillArea(g_left, g_top, g_right, g_bottom, g_attr);
  g_x = g_left;
  g_y = g_top;
}

void ConsoleClearToEndOfLine() {
  if (ViewSeen()) FillArea(g_x, g_y, g_right, g_y, g_attr);
}

void ConsoleWrite(const std::string& s) {
  if (!ViewSeen()) return;
  Box b = DirectBox();
  for (char c : s) PutChar(static_cast<uint8_t>(c), b, g_attr);
}

void ConsoleSaveCursor() {
  g_savedX = g_x;
  g_savedY = g_y;
}

void ConsoleRestoreCursor() {
  if (g_savedX != g_x || g_savedY != g_y) PlainBreak();
  g_x = g_savedX;
  g_y = g_savedY;
}

void ConsoleAvatar(const std::string& bytes) {
  if (!ViewSeen()) return;
  g_avatarTail += bytes;
  size_t i = 0;
  while (i < g_avatarTail.size()) {
    size_t n = AvatarLength(g_avatarTail, i);
    if (n == 0) break;
    g_avatarBudget = kAvatarExpansionMax;
    AvatarCommand(reinterpret_cast<const uint8_t*>(g_avatarTail.data()) + i, n, 0);
    i += n;
  }
  g_avatarTail.erase(0, i);
}

void ConsoleResetAvatar() {
  for (auto& w : g_avatar) w.defined = false;
  g_avatar[0] = AvatarWindow{true, 1, 1, kColumns, kLines, kNormalAttr, g_x, g_y};
  g_avatarCurrent = 0;
  g_avatarTail.clear();
}

void ConsoleRestoreScreen() {
  ConsoleSetWindow(1, 1, kColumns, kLines);
  g_attr = kNormalAttr;
  ConsoleGotoXY(1, kLines);
  ConsoleClearToEndOfLine();
}

// ---- Reading the view -------------------------------------------------------

ConsoleCell ConsoleCellAt(int column, int line) {
  if (column < 1 || column > kColumns || line < 1 || line > kLines) return ConsoleCell{' ', 0};
  return g_cells[line - 1][column - 1];
}

std::string ConsoleLineText(int line) {
  std::string s;
  for (int x = 1; x <= kColumns; ++x) s += ConsoleCellAt(x, line).ch;
  return s;
}

int ConsoleCursorColumn() { return g_x; }
int ConsoleCursorLine() { return g_y; }

std::string ConsoleRenderDifference() {
  std::string out;
  for (int y = 1; y <= kLines; ++y) {
    if (!g_known[y - 1]) {
      if (!g_touched[y - 1]) continue;
      for (int x = 1; x <= kColumns; ++x) AppendCell(out, x, y);
      g_known[y - 1] = true;
    } else if (g_touched[y - 1]) {
      for (int x = 1; x <= kColumns; ++x) {
        const ConsoleCell& c = g_cells[y - 1][x - 1];
        const ConsoleCell& s = g_shown[y - 1][x - 1];
        if (c.ch != s.ch || c.attr != s.attr) AppendCell(out, x, y);
      }
    }
    g_touched[y - 1] = false;
  }
  if (!out.empty() || g_termX != g_x || g_termY != g_y) AppendMove(out, g_x, g_y);
  return out;
}

size_t ConsoleWriteCount() { return g_writeCount; }

void ConsoleInvalidate() {
  for (int y = 0; y < kLines; ++y) {
    g_known[y] = false;
    g_touched[y] = true;
  }
  g_termX = g_termY = 0;
  g_termAttr = -1;
}

void ConsoleResetForTest() {
  for (int y = 0; y < kLines; ++y) {
    for (int x = 0; x < kColumns; ++x) g_cells[y][x] = g_shown[y][x] = ConsoleCell{' ', kNormalAttr};
    g_known[y] = false;
    g_touched[y] = false;
  }
  g_left = g_top = 1;
  g_right = kColumns;
  g_bottom = kLines;
  g_x = g_y = 1;
  g_savedX = g_savedY = 1;
  g_attr = kNormalAttr;
  g_termX = g_termY = 0;
  g_termAttr = -1;
  g_pending.clear();
  g_lineOpen = false;
  g_dirty = false;
  g_viewShown = true;
  g_owned = false;
  g_stalled = false;
  ConsoleResetAvatar();
}
