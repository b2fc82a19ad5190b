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
#include "kit/kit_state.h"
#include "kit/runtime.h"

namespace {

constexpr int kColumns = kViewColumns;
constexpr int kLines = kViewLines;
constexpr int kStallSeconds = 2;  // a sysop's terminal that takes nothing this long is skipped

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
  if (!Kit.view.Dirty) {
    Kit.view.Dirty = true;
    Kit.view.DirtySince = std::chrono::steady_clock::now();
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
  if (Kit.view.TtyFd >= 0) {
    close(Kit.view.TtyFd);
    Kit.view.TtyFd = -1;
  }
}

void RawOff();

// The caller's line is a serial device or a socket, not the standard
// input and output.
bool CallerOffStreams() { return Kit.line.CommType.Ops().OffStreams; }

// Where the local output goes when no sink was set: a descriptor (-1 for
// none) and whether it is a terminal.
struct SinkChoice {
  int fd = -1;
  bool terminal = false;
};

// No caller: the standard output, and the standard input for the keyboard.
SinkChoice UseStandardStreams() {
  Kit.view.KeyboardFd = STDIN_FILENO;
  Kit.view.KeyboardTerminal = isatty(STDIN_FILENO) == 1;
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
  Kit.view.TtyFd = fd;
  if (isatty(STDIN_FILENO) == 1) {
    Kit.view.KeyboardFd = STDIN_FILENO;
    Kit.view.KeyboardTerminal = true;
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
  Kit.view.TtyFd = fd;
  Kit.view.KeyboardFd = fd;
  Kit.view.KeyboardTerminal = true;
  return SinkChoice{fd, true};
}

// Chooses the sysop's terminal for the current LocalMode and line.
void Decide() {
  if (Kit.view.Decided && Kit.view.DecidedFor == Kit.session.LocalMode &&
      Kit.view.DecidedOffStreams == CallerOffStreams())
    return;
  RawOff();
  CloseTty();
  Kit.view.Decided = true;
  Kit.view.DecidedFor = Kit.session.LocalMode;
  Kit.view.DecidedOffStreams = CallerOffStreams();
  Kit.view.Owned = false;
  Kit.view.KeyboardFd = -1;
  Kit.view.KeyboardTerminal = false;
  SinkChoice sink = Kit.session.LocalMode             ? UseStandardStreams()
                    : Kit.view.DecidedOffStreams ? UseForegroundTerminal()
                                          : UseControllingTerminal();
  if (!Kit.view.ExplicitSink) {
    Kit.view.SinkFd = sink.fd;
    Kit.view.SinkTerminal = sink.terminal;
  }
}

// The local output is the view (interpreted AVATAR or the direct screen),
// not a byte stream.
bool ViewMode() { return Kit.output.LocalDisplay.Ops().View; }

// Someone may look at the view: it is drawn somewhere, or kept in memory on
// request. Otherwise the view's drawing routines do nothing.
bool ViewSeen() {
  Decide();
  return Kit.view.SinkFd >= 0 || Kit.view.ExplicitSink;
}

// The first drawing on the sysop's terminal clears it, so that it shows
// exactly the view (blank where the view is blank) from then on.
void TakeTerminal() {
  if (Kit.view.Owned || Kit.view.ExplicitSink) return;
  Kit.view.Owned = true;
  Kit.view.Pending += "\x1b[0m\x1b[2J\x1b[1;1H";
  for (int y = 0; y < kLines; ++y) {
    for (int x = 0; x < kColumns; ++x) Kit.view.Shown[y][x] = ConsoleCell{' ', kNormalAttribute};
    Kit.view.Known[y] = true;
    Kit.view.Touched[y] = true;
  }
  Kit.view.TermX = Kit.view.TermY = 1;
  Kit.view.TermAttr = -1;
}

// Plain lines are written when the view is shown on something that is not
// a terminal.
bool PlainLines() {
  Decide();
  return Kit.view.SinkFd >= 0 && !Kit.view.SinkTerminal && ViewMode();
}

void PlainChar(uint8_t c) {
  if (!PlainLines()) return;
  Kit.view.Pending += static_cast<char>(c);
  Kit.view.LineOpen = true;
  MarkDirty();
}

void PlainNewLine() {
  if (!PlainLines()) return;
  Kit.view.Pending += '\n';
  Kit.view.LineOpen = false;
  MarkDirty();
}

// A cursor movement ends the plain line that was started.
void PlainBreak() {
  if (Kit.view.LineOpen && PlainLines()) PlainNewLine();
}

void Bell() {
  Decide();
  if (Kit.view.SinkFd >= 0 && Kit.view.SinkTerminal) {
    Kit.view.Pending += '\a';
    MarkDirty();
  }
}

// What is pending is dropped, and the view is drawn whole next time.
void DropPending() {
  Kit.view.Pending.clear();
  ConsoleInvalidate();
}

bool SinkWritable(int timeoutMs) {
  struct pollfd p = {Kit.view.SinkFd, POLLOUT, 0};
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

// A stalled sink is skipped until the terminal takes output again: true
// (and what is pending dropped) while it still takes nothing.
bool StillStalled() {
  if (!Kit.view.Stalled) return false;
  if (!SinkWritable(0)) {
    DropPending();
    return true;
  }
  Kit.view.Stalled = false;
  return false;
}

// A write to the sink failed: what is pending is dropped; the program's end
// gives the sink up, otherwise it is a run-time error.
void SinkWriteFailed(int err) {
  Kit.view.Pending.clear();
  if (Kit.view.Finishing) {
    Kit.view.SinkFd = -1;
    return;
  }
  RunTimeError(DosErrorFromErrno(err));
}

// Writes what is pending to the sink, waiting a little while it is full.
void WriteToSink() {
  size_t done = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (done < Kit.view.Pending.size()) {
    ssize_t n = write(Kit.view.SinkFd, Kit.view.Pending.data() + done, Kit.view.Pending.size() - done);
    ++Kit.view.WriteCount;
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
      Kit.view.Stalled = true;
      return;
    }
    SinkWriteFailed(n < 0 ? errno : EIO);
    return;
  }
  Kit.view.Pending.clear();
}

void WritePending() {
  Decide();
  if (Kit.view.SinkFd < 0) {
    Kit.view.Pending.clear();
    return;
  }
  if (StillStalled()) return;
  WriteToSink();
}

// ---- Raw mode -----------------------------------------------------------

void RawOff() {
  if (!Kit.view.Raw) return;
  Kit.view.Raw = false;
  if (Kit.view.KeyboardFd >= 0) tcsetattr(Kit.view.KeyboardFd, TCSADRAIN, &Kit.view.SavedTermios);
}

void RawOffAtExit() { RawOff(); }

// ---- Drawing the view ---------------------------------------------------

void SetCell(int x, int y, uint8_t ch, uint8_t attr) {
  Kit.view.Cells[y - 1][x - 1] = ConsoleCell{static_cast<char>(ch), attr};
  Kit.view.Touched[y - 1] = true;
  MarkDirty();
}

struct Box {
  int left, top, right, bottom;
};

void ScrollUp(const Box& b, uint8_t attr) {
  for (int y = b.top; y < b.bottom; ++y) {
    for (int x = b.left; x <= b.right; ++x) Kit.view.Cells[y - 1][x - 1] = Kit.view.Cells[y][x - 1];
    Kit.view.Touched[y - 1] = true;
  }
  for (int x = b.left; x <= b.right; ++x) SetCell(x, b.bottom, ' ', attr);
}

void LineFeed(const Box& b, uint8_t attr) {
  if (Kit.view.Y < b.bottom) {
    ++Kit.view.Y;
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
      if (Kit.view.X > b.left) --Kit.view.X;
      return;
    case 10:
      LineFeed(b, attr);
      PlainNewLine();
      return;
    case 13:
      Kit.view.X = b.left;
      return;
    default:
      SetCell(Kit.view.X, Kit.view.Y, c, attr);
      PlainChar(c);
      if (++Kit.view.X > b.right) {
        Kit.view.X = b.left;
        LineFeed(b, attr);
      }
  }
}

void FillArea(int left, int top, int right, int bottom, uint8_t attr) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) SetCell(x, y, ' ', attr);
}

