// The in-game screen's shared rules and the status screen (game_screen.h).
#include "door/game_screen.h"

#include <charconv>
#include <cstring>

#include "door/door_state.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "records/game_view.h"
#include "records/turn_log.h"

namespace {

// The attribute of empire index e (0 to 19): for 0 to 9 the empire's own
// colour, the one its name has in the turn log; for 10 to 19 that of e - 10,
// blinking.
uint8_t EmpireAttribute(int e) {
  const uint8_t colour = LogColour(EmpireLetter(e % 10));
  return e < 10 ? colour : static_cast<uint8_t>(colour | kBlinkBit);
}

// The pieces of a menu entry (MenuItem): the first letter and the rest in
// the entry's colours, the key between them white while available. Returns
// how many of the three it takes.
size_t MenuItemPieces(std::string_view text, Colour colour, Colour mono, bool available, TextPiece* out) {
  const uint8_t c = Attribute(colour), m = Attribute(mono), white = Attribute(Colour::White);
  out[0] = TextPiece{0, 0, true, c, m, text.substr(0, 1)};
  if (text.size() < 2) return 1;
  out[1] = TextPiece{0, 0, available, white, white, text.substr(1, 1)};
  out[2] = TextPiece{0, 0, true, c, m, text.substr(2)};
  return 3;
}

// "Zero" for 0, else the bare number.
std::string CountOrZero(int32_t n) { return n == 0 ? "Zero" : IntToStr(n, 0); }

// The text of a cell of the planet table, from the table's template: each
// field a number right in its columns, patched in where the template's
// spaces stand; a number wider than its field widens it.
class CellText {
 public:
  void Field(int32_t value, size_t width) {
    if (value >= 0 && value < 100000 && width >= 5 && width <= 6) {
      // The table's own numbers: the digits from the right, spaces before.
      char* const end = text_ + size_ + width;
      std::memset(text_ + size_, ' ', 6);  // one store for either width
      char* at = end;
      do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value != 0);
      size_ += width;
      return;
    }
    char digits[12];
    const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    const size_t pad = n < width ? width - n : 0;
    std::memset(text_ + size_, ' ', pad);
    std::memcpy(text_ + size_ + pad, digits, n);
    size_ += pad + n;
  }
  std::string_view View() const { return {text_, size_}; }

 private:
  char text_[3 * 12 + 6];  // three fields at most, of 11 characters at most, and a fill's room
  size_t size_ = 0;
};

// The planets in three columns of 15 (lines 3 to 17): column 1 line by
// line, columns 2 and 3 cell by cell at their places. A cell is the
// planet's number (6 columns), then its entry in its owner's colour: the
// owner (5) and, for an owned world, its production (5) and ships (6).
// The middle column stands out: its numbers bright, and its free planets
// in the text colour when a member looks.
struct PlanetColumn {
  int first;      // its first planet
  uint8_t x;      // its column on the screen, 0 for the first
  bool middle;
};

void WritePlanetColumn(const PlanetColumn& column) {
  constexpr int kRows = 15;
  CellText numbers[kRows], entries[kRows];
  TextPiece pieces[2 * kRows];
  for (int row = 0; row < kRows; ++row) {
    const int p = column.first + row;
    const PlanetView seen = ViewOfPlanet(Door.InGameData, p, Door.ViewerEmpire);  // records/game_view.h
    TextPiece& number = pieces[2 * row];
    TextPiece& entry = pieces[2 * row + 1];
    if (column.x != 0) {
      number.x = column.x;
      number.y = static_cast<uint8_t>(3 + row);
    }
    number.colour = Attribute(column.middle ? Colour::Yellow : Colour::Brown);
    number.mono = Attribute(column.middle ? Colour::White : Colour::LightGrey);
    numbers[row].Field(p, 6);
    number.text = numbers[row].View();
    if (column.middle && seen.Owner == 0 && Door.ViewerEmpire != 0) {
      entry.colour = Attribute(Colour::Brown);
      entry.mono = Attribute(Colour::LightGrey);
    } else {
      entry.recolour = EmpireColourAttribute(seen.Owner, entry.colour);
      entry.mono = entry.colour;
    }
    entries[row].Field(seen.Owner, 5);
    if (seen.Figures) {
      entries[row].Field(seen.Production, 5);
      entries[row].Field(seen.Ships, 6);
    }
    entry.text = entries[row].View();
    entry.newline = column.x == 0;
  }
  WritePieces(pieces);
}

// Line 2 and the planet table, the heading and each column only while the
// caller has not stopped the output.
void WritePlanetTable() {
  if (OutputAllowed()) {
    const TextPiece heading[] = {
        {0, 0, true, Attribute(Colour::Yellow), Attribute(Colour::White), "Planet Cont Prod Ships"},
        {0, 0, true, Attribute(Colour::Brown), Attribute(Colour::LightGrey), "    Planet Cont Prod Ships"},
        {0, 0, true, Attribute(Colour::Yellow), Attribute(Colour::White), "    Planet Cont Prod Ships", true},
    };
    WritePieces(heading);
  }
  for (const PlanetColumn& column : {PlanetColumn{1, 0, false}, PlanetColumn{16, 27, true},
                                     PlanetColumn{31, 53, false}}) {
    if (OutputAllowed()) WritePlanetColumn(column);
  }
}

