// Output to both sides of the session. Each operation renders itself for
// the caller (by RemoteDisplay, sent through SendChar) and for the sysop (by
// LocalDisplay: a byte stream, the AVATAR interpreter of the console view,
// or the console view's direct screen).
#include "kit/output.h"

#include <stdio.h>

#include <algorithm>
#include <array>

#include "kit/console.h"
#include "kit/kit_state.h"
#include "kit/runtime.h"
#include "kit/serial.h"
#include "kit/signals.h"

namespace {

const uint8_t kAnsiColour[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                 30, 34, 32, 36, 31, 35, 33, 37};

const char kEsc = '\x1b';
constexpr char kNewLine[] = "\r\n";
const char kAvt = '\x16';

bool RemoteRuns() { return !Kit.session.LocalMode; }
bool LocalRuns() { return Kit.session.LocalMode || Kit.session.LocalEcho; }

std::string Num(int n) { return std::to_string(n); }

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

void Emit(bool remote, const std::string& bytes) {
  if (bytes.empty()) return;
  if (remote) {
    SendRemote(bytes);
  } else {
    WriteLocal(bytes);
  }
}

// The ANSI sequence that sets the background colour (bits 0-2).
const std::string& AnsiBackground(uint8_t colour) {
  static const std::array<std::string, 8> table = [] {
    std::array<std::string, 8> t;
    for (int c = 0; c < 8; ++c) t[c] = "\x1b[" + Num(kAnsiColour[c] + 10) + "m";
    return t;
  }();
  return table[colour & 7];
}

// Foreground and blink on one side; see SetRemoteAttribute.
void SetSideAttribute(bool remote, uint8_t a) {
  uint8_t& current = remote ? Kit.output.RemoteAttr : Kit.output.LocalAttr;
  uint8_t mode = remote ? Kit.output.RemoteDisplay : Kit.output.LocalDisplay;
  uint8_t b = a & 0x8F;
  bool runs = remote || LocalRuns();
  if (runs && b != (current & 0x8F)) {
    switch (mode) {
      case 2:
        Emit(remote, AnsiColourBytes(b));
        if (current & 0x70) Emit(remote, AnsiBackground((current >> 4) & 7));
        break;
      case 3: {
        // The colour code sets the whole attribute, blink included, so the
        // blink code must follow it or it would be cancelled at once.
        std::string out = Bytes({kAvt, 0x01, a & 0x0F});
        if (a & 0x80) out += Bytes({kAvt, 0x02});
        b = a & 0x0F;
        Emit(remote, out);
        break;
      }
      case 4:
        if (!remote) ConsoleSetTextColour(b);
        break;
      default:
        break;
    }
  }
  current = static_cast<uint8_t>((current & 0x70) | b);
}

void SetSideBackground(bool remote, uint8_t n) {
  uint8_t& current = remote ? Kit.output.RemoteAttr : Kit.output.LocalAttr;
  uint8_t mode = remote ? Kit.output.RemoteDisplay : Kit.output.LocalDisplay;
  uint8_t t = static_cast<uint8_t>((n & 7) * 16);
  if (t != (current & 0x70)) {
    if (mode == 2) Emit(remote, AnsiBackground(n));
    if (mode == 3) Emit(remote, Bytes({kAvt, 0x01, (current & 0x0F) | t}));
  }
  if (!remote && mode == 4) ConsoleSetBackground(n & 7);
  current = static_cast<uint8_t>(t | (current & 0x8F));
}

// Cursor to (x, y) of the window record on a byte-stream side.
std::string GotoBytes(uint8_t mode, uint8_t x, uint8_t y) {
  int line = Kit.output.WinTop + y - 1;
  int column = Kit.output.WinLeft + x - 1;
  if (mode == 2) {
    std::string out = "\x1b[";
    out += Num(line);
    out += ';';
    out += Num(column);
    out += 'H';
    return out;
  }
  if (mode == 3) return Bytes({kAvt, 0x08, line & 0xFF, column & 0xFF});
  return std::string();
}

std::string ClearBytes(bool remote, uint8_t mode) {
  if (mode == 1) return "\x0C";
  if (mode == 2) {
    // Today's terminals leave the cursor where it was on ESC [2J (a DOS
    // console driver put it home): the home sequence follows.
    if (Kit.output.WinTop == 1 && Kit.output.WinBottom >= Kit.session.ScreenLines)
      return std::string(1, kEsc) + "[2J" + std::string(1, kEsc) + "[1;1H";
    std::string out;
    for (int line = Kit.output.WinBottom; line >= Kit.output.WinTop; --line) {
      out += std::string(1, kEsc) + "[" + Num(line) + ";1H";
      if (!remote && line >= 24) {
        out += std::string(77, ' ');
      } else {
        out += std::string(1, kEsc) + "[K";
      }
    }
    return out;
  }
  if (mode == 3) {
    uint8_t attr = remote ? Kit.output.RemoteAttr : Kit.output.LocalAttr;
    return Bytes({kAvt, 0x08, Kit.output.WinTop, Kit.output.WinLeft, kAvt, 0x0C, attr & 0x7F,
                  (Kit.output.WinBottom - Kit.output.WinTop + 1) & 0xFF, (Kit.output.WinRight - Kit.output.WinLeft + 1) & 0xFF});
  }
  return std::string();
}

std::string SaveBytes(bool remote, uint8_t mode) {
  if (mode == 2) return std::string(1, kEsc) + "[s";
  if (mode == 3) {
    uint8_t& depth = remote ? Kit.output.RemoteDepth : Kit.output.LocalDepth;
    uint8_t attr = remote ? Kit.output.RemoteAttr : Kit.output.LocalAttr;
    ++depth;
    return Bytes({kAvt, 0x16, depth, attr, 0x01, 0x01, 0x19, 0x50, kAvt, 0x17, depth});
  }
  return std::string();
}

std::string RestoreBytes(bool remote, uint8_t mode) {
  if (mode == 2) return std::string(1, kEsc) + "[u";
  if (mode == 3) {
    uint8_t& depth = remote ? Kit.output.RemoteDepth : Kit.output.LocalDepth;
    if (depth == 0) return std::string();
    --depth;
    return Bytes({kAvt, 0x17, depth});
  }
  return std::string();
}

// Exit procedure: whole-screen window, status line cleared, normal
// attribute, the terminal as it was.
void OutputExit() {
  ConsoleRestoreScreen();
  ConsoleFinish();
}

}  // namespace

