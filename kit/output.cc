// Output to both sides of the session. Each operation is rendered for the
// caller (by RemoteDisplay, sent through SendChar) and for the sysop (by
// LocalDisplay: a byte stream, the AVATAR interpreter of the console view,
// or the console view's direct screen). One table per display mode
// (DisplayOps, kit/display_ops.h) holds what each operation becomes in that
// mode and what the sysop's side does in it; each side keeps its mode's
// table, and Route sends an operation to each side that runs.
#include "kit/output.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "kit/avatar_codes.h"
#include "kit/console.h"
#include "kit/kit_state.h"
#include "kit/runtime.h"
#include "kit/serial.h"
#include "kit/signals.h"

namespace {

constexpr uint8_t kAnsiColour[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                     30, 34, 32, 36, 31, 35, 33, 37};

constexpr char kEsc = '\x1b';
constexpr char kNewLine[] = "\r\n";

bool RemoteRuns() { return !Kit.session.LocalMode; }
bool LocalRuns() { return Kit.session.LocalMode || Kit.session.LocalEcho; }

std::string Num(int n) { return std::to_string(n); }

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

std::string Ansi(const std::string& sequence) { return kEsc + sequence; }

// ---- The two sides -------------------------------------------------------

using Side = DisplaySide;

Side RemoteSide() { return Side{true, Kit.output.RemoteDisplay.Ops(), Kit.output.RemoteAttr, Kit.output.RemoteDepth}; }
Side LocalSide() { return Side{false, Kit.output.LocalDisplay.Ops(), Kit.output.LocalAttr, Kit.output.LocalDepth}; }

void Emit(const Side& side, const std::string& bytes) {
  if (bytes.empty()) return;
  if (side.remote) {
    SendRemote(bytes);
  } else {
    WriteLocal(bytes);
  }
}

bool SameBackground(const Side& side, uint8_t colour) {
  return ((colour & 7) << 4) == (side.attr & kBackgroundBits);
}

// ---- The display modes' operations ----------------------------------------

// The window record, which the byte-stream sides' cursor and clearing
// work in.
std::string RecordWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  Kit.output.WinLeft = left;
  Kit.output.WinTop = top;
  Kit.output.WinRight = std::max(left, std::min<uint8_t>(80, right));
  Kit.output.WinBottom = std::max(top, std::min<uint8_t>(24, bottom));
  return std::string();
}

// A clear of the whole sysop's screen by the mode's form feed (ASCII, and
// AVATAR's clear-window code).
void FormFeedLocal() { WriteLocal("\x0c"); }

// ANSI.

// The ANSI sequence that sets the background colour (bits 0-2).
const std::string& AnsiBackground(uint8_t colour) {
  static const std::array<std::string, 8> table = [] {
    std::array<std::string, 8> t;
    for (int c = 0; c < 8; ++c) t[c] = Ansi("[" + Num(kAnsiColour[c] + 10) + "m");
    return t;
  }();
  return table[colour & 7];
}

std::string AnsiForeground(Side& side, uint8_t attribute) {
  // A background in force is sent again after the colour (whose sequence
  // may reset it).
  std::string out = AnsiColourBytes(attribute & kForegroundAndBlink);
  if (side.attr & kBackgroundBits) out += AnsiBackground((side.attr >> 4) & 7);
  KeepForeground(side, attribute & kForegroundAndBlink);
  return out;
}

std::string AnsiBackgroundChange(const Side& side, uint8_t colour) {
  return SameBackground(side, colour) ? std::string() : AnsiBackground(colour);
}

std::string AnsiGotoXY(uint8_t x, uint8_t y) {
  return Ansi("[" + Num(Kit.output.WinTop + y - 1) + ";" + Num(Kit.output.WinLeft + x - 1) + "H");
}

std::string AnsiClearScreen(const Side& side) {
  // Today's terminals leave the cursor where it was on ESC [2J (a DOS
  // console driver put it home): the home sequence follows.
  if (Kit.output.WinTop == 1 && Kit.output.WinBottom >= Kit.session.ScreenLines) return Ansi("[2J") + Ansi("[1;1H");
  // A window: its lines from the bottom up. On the sysop's side the lines
  // from 24 on are overwritten with spaces instead.
  std::string out;
  for (int line = Kit.output.WinBottom; line >= Kit.output.WinTop; --line) {
    out += Ansi("[" + Num(line) + ";1H");
    out += !side.remote && line >= 24 ? std::string(77, ' ') : Ansi("[K");
  }
  return out;
}

