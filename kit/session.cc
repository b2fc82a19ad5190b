// The caller's session: GetKey and its watch over idle time and carrier, the
// sysop's keyboard and function keys, line input, the status line and the
// time-out exit.
#include "kit/session.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "kit/colours.h"
#include "kit/console.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/serial.h"
#include "kit/signals.h"

namespace {
constexpr size_t kLocalBufferSize = 64;      // bytes of the sysop's keyboard held at once
constexpr size_t kLongestSequence = 16;      // a longer ESC sequence is not a key's
constexpr char kEsc = 27;

// ---- The sysop's keyboard ----------------------------------------------

// The sysop's terminal with a caller on the line is read only while the
// door is in the terminal's foreground (a door started in the background of
// the sysop's shell would otherwise be stopped by the terminal); decided on
// first use (Kit.session.KeyboardChecked, KeyboardIgnored).

int KeyboardFd() {
  if (Kit.session.KeyboardOverride != kUseConsoleKeyboard) return Kit.session.KeyboardOverride;
  int fd = ConsoleKeyboardFd();
  if (fd >= 0 && fd != Kit.session.KeyboardChecked) {
    Kit.session.KeyboardChecked = fd;
    Kit.session.KeyboardIgnored =
        !Kit.session.LocalMode && isatty(fd) == 1 && tcgetpgrp(fd) != getpgrp();
  }
  return Kit.session.KeyboardIgnored ? -1 : fd;
}

// Reads what the keyboard has, without waiting, while there is room.
void FillLocal() {
  if (Kit.session.Keys.LocalEnded) return;
  int fd = KeyboardFd();
  if (fd < 0) return;
  if (!Kit.session.KeyboardRaw && Kit.session.KeyboardOverride == kUseConsoleKeyboard) {
    ConsoleRawMode(true);
    Kit.session.KeyboardRaw = true;
  }
  while (Kit.session.Keys.Local.size() < kLocalBufferSize) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if (p.revents & POLLNVAL) {
      Kit.session.Keys.LocalEnded = true;
      return;
    }
    char buf[kLocalBufferSize];
    ssize_t n = read(fd, buf, kLocalBufferSize - Kit.session.Keys.Local.size());
    if (n > 0) {
      Kit.session.Keys.Local.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Kit.session.Keys.LocalEnded = true;  // end of file, or EIO after the terminal hung up
    return;
  }
}

// The keyboard is gone and every key it gave has been taken.
bool LocalKeyboardGone() { return Kit.session.Keys.LocalEnded && Kit.session.Keys.Local.empty(); }

// The descriptor the waits poll for the sysop's keys, -1 none.
int LocalWaitFd() { return Kit.session.Keys.LocalEnded ? -1 : KeyboardFd(); }

uint8_t ScanOfTilde(int n) {
  switch (n) {
    case 1: return 0x47;   // Home
    case 2: return 0x52;   // Insert
    case 3: return 0x53;   // Delete
    case 4: return 0x4F;   // End
    case 5: return 0x49;   // Page Up
    case 6: return 0x51;   // Page Down
    case 11: return 0x3B;  // F1
    case 12: return 0x3C;  // F2
    case 13: return 0x3D;  // F3
    case 14: return 0x3E;  // F4
    case 15: return 0x3F;  // F5
    case 17: return 0x40;  // F6
    case 18: return 0x41;  // F7
    case 19: return 0x42;  // F8
    case 20: return 0x43;  // F9
    case 21: return 0x44;  // F10
    case 23: return 0x85;  // F11
    case 24: return 0x86;  // F12
    default: return 0;
  }
}

uint8_t ScanOfLetter(char c) {
  switch (c) {
    case 'P': return 0x3B;  // F1-F4 (ESC O P .. S)
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    case 'A': return 0x48;  // cursor keys
    case 'B': return 0x50;
    case 'C': return 0x4D;
    case 'D': return 0x4B;
    case 'H': return 0x47;
    case 'F': return 0x4F;
    default: return 0;
  }
}

// Looks at an ESC sequence at the front of b: the length of a complete one
// (scan is its key's scan code, 0 for a key with no meaning here), 0 while
// it is incomplete, -1 when the ESC does not start one.
int MatchSequence(const std::string& b, uint8_t& scan) {
  scan = 0;
  size_t n = b.size();
  if (n < 2) return 0;
  if (b[1] == 'O') {
    if (n < 3) return 0;
    if (b[2] < 0x40 || b[2] > 0x7E) return -1;
    scan = ScanOfLetter(b[2]);
    return 3;
  }
  if (b[1] != '[') return -1;
  if (n < 3) return 0;
  if (b[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A .. E
    if (n < 4) return 0;
    if (b[3] < 'A' || b[3] > 'E') return -1;
    scan = static_cast<uint8_t>(0x3B + (b[3] - 'A'));
    return 4;
  }
  size_t i = 2;
  int number = 0;
  bool plain = true;  // only digits: no modifier, no private marker
  while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) {
    if (b[i] >= '0' && b[i] <= '9') {
      if (number < 1000) number = number * 10 + (b[i] - '0');
    } else {
      plain = false;
    }
    ++i;
  }
  while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) {
    plain = false;
    ++i;
  }
  if (i >= n) return i >= kLongestSequence ? -1 : 0;
  char final = b[i];
  if (final < 0x40 || final > 0x7E) return -1;
  if (plain) scan = final == '~' ? ScanOfTilde(number) : (i == 2 ? ScanOfLetter(final) : 0);
  return static_cast<int>(i + 1);
}