Box DirectBox() { return Box{Kit.view.Left, Kit.view.Top, Kit.view.Right, Kit.view.Bottom}; }

// The SGR sequence that sets a PC attribute on an ANSI terminal.
void AppendAttr(std::string& out, uint8_t attr) {
  static const char kAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  out += "\x1b[0;3";
  out += kAnsi[attr & 7];
  out += ";4";
  out += kAnsi[(attr >> 4) & 7];
  if (attr & 0x08) out += ";1";
  if (attr & kBlinkBit) out += ";5";
  out += 'm';
}

void AppendMove(std::string& out, int x, int y) {
  if (Kit.view.TermX == x && Kit.view.TermY == y) return;
  out += "\x1b[";
  out += std::to_string(y);
  out += ';';
  out += std::to_string(x);
  out += 'H';
  Kit.view.TermX = x;
  Kit.view.TermY = y;
}

void AppendCell(std::string& out, int x, int y) {
  const ConsoleCell& c = Kit.view.Cells[y - 1][x - 1];
  AppendMove(out, x, y);
  if (Kit.view.TermAttr != c.attr) {
    AppendAttr(out, c.attr);
    Kit.view.TermAttr = c.attr;
  }
  out += kCp437[static_cast<uint8_t>(c.ch)];
  Kit.view.Shown[y - 1][x - 1] = c;
  // After the last column the terminal's cursor waits to wrap: unknown.
  Kit.view.TermX = x < kColumns ? x + 1 : 0;
}

