/*
 * Runs a program's output through libvterm and reads the resulting screen back as characters and
 * PC attributes. Feed keeps a raw copy and lets libvterm update its grid, with bells counted by a
 * callback during that write. At and Char read the grid afresh, and the line, search and dump
 * helpers build on them, so a result describes the screen only until the next Feed. Without
 * AX_HAVE_VTERM cells read as blanks.
 */
#include "testing/screen_reader.h"

#if AX_HAVE_VTERM
#include <vterm.h>
#endif

namespace axtest {

#if AX_HAVE_VTERM
namespace {

// A cell colour as a PC colour: the ANSI index back to the PC order;
// fallback for the default colour and for any other kind.
uint8_t PcColour(const VTermColor& col, uint8_t fallback) {
  // ANSI keeps red in bit 0 and blue in bit 2, the PC the other way round, so the table swaps
  // them: 1 (red) becomes 4, 3 becomes 6.
  static const uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Tested first, because a default colour also carries an ordinary colour value.
  if ((col.type & (VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_DEFAULT_BG)) != 0) return fallback;
  if (!VTERM_COLOR_IS_INDEXED(&col)) return fallback;
  uint8_t idx = col.indexed.idx;
  if (idx < 8) return kAnsiToPc[idx];
  if (idx < 16) return static_cast<uint8_t>(kAnsiToPc[idx - 8] + 8);
  return fallback;
}

}  // namespace
#endif

Terminal::Terminal(int rows, Charset charset) : rows_(rows) {
#if AX_HAVE_VTERM
  vt_ = vterm_new(rows, kColumns);
  vterm_set_utf8(vt_, charset == Charset::kUtf8);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer, not a copy; the fifth slot is the bell.
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, nullptr, &Terminal::OnBell, nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
#else
  (void)charset;
#endif
}

Terminal::~Terminal() {
#if AX_HAVE_VTERM
  vterm_free(vt_);
#endif
}

bool Terminal::Available() {
#if AX_HAVE_VTERM
  return true;
#else
  return false;
#endif
}

void Terminal::Feed(const char* bytes, size_t n) {
  raw_.append(bytes, n);
#if AX_HAVE_VTERM
  vterm_input_write(vt_, bytes, n);
#endif
}

int Terminal::OnBell(void* user) {
  ++static_cast<Terminal*>(user)->bells_;
  return 1;
}

Cell Terminal::At(int column, int line) const {
  Cell c;
#if AX_HAVE_VTERM
  VTermScreenCell vc;
  // libvterm counts from 0 and puts the row first.
  VTermPos pos{line - 1, column - 1};
  if (!vterm_screen_get_cell(screen_, pos, &vc)) return c;
  uint32_t ch = vc.chars[0];
  // Keeps one byte per cell, so U+2588 reads as 0x88.
  c.ch = ch == 0 ? ' ' : static_cast<char>(ch & 0xFF);
  c.fg = PcColour(vc.fg, 7);
  // Bold red goes from 4 to 12; a colour already bright is left alone, so the bit is not added
  // twice.
  if (vc.attrs.bold && c.fg < 8) c.fg = static_cast<uint8_t>(c.fg + 8);
  c.bg = static_cast<uint8_t>(PcColour(vc.bg, 0) & 7);
  c.blink = vc.attrs.blink;
#else
  (void)column;
  (void)line;
#endif
  return c;
}

uint32_t Terminal::Char(int column, int line) const {
#if AX_HAVE_VTERM
  VTermScreenCell vc;
  VTermPos pos{line - 1, column - 1};
  if (!vterm_screen_get_cell(screen_, pos, &vc)) return ' ';
  return vc.chars[0] == 0 ? ' ' : vc.chars[0];
#else
  (void)column;
  (void)line;
  return ' ';
#endif
}

Terminal::Position Terminal::Cursor() const {
#if AX_HAVE_VTERM
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return {p.col + 1, p.row + 1};
#else
  return {1, 1};
#endif
}

std::string Terminal::Line(int y) const {
  std::string s;
  for (int x = 1; x <= kColumns; ++x) s += At(x, y).ch;
  return s;
}

std::string Terminal::Text(int y) const {
  std::string s;
  for (int x = 1; x <= kColumns; ++x) {
    uint32_t ch = Char(x, y);
    s += ch < 128 ? static_cast<char>(ch) : '?';
  }
  return s;
}

std::string Terminal::TrimmedLine(int y) const {
  std::string s = Line(y);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int Terminal::FindLine(const std::string& text) const {
  for (int y = 1; y <= rows_; ++y) {
    if (Line(y).find(text) != std::string::npos) return y;
  }
  return 0;
}

// Line gives one byte per cell, so a match at index 0 is column 1.
int Terminal::FindColumn(int y, const std::string& text) const {
  size_t at = Line(y).find(text);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

uint8_t Terminal::AttributeOf(const std::string& text, int y) const {
  if (y == 0) y = FindLine(text);
  int x = y == 0 ? 0 : FindColumn(y, text);
  return x == 0 ? 0xFF : At(x, y).Attribute();
}

std::string Terminal::Dump() const {
  std::string s = "\n";
  for (int y = 1; y <= rows_; ++y) s += "|" + TrimmedLine(y) + "\n";
  return s;
}

}  // namespace axtest