const std::string& AnsiColourBytes(uint8_t attribute) {
  // Made once for every attribute: a screen sets its colours often.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int a = 0; a < 256; ++a) {
      uint8_t b = a & 0x8F;
      std::string k = Num(kAnsiColour[b & 0x0F]);
      if (b < 8) {
        t[a] = "\x1b[00;" + k + "m";
      } else if (b < 16) {
        t[a] = "\x1b[00;" + k + ";01m";
      } else if (b < 0x88) {
        t[a] = "\x1b[00;" + k + ";05m";
      } else {
        t[a] = "\x1b[" + k + ";01;05m";
      }
    }
    return t;
  }();
  return table[attribute];
}

void InitOutput() {
  Kit.output.RemoteAttr = 0x07;
  Kit.output.LocalAttr = 0x07;
  if (Kit.process.OutputExitInstalled) return;
  Kit.process.OutputExitInstalled = true;
  AddExitProc(OutputExit);
}

void WriteText(const std::string& s, bool newline) {
  ServiceSignalsInOutput();  // a long run of output ends on a hang-up or SIGTERM too
  if (!Kit.session.LocalMode) {
    SendRemote(s);
    if (newline) SendRemote(kNewLine);
  }
  if (LocalRuns()) {
    if (Kit.session.NoLocalBells && s.find('\a') != std::string::npos) {
      std::string t = s;
      t.erase(std::remove(t.begin(), t.end(), '\a'), t.end());
      WriteLocal(t);
    } else {
      WriteLocal(s);
    }
    if (newline) WriteLocal(kNewLine);
  }
}