// ---- AVATAR -------------------------------------------------------------

AvatarWindow& CurrentAvatar() { return Kit.view.Avatar[Kit.view.AvatarCurrent]; }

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
  for (int k = 0; k < count && Kit.view.AvatarBudget > 0; ++k, --Kit.view.AvatarBudget) PutChar(c, b, w.attr);
}

void AvatarClearWindow() {
  Box b = AvatarBox();
  PlainBreak();
  FillArea(b.left, b.top, b.right, b.bottom, CurrentAvatar().attr);
  Kit.view.X = b.left;
  Kit.view.Y = b.top;
}

// The cursor to (line, column) of the window, kept inside it.
void AvatarGoto(int line, int column) {
  Box b = AvatarBox();
  PlainBreak();
  Kit.view.Y = Clamp(b.top + line - 1, b.top, b.bottom);
  Kit.view.X = Clamp(b.left + column - 1, b.left, b.right);
}

// Clears lines x columns from the cursor (within the screen), which sets
// the window's attribute.
void AvatarClearArea(uint8_t attr, int lines, int columns) {
  AvatarWindow& w = CurrentAvatar();
  PlainBreak();
  w.attr = attr & ~kBlinkBit;
  if (lines > 0 && columns > 0)
    FillArea(Kit.view.X, Kit.view.Y, std::min(kColumns, Kit.view.X + columns - 1),
             std::min(kLines, Kit.view.Y + lines - 1), w.attr);
}

// Defines window n (an area outside the screen is ignored). Its cursor is
// the current one when that lies inside it, else its top left; opening the
// current window again moves the cursor there.
void AvatarOpenWindow(uint8_t n, uint8_t attr, int top, int left, int bottom, int right) {
  if (top < 1 || left < 1 || bottom > kLines || right > kColumns || top > bottom || left > right)
    return;
  AvatarWindow& w = Kit.view.Avatar[n];
  bool inside = Kit.view.X >= left && Kit.view.X <= right && Kit.view.Y >= top && Kit.view.Y <= bottom;
  w = AvatarWindow{true, left, top, right, bottom, attr, inside ? Kit.view.X : left, inside ? Kit.view.Y : top};
  if (n == Kit.view.AvatarCurrent) {
    Kit.view.X = w.x;
    Kit.view.Y = w.y;
  }
}