// Waits for the rest of an ESC sequence for up to kLoneEscapeMs.
int AwaitSequence(uint8_t& scan) {
  int len = MatchSequence(Kit.session.Keys.Local, scan);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoneEscapeMs);
  while (len == 0 && !Kit.session.Keys.LocalEnded) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{KeyboardFd(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
    FillLocal();
    len = MatchSequence(Kit.session.Keys.Local, scan);
  }
  return len;
}

char TakeLocalKey() {
  char c = Kit.session.Keys.Local[0];
  Kit.session.Keys.Local.erase(0, 1);
  Kit.session.Keys.EscIsKey = false;
  if (c == '\r') Kit.session.Keys.LocalAfterCr = true;
  if (c == '\n') c = '\r';
  return c;
}

// ---- The caller's keys -----------------------------------------------------

// readLine false: only what the line has already taken in is looked at.
bool CallerKeyWaiting(bool readLine = true) {
  while (Kit.session.Keys.CallerKey < 0 && (readLine ? CharWaiting() : CharBuffered())) {
    char c = ReceiveChar();
    if (Kit.session.Keys.CallerAfterCr) {
      Kit.session.Keys.CallerAfterCr = false;
      if (c == '\n' || c == '\0') continue;  // the rest of a CR LF or CR NUL
    }
    Kit.session.Keys.CallerKey = static_cast<unsigned char>(c);
  }
  return Kit.session.Keys.CallerKey >= 0;
}

char TakeCallerKey() {
  char c = static_cast<char>(Kit.session.Keys.CallerKey);
  Kit.session.Keys.CallerKey = -1;
  if (c == '\r') Kit.session.Keys.CallerAfterCr = true;
  if (c == '\n') c = '\r';
  return c;
}

// ---- The local screen ----------------------------------------------------

// A sysop key's change of the status line reaches the sysop's terminal at
// once, not with the next output.
void RedrawStatusLineNow() {
  ShowStatusLine();
  ConsoleFlush();
}

// The status line's attribute on the sysop's side (ANSI or the direct
// screen): yellow on black.
constexpr uint8_t kStatusLineAttribute = Attribute(Colour::Yellow);

void Overlay(std::string& line, size_t column, const std::string& text) {
  for (size_t i = 0; i < text.size() && column + i < line.size(); ++i) line[column + i] = text[i];
}

// Writes text so that it ends in column 79 of the line.
void OverlayRight(std::string& line, const std::string& text) {
  size_t n = text.size() < line.size() ? text.size() : line.size();
  Overlay(line, line.size() - n, text.substr(0, n));
}
}  // namespace

// ---- Keys ----------------------------------------------------------------