void SendRemote(const std::string& s) { SendChars(s.data(), s.size()); }

void WriteLocal(const std::string& s) {
  switch (Kit.output.LocalDisplay) {
    case 3:
      ConsoleAvatar(s);
      break;
    case 4:
      ConsoleWrite(s);
      break;
    default:
      ConsoleWriteStream(s);
      break;
  }
  ConsoleFlushIfStale();
}

void SetColour(uint8_t attribute) {
  if (RemoteRuns()) SetRemoteAttribute(attribute);
  SetLocalAttribute(attribute);
}

void SetColourPair(uint8_t colour, uint8_t mono) {
  if (RemoteRuns()) SetRemoteAttribute(Kit.output.RemoteColour ? colour : mono);
  SetLocalAttribute(Kit.output.LocalColour ? colour : mono);
}

void SetBackground(uint8_t colour) {
  if (RemoteRuns()) SetSideBackground(true, colour);
  if (LocalRuns()) SetSideBackground(false, colour);
}

void SetRemoteAttribute(uint8_t attribute) { SetSideAttribute(true, attribute); }
void SetLocalAttribute(uint8_t attribute) { SetSideAttribute(false, attribute); }

uint16_t GetAttributes() { return static_cast<uint16_t>(Kit.output.RemoteAttr | (Kit.output.LocalAttr << 8)); }

void SetAttributes(uint16_t both) {
  uint8_t remote = both & 0xFF;
  uint8_t local = both >> 8;
  if (!Kit.session.LocalMode) {
    SetRemoteAttribute(remote);
    ConsoleSetBackground((remote >> 4) & 7);
  }
  SetLocalAttribute(local);
  if (LocalRuns()) ConsoleSetBackground((local >> 4) & 7);
}

void GotoXY(uint8_t x, uint8_t y) {
  if (RemoteRuns()) Emit(true, GotoBytes(Kit.output.RemoteDisplay, x, y));
  if (LocalRuns()) {
    if (Kit.output.LocalDisplay == 4) {
      ConsoleGotoXY(x, y);
    } else {
      Emit(false, GotoBytes(Kit.output.LocalDisplay, x, y));
    }
  }
}

void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  bool local = LocalRuns();
  bool record = (local && (Kit.output.LocalDisplay == 2 || Kit.output.LocalDisplay == 3)) ||
                (RemoteRuns() && (Kit.output.RemoteDisplay == 2 || Kit.output.RemoteDisplay == 3));
  if (record) {
    Kit.output.WinLeft = left;
    Kit.output.WinTop = top;
    Kit.output.WinRight = std::max(left, std::min<uint8_t>(80, right));
    Kit.output.WinBottom = std::max(top, std::min<uint8_t>(24, bottom));
  }
  if (local && Kit.output.LocalDisplay == 4) ConsoleSetWindow(left, top, right, std::min<uint8_t>(25, bottom));
  GotoXY(1, 1);
}

void ClearScreen() {
  if (RemoteRuns()) Emit(true, ClearBytes(true, Kit.output.RemoteDisplay));
  if (LocalRuns()) {
    if (Kit.output.LocalDisplay == 4) {
      ConsoleClearWindow();
    } else {
      Emit(false, ClearBytes(false, Kit.output.LocalDisplay));
    }
  }
  if (!Kit.session.LocalMode && Kit.session.UserNameKnown) {
    int left, top, right, bottom;
    ConsoleGetWindow(left, top, right, bottom);
    if ((Kit.output.LocalDisplay == 2 && Kit.output.WinBottom >= Kit.session.ScreenLines) ||
        (Kit.output.LocalDisplay == 4 && bottom > Kit.session.ScreenLines))
      if (Kit.hooks.StatusLine) Kit.hooks.StatusLine();
  }
}

