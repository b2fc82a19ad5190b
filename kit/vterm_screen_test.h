// A real terminal emulator (libvterm) for checking ANSI output in tests:
// feed it bytes, read back characters, colours, blink and the cursor.
#ifndef AX_KIT_VTERM_SCREEN_TEST_H_
#define AX_KIT_VTERM_SCREEN_TEST_H_

#if AX_HAVE_VTERM
#include <vterm.h>

#include <cstdint>
#include <string>

// A cell colour as a PC colour (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8-15 bright): the ANSI index back to
// the PC order; fallback for the default colour and for any other kind.
inline uint8_t VtPcColour(const VTermColor& col, uint8_t fallback) {
  static const uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if ((col.type & (VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_DEFAULT_BG)) != 0) return fallback;
  if (!VTERM_COLOR_IS_INDEXED(&col)) return fallback;
  uint8_t idx = col.indexed.idx;
  if (idx < 8) return kAnsiToPc[idx];
  if (idx < 16) return static_cast<uint8_t>(kAnsiToPc[idx - 8] + 8);
  return fallback;
}

class VtScreen {
 public:
  explicit VtScreen(int rows = 25) {
    vt_ = vterm_new(rows, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtScreen() { vterm_free(vt_); }
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Column and line 1-based.
  VTermScreenCell Cell(int column, int line) const {
    VTermScreenCell c;
    VTermPos p{line - 1, column - 1};
    vterm_screen_get_cell(screen_, p, &c);
    return c;
  }
  uint32_t Char(int column, int line) const {
    uint32_t ch = Cell(column, line).chars[0];
    return ch == 0 ? ' ' : ch;
  }
  std::string Text(int line) const {
    std::string s;
    for (int x = 1; x <= 80; ++x) {
      uint32_t ch = Char(x, line);
      s += ch < 128 ? static_cast<char>(ch) : '?';
    }
    return s;
  }
  // The cell as a PC attribute: ANSI colour index back to PC colour order,
  // bold as the bright bit, blink as bit 7. Default colours read as light
  // grey on black.
  uint8_t Attr(int column, int line) const {
    VTermScreenCell c = Cell(column, line);
    uint8_t a = static_cast<uint8_t>(VtPcColour(c.fg, 7) | (VtPcColour(c.bg, 0) & 7) << 4);
    if (c.attrs.bold) a |= 0x08;
    if (c.attrs.blink) a |= 0x80;
    return a;
  }
  int CursorColumn() const { return Cursor().col + 1; }
  int CursorLine() const { return Cursor().row + 1; }

 private:
  VTermPos Cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }
  VTerm* vt_;
  VTermScreen* screen_;
};
#endif  // AX_HAVE_VTERM

#endif  // AX_KIT_VTERM_SCREEN_TEST_H_
