// The terminal the tests read screens on: libvterm as it is, fed with a
// program's output the way today's terminals take it (ESC [2J clears the
// screen and leaves the cursor where it was; bold lights the colour up).
// 80 columns; a test reads back the characters of a line, a cell's PC
// attribute (the ANSI colours mapped back to the PC order: 0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 bright;
// bold the bright bit, blink bit 7; default colours light grey on black),
// the cursor, the bells rung, and the raw bytes (for AVATAR and byte-level
// checks). Built without libvterm, only the raw bytes are kept.
#ifndef AX_TESTING_SCREEN_READER_H_
#define AX_TESTING_SCREEN_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

namespace axtest {

// One cell of the screen.
struct Cell {
  char ch = ' ';    // the character's low byte
  uint8_t fg = 7;   // PC colour 0-15
  uint8_t bg = 0;   // PC colour 0-7
  bool blink = false;
  // The PC attribute byte of the cell.
  uint8_t Attribute() const {
    return static_cast<uint8_t>((blink ? 0x80 : 0) | (bg & 7) << 4 | (fg & 15));
  }
};

class Terminal {
 public:
  static constexpr int kRows = 25;  // a caller's screen: 80 x 25
  static constexpr int kColumns = 80;
  // How bytes of 0x80 and above are taken: as UTF-8, or each as the
  // character of its own code (an 8-bit terminal).
  enum class Charset { kUtf8, kEightBit };

  explicit Terminal(int rows = kRows, Charset charset = Charset::kUtf8);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // False when built without libvterm.
  static bool Available();

  void Feed(const std::string& bytes) { Feed(bytes.data(), bytes.size()); }
  void Feed(const char* bytes, size_t n);

  // Everything fed so far, and a way to forget it (so that a later check
  // sees only what follows).
  const std::string& Raw() const { return raw_; }
  void ClearRaw() { raw_.clear(); }
  int Bells() const { return bells_; }
  int rows() const { return rows_; }

  // Cells by column and line, both 1-based.
  Cell At(int column, int line) const;
  // The character shown (its code point), ' ' for an empty cell.
  uint32_t Char(int column, int line) const;
  uint8_t Attr(int column, int line) const { return At(column, line).Attribute(); }
  int CursorColumn() const { return Cursor().column; }
  int CursorLine() const { return Cursor().line; }

  // Line y as 80 characters, each the low byte of its character.
  std::string Line(int y) const;
  // Line y as 80 ASCII characters, '?' for any other.
  std::string Text(int y) const;
  // Line y without its trailing spaces.
  std::string TrimmedLine(int y) const;
  bool Contains(const std::string& text) const { return FindLine(text) != 0; }
  // The line on which text first shows, 0 when it does not.
  int FindLine(const std::string& text) const;
  // The column of text on line y, 0 when it is not there.
  int FindColumn(int y, const std::string& text) const;
  // The PC attribute of the first cell of text (on line y, or on the first
  // line that shows it when y is 0); 0xFF when absent.
  uint8_t AttributeOf(const std::string& text, int y = 0) const;
  // The whole screen as text, for failure messages.
  std::string Dump() const;

 private:
  struct Position {
    int column, line;
  };
  Position Cursor() const;
  static int OnBell(void* user);

  int rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int bells_ = 0;
  std::string raw_;
};

}  // namespace axtest

#endif  // AX_TESTING_SCREEN_READER_H_