// The sysop's ANSI screen: the status line between a saved and a restored
// cursor; a clear that reached the caller's last line reached it.
void AnsiStatusLine(const std::string& text) { WriteLocal("\x1b[s\x1b[25;1H" + text + "\x1b[u"); }
bool AnsiClearReachedStatusLine() { return Kit.output.WinBottom >= Kit.session.ScreenLines; }

// AVATAR.

std::string AvatarForeground(Side& side, uint8_t attribute) {
  // The colour code sets the whole attribute, blink included, so the blink
  // code must follow it or it would be cancelled at once. The side then
  // records the foreground alone, so the same blinking colour is sent
  // again.
  std::string out = Bytes({avatar::kLead, avatar::kSetAttribute, attribute & 0x0F});
  if (attribute & kBlinkBit) out += Bytes({avatar::kLead, avatar::kBlinkOn});
  KeepForeground(side, attribute & 0x0F);
  return out;
}

std::string AvatarBackgroundChange(const Side& side, uint8_t colour) {
  if (SameBackground(side, colour)) return std::string();
  return Bytes({avatar::kLead, avatar::kSetAttribute, (side.attr & 0x0F) | ((colour & 7) << 4)});
}

std::string AvatarGotoXY(uint8_t x, uint8_t y) {
  return Bytes(
      {avatar::kLead, avatar::kGoto, (Kit.output.WinTop + y - 1) & 0xFF, (Kit.output.WinLeft + x - 1) & 0xFF});
}

std::string AvatarClearScreen(const Side& side) {
  // Cursor to the window's corner, then clear the window's area from there
  // in the side's attribute (without blink).
  return Bytes({avatar::kLead, avatar::kGoto, Kit.output.WinTop, Kit.output.WinLeft,
                avatar::kLead, avatar::kClearArea, side.attr & ~kBlinkBit,
                (Kit.output.WinBottom - Kit.output.WinTop + 1) & 0xFF,
                (Kit.output.WinRight - Kit.output.WinLeft + 1) & 0xFF});
}

std::string AvatarCursorToLineStart() {
  // 79 cursor-lefts: the two bytes of one, repeated.
  return Bytes({avatar::kLead, avatar::kRepeatPattern, 2, avatar::kLead, avatar::kCursorLeft, 79});
}

std::string AvatarSaveCursor(Side& side) {
  // Opens window n+1 over the whole screen (lines 1-25, columns 1-80) in
  // the side's attribute and selects it; RestoreCursor selects window n.
  ++side.depth;
  return Bytes({avatar::kLead, avatar::kOpenWindow, side.depth, side.attr, 1, 1, 25, 80,
                avatar::kLead, avatar::kSelectWindow, side.depth});
}

std::string AvatarRestoreCursor(Side& side) {
  if (side.depth == 0) return std::string();
  --side.depth;
  return Bytes({avatar::kLead, avatar::kSelectWindow, side.depth});
}

// The sysop's AVATAR side starts afresh: its windows back to window 0, the
// extended-level code (0x3D 0x52), then the status line's window on line
// 25 in cyan.
void AvatarStart() {
  Kit.output.LocalDepth = 0;
  ConsoleResetAvatar();
  WriteLocal(Bytes({avatar::kLead, avatar::kExtendedLevel, 0x52}));
  WriteLocal(Bytes(
      {avatar::kLead, avatar::kOpenWindow, kStatusLineWindow, Attribute(Colour::Cyan), 25, 1, 25, 80}));
}

// The status line in its own window, cleared; then back to the window the
// output works in.
void AvatarStatusLine(const std::string& text) {
  WriteLocal(Bytes({avatar::kLead, avatar::kSelectWindow, kStatusLineWindow, avatar::kClearWindow}) + text +
             Bytes({avatar::kLead, avatar::kSelectWindow, Kit.output.LocalDepth}));
}

// The console view's direct screen (the sysop's side only): the view's own
// routines, no bytes.

std::string DirectForeground(Side& side, uint8_t attribute) {
  ConsoleSetTextColour(attribute & kForegroundAndBlink);
  KeepForeground(side, attribute & kForegroundAndBlink);
  return std::string();
}

std::string DirectBackground(const Side&, uint8_t colour) {
  ConsoleSetBackground(colour & 7);
  return std::string();
}