bool LocalKeyPressed() {
  FillLocal();
  for (;;) {
    if (Kit.session.Keys.Local.empty()) return false;
    char c = Kit.session.Keys.Local[0];
    if (Kit.session.Keys.LocalAfterCr) {
      Kit.session.Keys.LocalAfterCr = false;
      if (c == '\n' || c == '\0') {
        Kit.session.Keys.Local.erase(0, 1);
        continue;
      }
    }
    if (c != kEsc || Kit.session.Keys.EscIsKey) return true;
    uint8_t scan = 0;
    int len = AwaitSequence(scan);
    if (len <= 0) {
      Kit.session.Keys.EscIsKey = true;  // a lone ESC, or ESC and an ordinary key (Alt-key)
      return true;
    }
    Kit.session.Keys.Local.erase(0, static_cast<size_t>(len));
    SysopKey(scan);
    FillLocal();
  }
}

namespace {
// With a caller, the bell after a minute without a key, and the time-out
// after two.
constexpr uint32_t kIdleBellTicks = kTicksPerMinute;
constexpr uint32_t kIdleLimitTicks = 2 * kTicksPerMinute;

// Local mode: no idle limit; a keyboard that is gone (or was never there)
// ends the program instead of leaving it waiting for ever.
char AwaitLocalKey() {
  for (;;) {
    ServiceSignals();
    if (LocalKeyPressed()) break;
    if (KeyboardFd() < 0 || LocalKeyboardGone()) Halt(0);
    WaitForInput(LocalWaitFd(), -1);
  }
  return TakeLocalKey();
}

// Waits for a key from either side, the carrier's loss, or the idle limit,
// counted from start; rings the bell once on the way.
void AwaitEitherSide(uint32_t start) {
  uint32_t limit = kIdleBellTicks;
  for (;;) {
    ServiceSignals();
    if (CallerKeyWaiting() || LocalKeyPressed()) return;
    if (!CarrierDetect()) return;
    if (LocalKeyboardGone()) Halt(0);
    uint32_t idle = TickCount() - start;
    if (idle >= limit) {
      if (limit == kIdleLimitTicks) return;
      WriteText("\a", false);
      FlushOutput();
      limit = kIdleLimitTicks;
      continue;
    }
    WaitForInput(LocalWaitFd(), static_cast<int32_t>(limit - idle));
  }
}

// With a caller: the key from either side, or the time-out exit on lost
// carrier or the idle limit. The idle minutes count from the start of the
// wait: the bell itself (SendChar) does not put the limit off.
char AwaitKeyWithCaller() {
  const uint32_t start = TickCount();
  AwaitEitherSide(start);
  // What the caller typed before hanging up is still read first.
  if (Kit.session.Keys.CallerKey < 0 && !CarrierDetect()) TimeoutExit(false);
  bool caller = CallerKeyWaiting();
  if (!caller && !LocalKeyPressed() && TickCount() - start >= kIdleLimitTicks) TimeoutExit(true);
  return caller ? TakeCallerKey() : TakeLocalKey();
}
}  // namespace

char GetKey() {
  SetIdleTicks(0);
  FlushOutput();
  char key = Kit.session.LocalMode ? AwaitLocalKey() : AwaitKeyWithCaller();
  SetIdleTicks(0);
  return key;
}

bool KeyWaiting() {
  // A screen being drawn is not sent piece by piece between its lines; what
  // has waited a tick goes out, so that a long listing shows as it runs.
  FlushStaleOutput();
  ServiceSignals();
  if (Kit.session.LocalMode) return LocalKeyPressed();
  // While a screen is being drawn (output younger than a tick is waiting)
  // the line is not read between its lines: a key typed meanwhile is seen
  // with the next tick's flush, at most one tick later.
  return LocalKeyPressed() || CallerKeyWaiting(!LineOutputPending());
}

void FlushInput() {
  while (LocalKeyPressed()) TakeLocalKey();
  if (!Kit.session.LocalMode) {
    PurgeInput();
    Kit.session.Keys.CallerKey = -1;
  }
}

void ReadLine(std::string& s) {
  s.clear();
  for (;;) {
    char c = GetKey();
    if (c == '\r') {
      WriteText("", true);
      return;
    }
    if (c == 8 || c == 127) {  // BS, and DEL, which many terminals send for it
      if (!s.empty()) {
        s.pop_back();
        // Back, a space over the character, back again: the character goes
        // from the screen on both sides.
        WriteText("\b \b", false);
      }
      continue;
    }
    if (c >= 32 && c <= 126 && s.size() < 255) {
      s += c;
      WriteText(std::string(1, c), false);
    }
  }
}