void ClearToEndOfLine() {
  auto bytes = [](uint8_t mode) {
    if (mode == 2) return std::string(1, kEsc) + "[K";
    if (mode == 3) return Bytes({kAvt, 0x07});
    return std::string();
  };
  if (RemoteRuns()) Emit(true, bytes(Kit.output.RemoteDisplay));
  if (LocalRuns()) {
    if (Kit.output.LocalDisplay == 4) {
      ConsoleClearToEndOfLine();
    } else {
      Emit(false, bytes(Kit.output.LocalDisplay));
    }
  }
}

void CursorToLineStart() {
  auto bytes = [](uint8_t mode) {
    if (mode == 2) return std::string(1, kEsc) + "[79D";
    if (mode == 3) return Bytes({kAvt, 0x19, 0x02, kAvt, 0x05, 0x4F});
    return std::string();
  };
  if (RemoteRuns()) Emit(true, bytes(Kit.output.RemoteDisplay));
  if (LocalRuns()) {
    if (Kit.output.LocalDisplay == 4) {
      ConsoleGotoXY(1, ConsoleWhereY());
    } else {
      Emit(false, bytes(Kit.output.LocalDisplay));
    }
  }
}

void SaveCursor() {
  if (RemoteRuns()) Emit(true, SaveBytes(true, Kit.output.RemoteDisplay));
  if (LocalRuns()) {
    if (Kit.output.LocalDisplay == 4) {
      ConsoleSaveCursor();
    } else {
      Emit(false, SaveBytes(false, Kit.output.LocalDisplay));
    }
  }
}

void RestoreCursor() {
  if (RemoteRuns()) Emit(true, RestoreBytes(true, Kit.output.RemoteDisplay));
  if (LocalRuns()) {
    if (Kit.output.LocalDisplay == 4) {
      ConsoleRestoreCursor();
    } else {
      Emit(false, RestoreBytes(false, Kit.output.LocalDisplay));
    }
  }
}

void SetLocalDisplay(uint8_t mode) {
  ConsoleFlush();  // what is pending goes out in the mode it was made for
  Kit.output.LocalDisplay = mode;
  if (mode == 3) {
    Kit.output.LocalDepth = 0;
    ConsoleResetAvatar();
    WriteLocal(Bytes({kAvt, 0x3D, 0x52}));
    WriteLocal(Bytes({kAvt, 0x16, 0xFF, 0x03, 0x19, 0x01, 0x19, 0x50}));
  }
}

uint8_t LocalAvatarDepth() { return Kit.output.LocalDepth; }

std::string IntToStr(int32_t value, uint8_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string RealToStr(double value, uint8_t width, uint8_t decimals) {
  int n = snprintf(nullptr, 0, "%.*f", static_cast<int>(decimals), value);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  snprintf(text.data(), text.size() + 1, "%.*f", static_cast<int>(decimals), value);
  return PadLeft(text, width);
}

std::string PadLeft(const std::string& s, uint8_t width) {
  if (s.size() >= width) return s;
  return std::string(width - s.size(), ' ') + s;
}

std::string CharToStr(char c) { return std::string(1, c); }

void FlushOutput() {
  if (!Kit.session.LocalMode) FlushLine();
  ConsoleFlush();
}

void FlushStaleOutput() {
  if (!Kit.session.LocalMode) FlushLineIfStale();
  ConsoleFlushIfStale();
}

void GetWindowRecord(uint8_t& left, uint8_t& top, uint8_t& right, uint8_t& bottom) {
  left = Kit.output.WinLeft;
  top = Kit.output.WinTop;
  right = Kit.output.WinRight;
  bottom = Kit.output.WinBottom;
}

void ResetOutputForTest() {
  Kit.output.RemoteAttr = Kit.output.LocalAttr = 0x07;
  Kit.output.WinLeft = Kit.output.WinTop = 1;
  Kit.output.WinRight = 80;
  Kit.output.WinBottom = 24;
  Kit.output.RemoteDepth = Kit.output.LocalDepth = 0;
}