std::string DirectWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  ConsoleSetWindow(left, top, right, std::min<uint8_t>(25, bottom));
  return std::string();
}

std::string DirectGotoXY(uint8_t x, uint8_t y) {
  ConsoleGotoXY(x, y);
  return std::string();
}

std::string DirectClearScreen(const Side&) {
  ConsoleClearWindow();
  return std::string();
}

std::string DirectClearToEndOfLine() {
  ConsoleClearToEndOfLine();
  return std::string();
}

std::string DirectCursorToLineStart() {
  ConsoleGotoXY(1, ConsoleWhereY());
  return std::string();
}

std::string DirectSaveCursor(Side&) {
  ConsoleSaveCursor();
  return std::string();
}

std::string DirectRestoreCursor(Side&) {
  ConsoleRestoreCursor();
  return std::string();
}

// The status line on line 25 of the whole screen, the window and the
// cursor put back after.
void DirectStatusLine(const std::string& text) {
  ConsoleSaveCursor();
  int left, top, right, bottom;
  ConsoleGetWindow(left, top, right, bottom);
  ConsoleSetWindow(1, 1, kViewColumns, kViewLines);
  ConsoleGotoXY(1, kViewLines);
  ConsoleWrite(text);
  ConsoleSetWindow(left, top, right, bottom);
  ConsoleRestoreCursor();
}

bool DirectClearReachedStatusLine() {
  int left, top, right, bottom;
  ConsoleGetWindow(left, top, right, bottom);
  return bottom > Kit.session.ScreenLines;
}

// ---- The tables, one per display mode --------------------------------------

// Text only, no codes: the caller's side while the sysop has the direct
// screen, and any side of a number that is no mode.
constexpr DisplayOps kNoDisplay{
    .Mode = DisplayMode::None,
    .Write = ConsoleWriteStream,
    .ClearWhole = FormFeedLocal,
};

constexpr DisplayOps kAsciiDisplay{
    .Mode = DisplayMode::Ascii,
    .Name = "ASCII",
    .ClearScreen = [](const Side&) { return std::string("\x0C"); },
    .Write = ConsoleWriteStream,
    .ClearWhole = FormFeedLocal,
};

constexpr DisplayOps kAnsiDisplay{
    .Mode = DisplayMode::Ansi,
    .Name = "ANSI",
    .Foreground = AnsiForeground,
    .Background = AnsiBackgroundChange,
    .Window = RecordWindow,
    .GotoXY = AnsiGotoXY,
    .ClearScreen = AnsiClearScreen,
    .ClearToEndOfLine = [] { return Ansi("[K"); },
    .CursorToLineStart = [] { return Ansi("[79D"); },
    .SaveCursor = [](Side&) { return Ansi("[s"); },
    .RestoreCursor = [](Side&) { return Ansi("[u"); },
    .Write = ConsoleWriteStream,
    .ClearWhole = [] { WriteLocal("\x1b[2J\x1b[1;1H"); },
    .StatusHighlight = true,
    .StatusLine = AnsiStatusLine,
    .ClearReachedStatusLine = AnsiClearReachedStatusLine,
};

constexpr DisplayOps kAvatarDisplay{
    .Mode = DisplayMode::Avatar,
    .Name = "AVATAR",
    .Foreground = AvatarForeground,
    .Background = AvatarBackgroundChange,
    .Window = RecordWindow,
    .GotoXY = AvatarGotoXY,
    .ClearScreen = AvatarClearScreen,
    .ClearToEndOfLine = [] { return Bytes({avatar::kLead, avatar::kClearToEndOfLine}); },
    .CursorToLineStart = AvatarCursorToLineStart,
    .SaveCursor = AvatarSaveCursor,
    .RestoreCursor = AvatarRestoreCursor,
    .Write = ConsoleAvatar,
    .View = true,
    .Start = AvatarStart,
    .ClearWhole = FormFeedLocal,
    .StatusLine = AvatarStatusLine,
};