// ---- The sysop's keys ------------------------------------------------------

void SysopKey(uint8_t scanCode) {
  switch (scanCode) {
    case kKeyF2:
      if (Kit.session.LocalMode) return;
      Kit.session.StatusLineState = Kit.session.StatusLineState >= kStatusShowsVideo
                                        ? uint8_t{kStatusShowsTime}
                                        : static_cast<uint8_t>(Kit.session.StatusLineState + 1);
      RedrawStatusLineNow();
      return;
    case kKeyF7:
    case kKeyF8:
      if (!Kit.session.TimeLimited) return;
      SetTicksLeft(TicksLeft() +
                   (scanCode == kKeyF8 ? 1 : -1) * static_cast<int32_t>(kTicksPerMinute));
      RedrawStatusLineNow();
      return;
    case kKeyF9:
      if (!Kit.session.LocalMode) {
        // Line noise, then the hang-up.
        uint32_t count = 8 + Random(15);
        std::string noise;
        for (uint32_t i = 0; i < count; ++i) noise += static_cast<char>(33 + Random(222));
        noise += '\a';
        WriteText(noise, false);
        DropCarrier();
      }
      Halt(0);
    case kKeyF10:
      SetWindow(1, 1, 80, Kit.session.ScreenLines);
      ClearScreen();
      WriteText("The SysOp has terminated this program.", true);
      WriteText("Please standby as control returns to the BBS.", false);
      Halt(0);
    default:
      return;
  }
}

// ---- Status line, time-out, time left ------------------------------------

std::string StatusLineText() {
  std::string line =
      "Player: " + (Kit.session.UserNameKnown ? Kit.session.UserName : std::string("Unknown"));
  if (Kit.session.UserLocationKnown) line += ", " + Kit.session.UserLocation;
  line.resize(79, ' ');
  switch (Kit.session.StatusLineState) {
    case kStatusShowsTime:
      if (Kit.session.TimeLimited)
        Overlay(line, 67,
                "Time: " + RealToStr(TicksLeft() / static_cast<double>(kTicksPerMinute), 6, 1));
      break;
    case kStatusShowsLine:
      OverlayRight(line, Kit.line.CommInfo);
      break;
    case kStatusShowsVideo:
      OverlayRight(line, std::string(" Remote Video: ") + Kit.output.RemoteDisplay.Ops().Name);
      break;
    default:
      break;
  }
  return line;
}

void ShowStatusLine() {
  if (Kit.session.LocalMode) {
    Kit.session.StatusTick = TickCount();
    return;
  }
  const std::string line = StatusLineText();
  const DisplayOps& local = Kit.output.LocalDisplay.Ops();
  uint16_t saved = 0;
  if (local.StatusHighlight) {
    saved = GetAttributes();
    SetAttributes(static_cast<uint16_t>((saved & 0x00FF) | (kStatusLineAttribute << 8)));
  }
  local.StatusLine(line);
  if (local.StatusHighlight) SetAttributes(saved);
  Kit.session.StatusTick = TickCount();
}

void TimeoutExit(bool bell) {
  // Whatever happens to the line from here on, the program is ending.
  SetLineEnding();
  if (bell) WriteText("\a", true);
  const bool carrier = CarrierDetect();
  Kit.output.LocalDisplay.Ops().ClearWhole();
  WriteLocal(std::string("Program timeout.  ") +
             (carrier ? "No input for 2 minutes." : "Carrier Dropped.") + "\r\n" +
             "Returning control to BBS.\r\n");
  Halt(0);
}

int16_t MinutesLeft() {
  int32_t t = TicksLeft();
  return t > 0 ? static_cast<int16_t>(t / static_cast<int32_t>(kTicksPerMinute)) : -1;
}

KitHooks SessionHooks() {
  KitHooks hooks;
  hooks.StatusLine = ShowStatusLine;
  hooks.Timeout = TimeoutExit;
  hooks.Terminate = [] { SysopKey(kKeyF10); };
  return hooks;
}

void SetLocalKeyboard(int fd) {
  Kit.session.KeyboardOverride = fd;
  Kit.session.Keys = KeyState{};
}