// Makes window n (if defined) the current one: the cursor is kept with the
// window left and taken from the window selected.
void AvatarSelectWindow(uint8_t n) {
  if (!Kit.view.Avatar[n].defined) return;
  PlainBreak();
  AvatarWindow& was = CurrentAvatar();
  was.x = Kit.view.X;
  was.y = Kit.view.Y;
  Kit.view.AvatarCurrent = n;
  Kit.view.X = Kit.view.Avatar[n].x;
  Kit.view.Y = Kit.view.Avatar[n].y;
}

// Carries out the commands of a pattern count times; patterns nest four
// deep at most.
void AvatarRepeatPattern(const std::string& pattern, int count, int depth) {
  if (depth >= 4) return;
  for (int k = 0; k < count && Kit.view.AvatarBudget > 0; ++k) AvatarRun(pattern, depth + 1);
}

// One code after kLead: p[1] the code, its arguments from p[2], n bytes in
// all.
void AvatarCode(const uint8_t* p, size_t n, int depth) {
  AvatarWindow& w = CurrentAvatar();
  Box b = AvatarBox();
  switch (p[1]) {
    case avatar::kSetAttribute: w.attr = p[2] & ~kBlinkBit; break;
    case avatar::kBlinkOn: w.attr |= kBlinkBit; break;
    case avatar::kCursorUp: if (Kit.view.Y > b.top) --Kit.view.Y; break;
    case avatar::kCursorDown: if (Kit.view.Y < b.bottom) ++Kit.view.Y; break;
    case avatar::kCursorLeft: if (Kit.view.X > b.left) --Kit.view.X; break;
    case avatar::kCursorRight: if (Kit.view.X < b.right) ++Kit.view.X; break;
    case avatar::kClearToEndOfLine: FillArea(Kit.view.X, Kit.view.Y, b.right, Kit.view.Y, w.attr); break;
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
  if (Kit.view.AvatarBudget <= 0) return;
  --Kit.view.AvatarBudget;  // every command counts, so that empty repeats add up too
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

}  // namespace

const char* Cp437Character(uint8_t byte) { return kCp437[byte]; }

// ---- Keyboard -------------------------------------------------------------

int ConsoleKeyboardFd() {
  Decide();
  return Kit.view.KeyboardFd;
}

bool ConsoleKeyboardIsTerminal() {
  Decide();
  return Kit.view.KeyboardTerminal;
}

void ConsoleRawMode(bool on) {
  Decide();
  if (!on) {
    RawOff();
    return;
  }
  if (Kit.view.Raw || Kit.view.KeyboardFd < 0 || !Kit.view.KeyboardTerminal) return;
  if (tcgetattr(Kit.view.KeyboardFd, &Kit.view.SavedTermios) != 0) return;
  struct termios raw = Kit.view.SavedTermios;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(Kit.view.KeyboardFd, TCSADRAIN, &raw) != 0) return;
  Kit.view.Raw = true;
  if (!Kit.process.ConsoleAtExitSet) {
    Kit.process.ConsoleAtExitSet = true;
    atexit(RawOffAtExit);
  }
}

// ---- Output ---------------------------------------------------------------

void ConsoleWriteStream(const std::string& bytes) {
  Decide();
  if (Kit.view.SinkFd < 0 || bytes.empty()) return;
  Kit.view.Pending += bytes;
  MarkDirty();
  if (Kit.view.Pending.size() >= 16384) ConsoleFlush();
}

void ConsoleFlush() {
  Decide();
  bool view = ViewMode();
  if (view != Kit.view.ViewShown) {
    if (view) ConsoleInvalidate();
    Kit.view.ViewShown = view;
  }
  if (view && Kit.view.SinkFd >= 0 && Kit.view.SinkTerminal) {
    TakeTerminal();
    Kit.view.Pending += ConsoleRenderDifference();
  }
  Kit.view.Dirty = false;
  WritePending();
}

void ConsoleFlushIfStale() {
  if (!Kit.view.Dirty) return;
  if (std::chrono::steady_clock::now() - Kit.view.DirtySince >= std::chrono::milliseconds(100))
    ConsoleFlush();
}