constexpr DisplayOps kDirectDisplay{
    .Mode = DisplayMode::Direct,
    .SysopOnly = true,
    .Foreground = DirectForeground,
    .Background = DirectBackground,
    .Window = DirectWindow,
    .GotoXY = DirectGotoXY,
    .ClearScreen = DirectClearScreen,
    .ClearToEndOfLine = DirectClearToEndOfLine,
    .CursorToLineStart = DirectCursorToLineStart,
    .SaveCursor = DirectSaveCursor,
    .RestoreCursor = DirectRestoreCursor,
    .Write = ConsoleWrite,
    .View = true,
    .ClearWhole = ConsoleClearWindow,
    .StatusHighlight = true,
    .StatusLine = DirectStatusLine,
    .ClearReachedStatusLine = DirectClearReachedStatusLine,
};

// Every mode's table, for DisplayOpsFor.
constexpr const DisplayOps* kDisplayTables[] = {&kNoDisplay, &kAsciiDisplay, &kAnsiDisplay, &kAvatarDisplay,
                                                &kDirectDisplay};

const DisplayOps& DisplayOpsFor(DisplayMode mode) {
  for (const DisplayOps* ops : kDisplayTables)
    if (ops->Mode == mode) return *ops;
  return kNoDisplay;
}

// ---- Routing --------------------------------------------------------------

// Renders an operation on each side that runs and sends it there: the
// caller's side runs unless the session is local, the sysop's in local mode
// or with local echo. operation(ops, side) returns the side's bytes in the
// side's mode.
template <typename Operation>
void Route(Operation operation) {
  if (RemoteRuns()) {
    Side side = RemoteSide();
    Emit(side, operation(side.ops, side));
  }
  if (LocalRuns()) {
    Side side = LocalSide();
    Emit(side, operation(side.ops, side));
  }
}

const std::string& RemoteForegroundBytes(Side& side, uint8_t attribute);
const std::string& RemoteGotoXYBytes(const DisplayOps& ops, uint8_t x, uint8_t y);
const std::string& RemoteClearBytes(const Side& side);

// Foreground and blink on one side (see SetRemoteAttribute): sent when the
// side runs and they change, recorded always. The caller's side's codes
// come from those kept.
void SetSideAttribute(Side side, uint8_t attribute) {
  bool runs = side.remote || LocalRuns();
  if (runs && (attribute & kForegroundAndBlink) != (side.attr & kForegroundAndBlink)) {
    if (side.remote) {
      Emit(side, RemoteForegroundBytes(side, attribute));
    } else {
      Emit(side, side.ops.Foreground(side, attribute));
    }
  } else {
    KeepForeground(side, attribute & kForegroundAndBlink);
  }
}

// After a clear: the status line is drawn again when the cleared window
// reached it on the sysop's screen.
void RedrawStatusLineIfCleared() {
  if (Kit.session.LocalMode || !Kit.session.UserNameKnown) return;
  if (Kit.output.LocalDisplay.Ops().ClearReachedStatusLine() && Kit.hooks.StatusLine) Kit.hooks.StatusLine();
}

// Exit procedure: whole-screen window, status line cleared, normal
// attribute, the terminal as it was.
void OutputExit() {
  ConsoleRestoreScreen();
  ConsoleFinish();
}

}  // namespace

const DisplayOps& CallerDisplayOps(DisplayMode mode) {
  const DisplayOps& ops = DisplayOpsFor(mode);
  return ops.SysopOnly ? kNoDisplay : ops;
}

const DisplayOps& SysopDisplayOps(DisplayMode mode) { return DisplayOpsFor(mode); }

const std::string& AnsiColourBytes(uint8_t attribute) {
  // Made once for every attribute: a screen sets its colours often.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int a = 0; a < 256; ++a) {
      uint8_t b = a & kForegroundAndBlink;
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
  // The attributes alone: the window record and the AVATAR depths keep what
  // was set before (their defaults, or a test's).
  Kit.output.RemoteAttr = kNormalAttribute;
  Kit.output.LocalAttr = kNormalAttribute;
  if (Kit.process.OutputExitInstalled) return;
  Kit.process.OutputExitInstalled = true;
  AddExitProc(OutputExit);
}

