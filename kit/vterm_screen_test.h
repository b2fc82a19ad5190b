// A real terminal emulator (libvterm) for checking ANSI output in tests:
// feed it bytes, read back characters, colours, blink and the cursor.
#ifndef AX_KIT_VTERM_SCREEN_TEST_H_
#define AX_KIT_VTERM_SCREEN_TEST_H_

#if AX_HAVE_VTERM
#include <vterm.h>

#include <cstdint>
#include <string>

class VtScreen {
 public:
  VtScreen() {
    vt_ = vterm_new(25, 80);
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
    static const uint8_t kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    VTermScreenCell c = Cell(column, line);
    int fg = VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? c.fg.indexed.idx : 7;
    int bg = VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? c.bg.indexed.idx : 0;
    uint8_t a = static_cast<uint8_t>(kPc[fg & 7] | (kPc[bg & 7] << 4));
    if (c.attrs.bold || fg >= 8) a |= 0x08;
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