bool ConsoleOutputSeen() { return ViewSeen(); }

bool ConsoleIsTerminal() {
  Decide();
  return Kit.view.SinkFd >= 0 && Kit.view.SinkTerminal;
}

void ConsoleUseSink(int fd, bool terminal) {
  Decide();
  Kit.view.ExplicitSink = true;
  Kit.view.SinkFd = fd;
  Kit.view.SinkTerminal = terminal;
  Kit.view.Stalled = false;
  Kit.view.Pending.clear();
  Kit.view.LineOpen = false;
  Kit.view.Dirty = false;
  for (int y = 0; y < kLines; ++y) Kit.view.Known[y] = false;
  Kit.view.TermX = Kit.view.TermY = 0;
  Kit.view.TermAttr = -1;
}

void ConsoleUseDefaultSink() {
  Kit.view.ExplicitSink = false;
  Kit.view.Decided = false;
  Kit.view.Owned = false;
  Decide();
  Kit.view.Pending.clear();
  Kit.view.LineOpen = false;
}

void ConsoleFinish() {
  Kit.view.Finishing = true;
  Decide();
  if (Kit.view.SinkFd >= 0 && Kit.view.SinkTerminal) {
    bool view = ViewMode();
    if (view) {
      if (!Kit.view.ViewShown) ConsoleInvalidate();
      TakeTerminal();
      Kit.view.Pending += ConsoleRenderDifference();
    }
    Kit.view.Pending += "\x1b[0m";
  } else if (Kit.view.LineOpen && PlainLines()) {
    PlainNewLine();
  }
  WritePending();
  RawOff();
  Kit.view.Finishing = false;
}

// ---- The direct screen ----------------------------------------------------

void ConsoleSetWindow(int left, int top, int right, int bottom) {
  if (right > kColumns) right = kColumns;
  if (bottom > kLines) bottom = kLines;
  if (left < 1 || top < 1 || left > right || top > bottom) return;
  PlainBreak();
  Kit.view.Left = left;
  Kit.view.Top = top;
  Kit.view.Right = right;
  Kit.view.Bottom = bottom;
  Kit.view.X = left;
  Kit.view.Y = top;
}

void ConsoleGetWindow(int& left, int& top, int& right, int& bottom) {
  left = Kit.view.Left;
  top = Kit.view.Top;
  right = Kit.view.Right;
  bottom = Kit.view.Bottom;
}

void ConsoleGotoXY(int x, int y) {
  int ax = Kit.view.Left + x - 1, ay = Kit.view.Top + y - 1;
  if (x < 1 || y < 1 || ax > Kit.view.Right || ay > Kit.view.Bottom) return;
  if (ax != Kit.view.X || ay != Kit.view.Y) PlainBreak();
  Kit.view.X = ax;
  Kit.view.Y = ay;
}

int ConsoleWhereX() { return Kit.view.X - Kit.view.Left + 1; }
int ConsoleWhereY() { return Kit.view.Y - Kit.view.Top + 1; }

void ConsoleSetTextColour(uint8_t foregroundAndBlink) {
  Kit.view.Attr = static_cast<uint8_t>((Kit.view.Attr & kBackgroundBits) | (foregroundAndBlink & kForegroundAndBlink));
}

void ConsoleSetBackground(uint8_t colour) {
  Kit.view.Attr = static_cast<uint8_t>((Kit.view.Attr & kForegroundAndBlink) | ((colour & 7) << 4));
}

uint8_t ConsoleTextAttr() { return Kit.view.Attr; }
void ConsoleSetTextAttr(uint8_t attr) { Kit.view.Attr = attr; }

void ConsoleClearWindow() {
  if (!ViewSeen()) return;
  PlainBreak();
  FillArea(Kit.view.Left, Kit.view.Top, Kit.view.Right, Kit.view.Bottom, Kit.view.Attr);
  Kit.view.X = Kit.view.Left;
  Kit.view.Y = Kit.view.Top;
}

void ConsoleClearToEndOfLine() {
  if (ViewSeen()) FillArea(Kit.view.X, Kit.view.Y, Kit.view.Right, Kit.view.Y, Kit.view.Attr);
}