void WriteText(const std::string& s, bool newline) {
  ServiceSignalsInOutput();  // a long run of output ends on a hang-up or SIGTERM too
  if (RemoteRuns()) {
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

namespace {
// The caller's side's codes as its mode made them last, so that a screen
// drawn again costs a look-up for each (the caller's modes are byte
// streams: a code depends on nothing but its key). A cursor's place
// depends on the window record too; a colour on the attribute before it,
// and it leaves the side's attribute as the mode recorded it; a clear on
// the attribute and the whole window record.
// A code of at most kShortCode bytes (every place and colour of the
// caller's modes) is also kept in a fixed block, which WritePieces copies
// whole.
constexpr size_t kShortCode = 16;

struct RemoteCode {
  const DisplayOps* ops = nullptr;
  uint8_t a = 0, b = 0, c = 0, d = 0;  // the key: x, y, window left, top; or the attributes
  uint8_t after = 0;                   // a colour's attribute after
  uint8_t shortSize = 0;               // bytes.size() when it fits the block, else kShortCode + 1
  char shortBytes[kShortCode] = {};
  std::string bytes;

  void Keep(std::string made) {
    bytes = std::move(made);
    if (bytes.size() <= kShortCode) {
      shortSize = static_cast<uint8_t>(bytes.size());
      std::memcpy(shortBytes, bytes.data(), bytes.size());
    } else {
      shortSize = kShortCode + 1;
    }
  }
};

// A place's slot as if on one line of 80 columns after another: the
// places of a screen's columns seldom share one.
RemoteCode gRemotePlaces[256];
RemoteCode gRemoteColours[64];

inline const RemoteCode& RemoteGotoXYCode(const DisplayOps& ops, uint8_t x, uint8_t y) {
  RemoteCode& slot = gRemotePlaces[(x + y * 80u) % std::size(gRemotePlaces)];
  if (slot.ops != &ops || slot.a != x || slot.b != y || slot.c != Kit.output.WinLeft ||
      slot.d != Kit.output.WinTop) {
    slot.Keep(ops.GotoXY(x, y));
    slot.ops = &ops;
    slot.a = x;
    slot.b = y;
    slot.c = Kit.output.WinLeft;
    slot.d = Kit.output.WinTop;
  }
  return slot;
}

inline const RemoteCode& RemoteForegroundCode(Side& side, uint8_t attribute) {
  RemoteCode& slot = gRemoteColours[(attribute * 37u + side.attr) % std::size(gRemoteColours)];
  if (slot.ops != &side.ops || slot.a != attribute || slot.b != side.attr) {
    slot.ops = &side.ops;
    slot.a = attribute;
    slot.b = side.attr;
    slot.Keep(side.ops.Foreground(side, attribute));
    slot.after = side.attr;
  }
  side.attr = slot.after;
  return slot;
}

const std::string& RemoteGotoXYBytes(const DisplayOps& ops, uint8_t x, uint8_t y) {
  return RemoteGotoXYCode(ops, x, y).bytes;
}

const std::string& RemoteForegroundBytes(Side& side, uint8_t attribute) {
  return RemoteForegroundCode(side, attribute).bytes;
}

// The caller's bytes of a WritePieces, gathered in a buffer kept from
// screen to screen (its room with it): room made once a piece, then the
// piece's codes and text copied in.
class PieceBytes {
 public:
  void Clear() { size_ = 0; }
  // Room for n more bytes.
  void Reserve(size_t n) {
    if (bytes_.size() - size_ < n) bytes_.resize(std::max(2 * bytes_.size(), size_ + n));
  }
  // A kept code: its block copied whole (kShortCode bytes of room
  // reserved), or its bytes when longer.
  void Code(const RemoteCode& code) {
    if (code.shortSize <= kShortCode) {
      std::memcpy(bytes_.data() + size_, code.shortBytes, kShortCode);
      size_ += code.shortSize;
    } else {
      Append(code.bytes.data(), code.bytes.size());
    }
  }
  // n bytes, within the reserved room.
  void Put(const char* data, size_t n) {
    if (n == 0) return;  // an empty piece's text may have no data at all
    std::memcpy(bytes_.data() + size_, data, n);
    size_ += n;
  }
  void Append(const char* data, size_t n) {
    Reserve(n);
    Put(data, n);
  }
  const char* data() const { return bytes_.data(); }
  size_t size() const { return size_; }

 private:
  std::vector<char> bytes_;
  size_t size_ = 0;
};

struct RemoteClear {
  const DisplayOps* ops = nullptr;
  uint8_t attr = 0, left = 0, top = 0, right = 0, bottom = 0, screenLines = 0;
  std::string bytes;
};

const std::string& RemoteClearBytes(const Side& side) {
  // A screen clears its whole window and a part or two of it: a slot for
  // each window's top.
  static RemoteClear table[8];
  const OutputScreens& o = Kit.output;
  RemoteClear& slot = table[o.WinTop % std::size(table)];
  if (slot.ops != &side.ops || slot.attr != side.attr || slot.left != o.WinLeft || slot.top != o.WinTop ||
      slot.right != o.WinRight || slot.bottom != o.WinBottom || slot.screenLines != Kit.session.ScreenLines) {
    slot.bytes = side.ops.ClearScreen(side);
    slot.ops = &side.ops;
    slot.attr = side.attr;
    slot.left = o.WinLeft;
    slot.top = o.WinTop;
    slot.right = o.WinRight;
    slot.bottom = o.WinBottom;
    slot.screenLines = Kit.session.ScreenLines;
  }
  return slot.bytes;
}

// The sysop's side of WritePieces when nothing written for it is kept: no
// text, only what the operations leave behind. The byte-stream modes'
// places leave nothing; their colours the side's attribute. The direct
// screen keeps its cursor, and its colour is the last the pieces set: that
// of the last piece recoloured, once any piece changed it.
void KeepLocalPieces(Side& side, std::span<const TextPiece> pieces) {
  if (side.ops.Mode == DisplayMode::Direct) {
    const uint8_t before = side.attr & kForegroundAndBlink;
    bool changed = false;
    for (const TextPiece& p : pieces) {
      if (p.x != 0) ConsoleGotoXY(p.x, p.y);
      if (!p.recolour) continue;
      const uint8_t foreground = (Kit.output.LocalColour ? p.colour : p.mono) & kForegroundAndBlink;
      changed = changed || foreground != before;
      KeepForeground(side, foreground);
    }
    if (changed) ConsoleSetTextColour(side.attr & kForegroundAndBlink);
    return;
  }
  for (const TextPiece& p : pieces) {
    if (!p.recolour) continue;
    const uint8_t attribute = Kit.output.LocalColour ? p.colour : p.mono;
    if ((attribute & kForegroundAndBlink) != (side.attr & kForegroundAndBlink)) {
      side.ops.Foreground(side, attribute);
    } else {
      KeepForeground(side, attribute & kForegroundAndBlink);
    }
  }
}

// Appends a piece's text for the sysop, without bells when the sysop has
// them off.
void AppendLocalText(std::string& out, std::string_view text) {
  if (!Kit.session.NoLocalBells || text.find('\a') == std::string_view::npos) {
    out.append(text.data(), text.size());
    return;
  }
  for (char c : text)
    if (c != '\a') out += c;
}
}  // namespace

void WritePieces(std::span<const TextPiece> pieces) {
  ServiceSignalsInOutput();
  if (RemoteRuns()) {
    // The attribute worked on in a local (the buffer's stores cannot
    // change it), the side's set from it after.
    uint8_t attr = Kit.output.RemoteAttr;
    Side side{true, Kit.output.RemoteDisplay.Ops(), attr, Kit.output.RemoteDepth};
    const bool colour = Kit.output.RemoteColour;
    static PieceBytes out;
    out.Clear();
    for (const TextPiece& p : pieces) {
      out.Reserve(2 * kShortCode + p.text.size() + 2);
      if (p.x != 0) out.Code(RemoteGotoXYCode(side.ops, p.x, p.y));
      if (p.recolour) {
        const uint8_t attribute = colour ? p.colour : p.mono;
        if ((attribute & kForegroundAndBlink) != (attr & kForegroundAndBlink)) {
          out.Code(RemoteForegroundCode(side, attribute));
        } else {
          KeepForeground(side, attribute & kForegroundAndBlink);
        }
      }
      out.Put(p.text.data(), p.text.size());
      if (p.newline) out.Put(kNewLine, 2);
    }
    Kit.output.RemoteAttr = attr;
    SendChars(out.data(), out.size());
  }
  // The sysop's side: its attribute is recorded when it does not run, as
  // SetColourPair records it.
  Side side = LocalSide();
  if (!LocalRuns()) {
    for (const TextPiece& p : pieces)
      if (p.recolour) KeepForeground(side, (Kit.output.LocalColour ? p.colour : p.mono) & kForegroundAndBlink);
    return;
  }
  if (!ConsoleOutputSeen()) {
    KeepLocalPieces(side, pieces);
    ConsoleFlushIfStale();
    return;
  }
  static std::string text;  // kept from screen to screen, its room with it
  text.clear();
  if (side.ops.Mode != DisplayMode::Direct) {
    // A byte-stream mode (or the AVATAR interpreter): the pieces' codes and
    // text gathered as for the caller and written in one go.
    for (const TextPiece& p : pieces) {
      if (p.x != 0) text += side.ops.GotoXY(p.x, p.y);
      if (p.recolour) {
        const uint8_t attribute = Kit.output.LocalColour ? p.colour : p.mono;
        if ((attribute & kForegroundAndBlink) != (side.attr & kForegroundAndBlink)) {
          text += side.ops.Foreground(side, attribute);
        } else {
          KeepForeground(side, attribute & kForegroundAndBlink);
        }
      }
      AppendLocalText(text, p.text);
      if (p.newline) text += kNewLine;
    }
    if (!text.empty()) side.ops.Write(text);
    ConsoleFlushIfStale();
    return;
  }
  // The direct screen draws as it goes: each operation in its place.
  for (const TextPiece& p : pieces) {
    if (p.x != 0) side.ops.GotoXY(p.x, p.y);
    if (p.recolour) {
      const uint8_t attribute = Kit.output.LocalColour ? p.colour : p.mono;
      if ((attribute & kForegroundAndBlink) != (side.attr & kForegroundAndBlink)) {
        side.ops.Foreground(side, attribute);
      } else {
        KeepForeground(side, attribute & kForegroundAndBlink);
      }
    }
    text.clear();
    AppendLocalText(text, p.text);
    if (p.newline) text += kNewLine;
    if (!text.empty()) side.ops.Write(text);
  }
  ConsoleFlushIfStale();
}

void WriteLocal(const std::string& s) {
  Kit.output.LocalDisplay.Ops().Write(s);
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
  Route([colour](const DisplayOps& ops, Side& side) {
    std::string out = ops.Background(side, colour);
    side.attr = static_cast<uint8_t>(((colour & 7) << 4) | (side.attr & kForegroundAndBlink));
    return out;
  });
}

void SetRemoteAttribute(uint8_t attribute) { SetSideAttribute(RemoteSide(), attribute); }
void SetLocalAttribute(uint8_t attribute) { SetSideAttribute(LocalSide(), attribute); }

uint16_t GetAttributes() { return static_cast<uint16_t>(Kit.output.RemoteAttr | (Kit.output.LocalAttr << 8)); }

void SetAttributes(uint16_t both) {
  uint8_t remote = both & 0xFF;
  uint8_t local = both >> 8;
  if (RemoteRuns()) {
    SetRemoteAttribute(remote);
    ConsoleSetBackground((remote >> 4) & 7);
  }
  SetLocalAttribute(local);
  if (LocalRuns()) ConsoleSetBackground((local >> 4) & 7);
}

void GotoXY(uint8_t x, uint8_t y) {
  if (RemoteRuns()) Emit(RemoteSide(), RemoteGotoXYBytes(Kit.output.RemoteDisplay.Ops(), x, y));
  if (LocalRuns()) Emit(LocalSide(), Kit.output.LocalDisplay.Ops().GotoXY(x, y));
}

void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  Route([=](const DisplayOps& ops, Side&) { return ops.Window(left, top, right, bottom); });
  GotoXY(1, 1);
}

void ClearScreen() {
  if (RemoteRuns()) {
    Side side = RemoteSide();
    Emit(side, RemoteClearBytes(side));
  }
  if (LocalRuns()) {
    Side side = LocalSide();
    Emit(side, side.ops.ClearScreen(side));
  }
  RedrawStatusLineIfCleared();
}

void ClearToEndOfLine() {
  Route([](const DisplayOps& ops, Side&) { return ops.ClearToEndOfLine(); });
}

void CursorToLineStart() {
  Route([](const DisplayOps& ops, Side&) { return ops.CursorToLineStart(); });
}

void SaveCursor() {
  Route([](const DisplayOps& ops, Side& side) { return ops.SaveCursor(side); });
}

void RestoreCursor() {
  Route([](const DisplayOps& ops, Side& side) { return ops.RestoreCursor(side); });
}

void SetLocalDisplay(DisplayMode mode) {
  ConsoleFlush();  // what is pending goes out in the mode it was made for
  Kit.output.LocalDisplay = mode;
  Kit.output.LocalDisplay.Ops().Start();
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

void ResetOutputForTest() { static_cast<OutputScreens&>(Kit.output) = OutputScreens{}; }