// Line 18: the commands, each key bright while the command is available;
// the line in one go.
void WriteCommandMenu() {
  const EmpireRecord& empire = Door.InGameData.Empires[Door.ViewerEmpire];
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  const struct {
    std::string_view text;
    bool available;
  } items[] = {
      {"[S]end Fleet ", LaunchOffered(empire)},
      {"[M]ap ", true},
      {"[P]layers ", true},
      {"[W]orld Data ", true},
      {"[T]ime ", Kit.session.TimeLimited},
      {"[I]nstructions ", true},
      {"[L]og ", Door.InGameData.Turn > 1},
      {"[Q]uit", true},
  };
  TextPiece pieces[1 + 3 * std::size(items)];
  pieces[0] = TextPiece{1, 18, true, Attribute(Colour::LightGrey), Attribute(Colour::LightGrey), {}};
  size_t n = 1;
  for (const auto& item : items)
    n += MenuItemPieces(item.text, Colour::Brown, Colour::LightGrey, item.available, pieces + n);
  WritePieces(std::span<const TextPiece>(pieces, n));
}

}  // namespace

bool ColourInUse() { return Kit.session.LocalMode ? Kit.output.LocalColour : Kit.output.RemoteColour; }

void ToggleColourInUse() {
  if (Kit.session.LocalMode) {
    Kit.output.LocalColour = !Kit.output.LocalColour;
  } else {
    Kit.output.RemoteColour = !Kit.output.RemoteColour;
  }
}

bool EmpireColourAttribute(int e, uint8_t& attribute) {
  if (ColourInUse()) {
    if (e < 0 || e >= 20) return false;
    attribute = EmpireAttribute(e);
  } else {
    attribute = Attribute(Door.InGameMember && e == Door.ViewerEmpire ? Colour::White : Colour::LightGrey);
  }
  return true;
}

void EmpireColour(int e) {
  uint8_t attribute = 0;
  if (EmpireColourAttribute(e, attribute)) SetColour(attribute);
}

void MenuItem(const std::string& text, Colour colour, Colour mono, bool available) {
  TextPiece pieces[3];
  const size_t n = MenuItemPieces(text, colour, mono, available, pieces);
  WritePieces(std::span<const TextPiece>(pieces, n));
}

bool OutputAllowed() {
  if (Door.OutputStop) return false;
  bool any = false;
  char last = 0;
  while (KeyWaiting()) {
    last = GetKey();
    any = true;
  }
  if (any && last == ' ') Door.OutputStop = true;
  return !Door.OutputStop;
}

void ResetOutputStop() {
  Door.OutputStop = false;
  FlushInput();
}

bool OutputStopped() { return Door.OutputStop; }

void WriteTurnLine(TurnLineForm form) {
  const bool launchResult = form == TurnLineForm::LaunchResult;
  const bool member = launchResult || Door.InGameMember;
  const EmpireRecord& empire = Door.InGameData.Empires[Door.ViewerEmpire];
  const auto count = [&](int32_t n) { return launchResult ? IntToStr(n, 0) : CountOrZero(n); };
  const uint8_t brown = Attribute(Colour::Brown), grey = Attribute(Colour::LightGrey);
  const uint8_t white = Attribute(Colour::White);
  const std::string turn = IntToStr(Door.InGameData.Turn, 0);
  const TextPiece turnPieces[] = {
      {0, 0, true, brown, grey, "This is turn "},
      {0, 0, true, Attribute(Colour::Yellow), white, turn},
      {0, 0, true, brown, grey, ".  ", !member},
  };
  if (!member) {
    WritePieces(turnPieces);
    return;
  }
  const std::string ships = count(empire.ShipsInSpace), fleets = count(empire.FleetsInSpace);
  const uint8_t cyan = Attribute(Colour::LightCyan);
  const TextPiece pieces[] = {
      turnPieces[0],
      turnPieces[1],
      turnPieces[2],
      {0, 0, false, 0, 0, "You have "},
      {0, 0, true, cyan, white, ships},
      {0, 0, true, brown, grey, empire.ShipsInSpace == 1 ? " ship in " : " ships in "},
      {0, 0, true, cyan, white, fleets},
      {0, 0, true, brown, grey, empire.FleetsInSpace == 1 ? " fleet" : " fleets"},
      {0, 0, false, 0, 0, " in deep space.", !launchResult},
  };
  WritePieces(pieces);
}

void ShowStatusScreen() {
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  GotoXY(1, 1);
  ClearScreen();
  WriteTurnLine(TurnLineForm::StatusScreen);
  WritePlanetTable();
  ResetOutputStop();
  WriteCommandMenu();
}