void ConsoleWrite(const std::string& s) {
  if (!ViewSeen()) return;
  Box b = DirectBox();
  for (char c : s) PutChar(static_cast<uint8_t>(c), b, Kit.view.Attr);
}

void ConsoleSaveCursor() {
  Kit.view.SavedX = Kit.view.X;
  Kit.view.SavedY = Kit.view.Y;
}

void ConsoleRestoreCursor() {
  if (Kit.view.SavedX != Kit.view.X || Kit.view.SavedY != Kit.view.Y) PlainBreak();
  Kit.view.X = Kit.view.SavedX;
  Kit.view.Y = Kit.view.SavedY;
}

void ConsoleAvatar(const std::string& bytes) {
  if (!ViewSeen()) return;
  Kit.view.AvatarTail += bytes;
  size_t i = 0;
  while (i < Kit.view.AvatarTail.size()) {
    size_t n = AvatarLength(Kit.view.AvatarTail, i);
    if (n == 0) break;
    Kit.view.AvatarBudget = kAvatarExpansionMax;
    AvatarCommand(reinterpret_cast<const uint8_t*>(Kit.view.AvatarTail.data()) + i, n, 0);
    i += n;
  }
  Kit.view.AvatarTail.erase(0, i);
}

void ConsoleResetAvatar() {
  for (auto& w : Kit.view.Avatar) w.defined = false;
  Kit.view.Avatar[0] = AvatarWindow{true, 1, 1, kColumns, kLines, kNormalAttribute, Kit.view.X, Kit.view.Y};
  Kit.view.AvatarCurrent = 0;
  Kit.view.AvatarTail.clear();
}

void ConsoleRestoreScreen() {
  ConsoleSetWindow(1, 1, kColumns, kLines);
  Kit.view.Attr = kNormalAttribute;
  ConsoleGotoXY(1, kLines);
  ConsoleClearToEndOfLine();
}

// ---- Reading the view -------------------------------------------------------

ConsoleCell ConsoleCellAt(int column, int line) {
  if (column < 1 || column > kColumns || line < 1 || line > kLines) return ConsoleCell{' ', 0};
  return Kit.view.Cells[line - 1][column - 1];
}

std::string ConsoleLineText(int line) {
  std::string s;
  for (int x = 1; x <= kColumns; ++x) s += ConsoleCellAt(x, line).ch;
  return s;
}

int ConsoleCursorColumn() { return Kit.view.X; }
int ConsoleCursorLine() { return Kit.view.Y; }

std::string ConsoleRenderDifference() {
  std::string out;
  for (int y = 1; y <= kLines; ++y) {
    if (!Kit.view.Known[y - 1]) {
      if (!Kit.view.Touched[y - 1]) continue;
      for (int x = 1; x <= kColumns; ++x) AppendCell(out, x, y);
      Kit.view.Known[y - 1] = true;
    } else if (Kit.view.Touched[y - 1]) {
      for (int x = 1; x <= kColumns; ++x) {
        const ConsoleCell& c = Kit.view.Cells[y - 1][x - 1];
        const ConsoleCell& s = Kit.view.Shown[y - 1][x - 1];
        if (c.ch != s.ch || c.attr != s.attr) AppendCell(out, x, y);
      }
    }
    Kit.view.Touched[y - 1] = false;
  }
  if (!out.empty() || Kit.view.TermX != Kit.view.X || Kit.view.TermY != Kit.view.Y)
    AppendMove(out, Kit.view.X, Kit.view.Y);
  return out;
}

size_t ConsoleWriteCount() { return Kit.view.WriteCount; }

void ConsoleInvalidate() {
  for (int y = 0; y < kLines; ++y) {
    Kit.view.Known[y] = false;
    Kit.view.Touched[y] = true;
  }
  Kit.view.TermX = Kit.view.TermY = 0;
  Kit.view.TermAttr = -1;
}

void ConsoleResetForTest() { static_cast<ViewDrawing&>(Kit.view) = ViewDrawing{}; }
