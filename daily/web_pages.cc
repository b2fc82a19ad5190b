// The web pages: each game's page, the index and the stylesheet.
#include "daily/web_pages.h"

#include <string.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "kit/console.h"
#include "kit/drop_files.h"
#include "kit/shared_files.h"
#include "records/league_file.h"

// Builds static HTML from the games' standings, pictures and last-night reports and writes it to a
// directory. WritePages drives it: the stylesheet goes out first, then the page of each started
// game that is known and due for rewriting, then the index that links to them. The page functions
// join fragments made by small helpers, which either return a string or append to one passed in,
// and keep no state between calls. Names and dates come in as raw text and are escaped as they
// enter the markup. Colours travel as PC colour numbers, which become classes defined by the
// stylesheet or hues from the same table.
const char kIndexPageName[] = "astrarch.html";
const char kStylesheetName[] = "astrarch.css";
const char kPageDirectoryVariable[] = "AXWEBDIR";

namespace {

// The PC colours on the pages' dark ground: the game's hues, each light
// enough to read (pure blue on black would not be).
constexpr const char* kWebColours[16] = {
    "#3a3f4b", "#4f6cff", "#2fae4e", "#23b1b8", "#d9443f", "#b14fc5", "#c98b3c", "#b9bfcc",
    "#6b7385", "#8aa2ff", "#6cf27a", "#70f0f0", "#ff7a73", "#ff80f2", "#ffea5c", "#ffffff",
};
// The colours on which a world's number is written in white (else dark).
constexpr bool kLightInk[16] = {true, true, false, false, true, true, false, false,
                                true, false, false, false, false, false, false, false};

// The map's geometry, in the SVG's own units: a cell of the 20 x 20 grid,
// and the room for the column numbers above and the row numbers beside it.
constexpr int kCell = 40;
// The ruler numbers sit in these margins, and the 10 added to the width and height is the blank
// edge on the far sides. With 20 cells of 40 the drawing is 34 + 800 + 10 = 844 wide and 30 + 800
// + 10 = 840 high.
constexpr int kLeft = 34;
constexpr int kTop = 30;
constexpr int kGrid = kGridSize;
constexpr int kWidth = kLeft + kGrid * kCell + 10;
constexpr int kHeight = kTop + kGrid * kCell + 10;

std::string Num(long v) { return std::to_string(v); }

// Columns and rows count from 1, hence the minus one: column 1 is centred at 34 + 0 + 20 = 54, and
// row 1 at 30 + 0 + 20 = 50. A zero would land outside the grid, so MapSvg leaves out worlds whose
// row is 0.
int CellCentreX(int column) { return kLeft + (column - 1) * kCell + kCell / 2; }
int CellCentreY(int row) { return kTop + (row - 1) * kCell + kCell / 2; }

// A ship count as the map labels it: whole below ten thousand, else in
// thousands (k) or millions (M) with at most three digits.
std::string ShortCount(int64_t n) {
  // The limits are tested on the exact count and the shortened forms are rounded, not cut: 9999
  // stays 9999, 12345 becomes 12k, 2340000 becomes 2.3M and 12600000 becomes 13M.
  if (n < 10000) return Num(static_cast<long>(n));
  char buf[32];
  const double v = static_cast<double>(n);
  if (n < 1000000) {
    snprintf(buf, sizeof buf, "%.0fk", v / 1e3);
  } else if (n < 10000000) {
    snprintf(buf, sizeof buf, "%.1fM", v / 1e6);
  } else {
    snprintf(buf, sizeof buf, "%.0fM", v / 1e6);
  }
  return buf;
}

// The pages are made by appending onto one string: the pieces one after
// another, a number in decimal, a text escaped.
template <class... Pieces>
void Add(std::string& out, const Pieces&... pieces) {
  ((out += pieces), ...);
}

// The digits go in without a temporary string. A 64-bit long needs at most 20 characters with its
// sign, so 24 leave no way for to_chars to run out of room; it writes no terminating zero, which
// is why the length is taken from the returned pointer.
void AddNum(std::string& out, long v) {
  char digits[24];
  out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
}

// Declared ahead because AddColoured needs it; the body stands in the second unnamed namespace
// below, which is the same namespace within this source file.
void AddEscaped(std::string& out, std::string_view text);

// A text in one PC colour.
void AddColoured(std::string& out, uint8_t colour, std::string_view text) {
  out += "<span class=\"c";
  // The mask keeps the number within the classes c0 to c15 that StylesheetText writes, so a colour
  // of 17 gives c1 and not a class without a rule.
  AddNum(out, colour & 15);
  out += "\">";
  AddEscaped(out, text);
  out += "</span>";
}

std::string Coloured(uint8_t colour, std::string_view text) {
  std::string out;
  AddColoured(out, colour, text);
  return out;
}

// A bulletin line as HTML: each piece in its colour.
void AddLineHtml(std::string& out, const BulletinLine& line) {
  // A piece without text would leave an empty span in the page, so it is passed over; a line made
  // up of such pieces yields an empty string.
  for (const BulletinPiece& p : line)
    if (!p.Text.empty()) AddColoured(out, p.Colour, p.Text);
}

std::string LineHtml(const BulletinLine& line) {
  std::string out;
  AddLineHtml(out, line);
  return out;
}

// A list of bulletin lines, or "None." as the bulletin says it.
std::string LinesHtml(const std::vector<BulletinLine>& lines) {
  // An empty list gets a paragraph in place of a list, so the heading that LastNightHtml puts
  // above it still has something under it.
  if (lines.empty()) return "<p class=\"none\">None.</p>\n";
  std::string out = "<ul class=\"lines\">\n";
  for (const BulletinLine& l : lines) {
    out += "<li>";
    AddLineHtml(out, l);
    out += "</li>\n";
  }
  return out + "</ul>\n";
}

// Leaves html, body and the page div open, and PageFoot closes them: a page must use both, with
// its content between. The title is escaped here, so callers pass it as plain text.
std::string PageHead(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" + EscapeHtml(title) + "</title>\n"
         "<link rel=\"stylesheet\" href=\"" + std::string(kStylesheetName) + "\">\n</head>\n<body>\n<div class=\"page\">\n";
}

std::string PageFoot() {
  return "<footer><p>Written by the Astrarch door's night. The pages show what a caller who is not in a game "
         "is shown: the owner of every world and the ships each reported at the night, never a fleet in "
         "flight.</p></footer>\n</div>\n</body>\n</html>\n";
}

// The admiral of empire e as the standings name it.
const EmpireMark* EmpireIn(const GalaxyPicture& picture, int e) {
  // The pointer leads into picture.Empires and holds only while that vector lives unchanged. An
  // owner without a mark gives null, which callers must test.
  for (const EmpireMark& m : picture.Empires)
    if (m.Empire == e) return &m;
  return nullptr;
}

std::string OwnerName(const GalaxyPicture& picture, int owner) {
  // An owner missing from the picture's empires still gets words to stand for it, such as "Empire
  // 7", so a world is not left without a holder's name.
  const EmpireMark* m = EmpireIn(picture, owner);
  return m != nullptr ? m->Name : "Empire " + Num(owner);
}

// A world's words for its title and the list: its owner and figures.
std::string WorldWords(const GalaxyPicture& picture, const WorldMark& w) {
  // The result is plain text with the admiral's name as it stands, so it must be escaped before it
  // enters the markup, as AddWorldSvg does. A full one reads "World 6: Fleet Admiral Ann,
  // production 4, 30 ships; attacked last night".
  std::string words = "World " + Num(w.Number) + ": Fleet Admiral " + OwnerName(picture, w.Seen.Owner);
  // Production and ships are told only when the picture grants the figures; without them the words
  // say nothing of either, so that a withheld count is not read as zero.
  if (w.Seen.Figures)
    words += ", production " + Num(w.Seen.Production) + ", " + Num(w.Seen.Ships) +
             (w.Seen.Ships == 1 ? " ship" : " ships");
  if (w.Attacked) words += "; attacked last night";
  return words;
}

void AddWorldSvg(std::string& out, const GalaxyPicture& picture, const WorldMark& w) {
  const int x = CellCentreX(w.Column), y = CellCentreY(w.Row);
  // Masked once here because the number indexes both 16-entry tables below, the fill and the
  // choice of ink.
  const uint8_t colour = w.Colour & 15;
  const std::string cx = Num(x), cy = Num(y);
  Add(out, "<g class=\"world\" data-world=\"", Num(w.Number), "\" data-row=\"", Num(w.Row), "\" data-column=\"",
      Num(w.Column), "\" data-owner=\"", Num(w.Seen.Owner), "\"");
  // The attribute is left out when the figures are not shown, which lets a reader of the page tell
  // an unknown count from a count of 0.
  if (w.Seen.Figures) Add(out, " data-ships=\"", Num(w.Seen.Ships), "\"");
  if (w.Attacked) out += " data-attacked=\"true\"";
  // As the first child of its group, the title names the world for assistive software and serves
  // browsers as the tooltip. It carries the exact ship count that the label below may shorten.
  out += ">\n<title>";
  AddEscaped(out, WorldWords(picture, w));
  out += "</title>\n";
  // The ring clears the planet: with its stroke of 2 it covers radii 14.5 to 16.5, while the
  // planet's radius of 13 with a stroke of 1.5 ends at 13.75. A change to either radius or to the
  // stroke widths in the stylesheet has to keep that gap.
  if (w.Attacked) Add(out, "<circle class=\"attacked\" cx=\"", cx, "\" cy=\"", cy, "\" r=\"15.5\"/>\n");
  Add(out, "<circle class=\"planet\" cx=\"", cx, "\" cy=\"", cy, "\" r=\"13\" fill=\"", kWebColours[colour], "\"/>\n");
  Add(out, "<text class=\"number ", kLightInk[colour] ? "ink-light" : "ink-dark", "\" x=\"", cx, "\" y=\"", cy, "\">",
      Num(w.Number), "</text>\n");
  // The half unit is added as text after the whole number: a centre at y 50 gives "70.5". That is
  // just past the cell's lower edge at 70, so the label reaches into the cell beneath, which is
  // why MapSvg must mind its painting order.
  if (w.Seen.Figures)
    Add(out, "<text class=\"ships\" x=\"", cx, "\" y=\"", Num(y + 20), ".5\">", ShortCount(w.Seen.Ships), "</text>\n");
  out += "</g>\n";
}

std::string MapSvg(const GalaxyPicture& picture) {
  const std::string when = (picture.Over ? "at the end, turn " : "after turn ") + Num(picture.Turn);
  std::string out;
  out.reserve(32 << 10);  // a galaxy of 45 worlds takes about 20 KB: not moved as it grows
  // The viewBox gives the drawing its own units and no fixed size, so the stylesheet can stretch
  // it to the width of the page. The two ids named by aria-labelledby belong to the title and desc
  // written next and must match them.
  out += "<svg class=\"galaxy\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(kHeight) +
                    "\" role=\"img\" aria-labelledby=\"map-title map-desc\" xmlns=\"http://www.w3.org/2000/svg\">\n";
  out += "<title id=\"map-title\">The galaxy of game " + Num(picture.Game) + " " + when + "</title>\n";
  out += "<desc id=\"map-desc\">The " + Num(static_cast<long>(picture.Worlds.size())) +
         " worlds on the 20 by 20 grid, each in its empire's colour with its number and the ships it "
         "reported; a dashed ring marks a world attacked last night. The list below the map names every "
         "world's owner.</desc>\n";
  out += "<rect class=\"space\" x=\"" + Num(kLeft) + "\" y=\"" + Num(kTop) + "\" width=\"" + Num(kGrid * kCell) +
         "\" height=\"" + Num(kGrid * kCell) + "\" rx=\"6\"/>\n<g class=\"grid\">\n";
  // Only the inner lines are drawn, 19 each way for 20 cells, since the edges of the rectangle
  // already bound the grid. The first pair lies one cell in, at x 74 and y 70.
  for (int i = 1; i < kGrid; ++i) {
    const int at = i * kCell;
    Add(out, "<line x1=\"", Num(kLeft + at), "\" y1=\"", Num(kTop), "\" x2=\"", Num(kLeft + at), "\" y2=\"",
        Num(kTop + kGrid * kCell), "\"/>");
    Add(out, "<line x1=\"", Num(kLeft), "\" y1=\"", Num(kTop + at), "\" x2=\"", Num(kLeft + kGrid * kCell), "\" y2=\"",
        Num(kTop + at), "\"/>\n");
  }
  out += "</g>\n<g class=\"rulers\" aria-hidden=\"true\">\n";
  // Each number is centred on its column, 10 units above the grid. Row numbers stand 8 units left
  // of it, and the "ruler row" class anchors them at their end so that one and two digits line up
  // against the grid.
  for (int c = 1; c <= kGrid; ++c)
    Add(out, "<text class=\"ruler\" data-column=\"", Num(c), "\" x=\"", Num(CellCentreX(c)), "\" y=\"", Num(kTop - 10),
        "\">", Num(c), "</text>");
  out += "\n";
  for (int r = 1; r <= kGrid; ++r)
    Add(out, "<text class=\"ruler row\" data-row=\"", Num(r), "\" x=\"", Num(kLeft - 8), "\" y=\"",
        Num(CellCentreY(r)), "\">", Num(r), "</text>");
  out += "\n</g>\n<g class=\"worlds\">\n";
  // The bottom row first: a world's ships, written below it, are painted
  // over the world beneath rather than under it.
  std::vector<const WorldMark*> drawn;
  // A world with row 0 has no place on the map and is not drawn; WorldList still names it, with a
  // dash for the place. The pointers avoid copying the marks and stay good because the picture is
  // not changed here.
  for (const WorldMark& w : picture.Worlds)
    if (w.Row != 0) drawn.push_back(&w);
  // The stable sort keeps worlds of one row in the picture's order, so the same picture gives the
  // same markup each time.
  std::stable_sort(drawn.begin(), drawn.end(), [](const WorldMark* a, const WorldMark* b) { return a->Row > b->Row; });
  for (const WorldMark* w : drawn) AddWorldSvg(out, picture, *w);
  return out + "</g>\n</svg>\n";
}

// The key under the map: each empire in its colour with its worlds.
std::string MapKey(const GalaxyPicture& picture) {
  std::string out = "<ul class=\"key\">\n";
  for (const EmpireMark& e : picture.Empires) {
    // The swatch takes its hue as an inline background because the c classes set only the text
    // colour. The mask here matches the one in AddColoured, so swatch and name agree.
    out += "<li><span class=\"swatch\" aria-hidden=\"true\" style=\"background:" + std::string(kWebColours[e.Colour & 15]) +
           "\"></span>" + Coloured(e.Colour, e.Name) + " <span class=\"count\">" + Num(e.Worlds) +
           (e.Worlds == 1 ? " world" : " worlds") + "</span></li>\n";
  }
  out += "<li><span class=\"ring\" aria-hidden=\"true\"></span>attacked last night</li>\n";
  return out + "</ul>\n";
}

// Every world as a table: the map's text alternative.
std::string WorldList(const GalaxyPicture& picture) {
  std::string out =
      "<details class=\"worlds-list\">\n<summary>Every world, as a list</summary>\n<div class=\"table-wrap\">\n"
      "<table>\n<caption class=\"visually-hidden\">The worlds of game " + Num(picture.Game) +
      "</caption>\n<thead><tr><th scope=\"col\">World</th><th scope=\"col\">Row</th><th scope=\"col\">Column</th>"
      "<th scope=\"col\">Held by</th><th scope=\"col\" class=\"n\">Production</th>"
      "<th scope=\"col\" class=\"n\">Ships</th><th scope=\"col\">Last night</th></tr></thead>\n<tbody>\n";
  for (const WorldMark& w : picture.Worlds) {
    // Zero marks a missing row or column and is shown as a dash. The two are tested apart, so a
    // world lacking one of them still shows the other.
    Add(out, "<tr data-world=\"", Num(w.Number), "\"><th scope=\"row\">", Num(w.Number), "</th><td>",
        w.Row ? Num(w.Row) : "-", "</td><td>", w.Column ? Num(w.Column) : "-", "</td><td class=\"name\">");
    AddColoured(out, w.Colour, OwnerName(picture, w.Seen.Owner));
    out += "</td>";
    // Both branches write two cells, keeping the row in step with the seven headings; the dashes
    // say that the figures are not shown, where 0 would be a claim.
    if (w.Seen.Figures) {
      Add(out, "<td class=\"n\">", Num(w.Seen.Production), "</td><td class=\"n\">", Num(w.Seen.Ships), "</td>");
    } else {
      out += "<td class=\"n\">-</td><td class=\"n\">-</td>";
    }
    out += std::string("<td>") + (w.Attacked ? "attacked" : "") + "</td></tr>\n";
  }
  return out + "</tbody>\n</table>\n</div>\n</details>\n";
}

std::string StandingsTable(const Standings& s) {
  std::string out = "<div class=\"table-wrap\">\n<table class=\"standings\">\n<caption>" +
                    std::string(s.Over ? "Final standings, turn " : "Standings after turn ") + Num(s.Turn) +
                    "</caption>\n<thead><tr><th scope=\"col\" class=\"n\"><abbr title=\"Empire\">No.</abbr></th><th scope=\"col\">Fleet "
                    "Admiral</th><th scope=\"col\" class=\"n\">Planets</th><th scope=\"col\" class=\"n\">Ships</th>"
                    "<th scope=\"col\">Status</th></tr></thead>\n<tbody>\n";
  for (const StandingsRow& r : s.Rows) {
    // The word serves both as the cell's text and as a class, which the stylesheet's rules for
    // winner, dead and idle pick up. It goes in unescaped, so it has to stay a single plain word,
    // and renaming one means changing its rule too.
    const char* status = StatusWord(r.Status);
    out += "<tr data-empire=\"" + Num(r.Empire) + "\"><td class=\"n\">" + Num(r.Empire) +
           "</td><th scope=\"row\" class=\"name\">" + Coloured(EmpireColourOf(r.Empire), r.Name) +
           "</th><td class=\"n\">" + Num(r.Planets) + "</td><td class=\"n\">" + Num(static_cast<long>(r.Ships)) +
           "</td><td class=\"status " + status + "\">" + status + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n</div>\n";
  // The notes are written after the table is closed, as paragraphs of their own, in the order the
  // standings hold them.
  for (const BulletinLine& l : s.Footer) out += "<p class=\"footnote\">" + LineHtml(l) + "</p>\n";
  return out;
}

std::string LastNightHtml(const LastNight& night) {
  std::string out = "<section class=\"night\" aria-labelledby=\"night-h\">\n<h2 id=\"night-h\">";
  // Turn 0 means that no turn has been told yet. This path closes the section itself, as the one
  // at the end does, so the page stays well formed.
  if (night.Turn == 0) return out + "Last night</h2>\n<p>No turn has been reported yet.</p>\n</section>\n";
  out += std::string(night.LastTurn ? "The last turn: " : "Last night: turn ") + Num(night.Turn) + "</h2>\n";
  // The pairs point at the vectors in night, so nothing is copied, and their order is the order on
  // the page. A further part needs only a further pair; the loop below supplies its heading and,
  // through LinesHtml, the word for an empty list.
  const std::pair<const char*, const std::vector<BulletinLine>*> parts[] = {
      {"Battles", &night.Battles},
      {"Battles won and lost", &night.Tallies},
      {"Planets that changed hands", &night.Changes},
      {"Galaxy news", &night.News},
  };
  for (const auto& [heading, lines] : parts) out += "<h3>" + std::string(heading) + "</h3>\n" + LinesHtml(*lines);
  return out + "</section>\n";
}

// The board tags of the league's boards: this one, the hub, every link,
// and each board an admiral of a league game comes from ("Name@TAG").
std::vector<std::string> LeagueBoards(const std::vector<PageGame>& games, const LeagueConfig& league) {
  // The hub and this board take the first two places, and the sort and the search for repeats
  // below rely on that.
  std::vector<std::string> boards = {league.Hub, league.Board};
  for (const LeagueLink& l : league.Links) boards.push_back(l.Tag);
  for (const PageGame& g : games) {
    // Only league games whose data is known are searched for tags, so admirals of the board's own
    // games do not put boards into the league's list.
    if (!g.League || !g.Known) continue;
    for (const StandingsRow& r : g.Standing.Rows) {
      // The last @ is the one that counts, since a name may hold others: "A@B@TAG" gives TAG. What
      // follows must also pass as a board tag, or the name adds nothing.
      const size_t at = r.Name.rfind('@');
      if (at != std::string::npos && ValidBoardTag(r.Name.substr(at + 1))) boards.push_back(r.Name.substr(at + 1));
    }
  }
  // Sorting starts after the first two, so hub and board stay in front while the links and the
  // admirals' boards come in order of tag.
  std::sort(boards.begin() + 2, boards.end());
  std::vector<std::string> unique;
  // Repeats are looked for in the whole result, because sorting does not bring a link equal to the
  // hub next to it. Hub AAA, board BBB and links CCC and AAA give AAA, BBB, CCC; when the hub is
  // this board, it is listed once, and empty tags are dropped.
  for (const std::string& b : boards)
    if (!b.empty() && std::find(unique.begin(), unique.end(), b) == unique.end()) unique.push_back(b);
  return unique;
}

std::string LeagueSection(const std::vector<PageGame>& games, const LeagueConfig& league) {
  std::string slots;
  int count = 0;
  for (int n = 1; n <= kGameSlots; ++n) {
    if (!league.IsLeagueSlot(n)) continue;
    // The count is tested before it goes up, so the first slot gets no comma: slots 1 and 3 give
    // "1, 3" and a count of 2.
    slots += std::string(count++ ? ", " : "") + Num(n);
  }
  std::string out = "<section aria-labelledby=\"league-h\">\n<h2 id=\"league-h\">The league</h2>\n<p>This board, <b>" +
                    EscapeHtml(league.Board) + "</b>, plays in the league <b>" + EscapeHtml(league.League) +
                    "</b>";
  // The count also picks the grammar: "game 1 is" or "games 1, 3 are". With no league slot the
  // sentence simply ends.
  out += count ? ": game" + std::string(count > 1 ? "s " : " ") + slots + (count > 1 ? " are" : " is") +
                     " played by the callers of every board, and its nights run on the hub.</p>\n"
               : ".</p>\n";
  out += "<p>The boards taking part:</p>\n<ul class=\"boards\">\n";
  for (const std::string& b : LeagueBoards(games, league)) {
    out += "<li><b>" + EscapeHtml(b) + "</b>";
    // The two tests are separate, since a board that is itself the hub earns both remarks.
    if (b == league.Hub) out += " (the hub)";
    if (b == league.Board) out += " (this board)";
    out += "</li>\n";
  }
  return out + "</ul>\n</section>\n";
}

// How many callers have joined an open game.
int Joined(const GameSlot& slot) {
  // Players is counted from 1 to 10, and a nonzero entry is a place taken; entry 0 is not looked
  // at.
  int n = 0;
  for (int i = 1; i <= 10; ++i) n += slot.Players[i] != 0;
  return n;
}

std::string GameRow(const PageGame& g) {
  const std::string name = "Game " + Num(g.Game);
  std::string out = "<tr data-game=\"" + Num(g.Game) + "\"><th scope=\"row\">";
  // Only a started game is linked, because WritePages removes the page of one that is not and a
  // link would lead nowhere.
  if (Started(g.Slot)) {
    out += "<a href=\"" + GamePageName(g.Game) + "\">" + name + "</a>";
  } else {
    out += name;
  }
  if (g.League) out += " <span class=\"tag\">league</span>";
  out += "</th>";
  // An open game has no turn or standings to show, so the row ends here with dashes. Each way out
  // of this function must fill the five columns that IndexPageHtml heads.
  if (!Started(g.Slot)) {
    const int joined = Joined(g.Slot);
    return out + "<td>open: " + Num(joined) + (joined == 1 ? " admiral" : " admirals") +
           " joined</td><td class=\"n\">-</td><td class=\"n\">-</td><td>-</td></tr>\n";
  }
  out += std::string("<td>") + (g.Slot.Completed ? "finished" : "in progress") + "</td>";
  // A started game whose data is not known keeps its state, which comes from the slot, and gets
  // dashes for what the standings would tell.
  if (!g.Known) return out + "<td class=\"n\">-</td><td class=\"n\">-</td><td>-</td></tr>\n";
  const Standings& s = g.Standing;
  out += "<td class=\"n\">" + Num(s.Turn) + "</td><td class=\"n\">" + Num(s.EmpiresLeft) + " of " + Num(s.Empires) +
         "</td><td class=\"name\">";
  if (s.Over) {
    out += "won by Fleet Admiral " + Coloured(EmpireColourOf(s.Conqueror), s.ConquerorName);
  } else if (!s.Rows.empty()) {
    // The leader is whoever stands first in the rows, so this column depends on the order in which
    // the standings are built. A game without rows leaves the cell empty.
    out += Coloured(EmpireColourOf(s.Rows.front().Empire), s.Rows.front().Name);
  }
  return out + "</td></tr>\n";
}

std::string FameSection(const std::vector<FameEntry>* known) {
  std::string out = "<section aria-labelledby=\"fame-h\">\n<h2 id=\"fame-h\">Hall of Fame</h2>\n";
  // A null pointer and an empty list differ: the first says that the records could not be read,
  // the second that no game has been won.
  if (known == nullptr) return out + "<p>The Hall of Fame could not be read.</p>\n</section>\n";
  const std::vector<FameEntry>& fame = *known;
  if (fame.empty()) return out + "<p>No admiral has conquered a galaxy yet.</p>\n</section>\n";
  out += "<div class=\"table-wrap\">\n<table class=\"fame\">\n<caption class=\"visually-hidden\">The games won, newest "
         "first</caption>\n<thead><tr><th scope=\"col\">Date</th><th scope=\"col\" class=\"n\">Game</th>"
         "<th scope=\"col\" class=\"n\">Turn</th><th scope=\"col\" class=\"n\">Empires</th>"
         "<th scope=\"col\">Fleet Admiral</th></tr></thead>\n<tbody>\n";
  // Entries are shown in the order given and not sorted here, while the caption promises the
  // newest first, so the caller has to supply them that way.
  for (const FameEntry& e : fame)
    out += "<tr><td>" + EscapeHtml(e.Date) + "</td><td class=\"n\">" + Num(e.Game) + "</td><td class=\"n\">" +
           Num(e.Turn) + "</td><td class=\"n\">" + Num(e.Empires) + "</td><th scope=\"row\" class=\"name\">" +
           Coloured(15, e.Name) + "</th></tr>\n";
  return out + "</tbody>\n</table>\n</div>\n</section>\n";
}

std::string PathIn(const std::string& directory, const std::string& name) {
  // An empty directory leaves the name relative to the current one, where adding a slash would
  // point at the root. "www" and "www/" both give "www/astrarch.css".
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

void Put(const std::string& directory, const std::string& name, const std::string& contents, BulletinLog log) {
  const std::string path = PathIn(directory, name);
  // A failure is logged with the system's reason and goes no further, so one page that cannot be
  // written does not keep the others from being tried.
  if (const int err = ReplaceNamedFile(path, contents, false))
    log("Bulletin " + path + " not written: " + strerror(err) + ".");
}

void Remove(const std::string& directory, const std::string& name, BulletinLog log) {
  const std::string path = PathIn(directory, name);
  // The .TMP name beside the page is cleared as well, and it is tried even when the first removal
  // fails; each failure gets its own line in the log.
  for (const std::string& p : {path, path + ".TMP"})
    if (const int err = DeleteName(p)) log("Bulletin " + p + " not removed: " + strerror(err) + ".");
}

}  // namespace

std::string GamePageName(int game) { return "astrarch-game" + Num(game) + ".html"; }

std::string EscapeHtml(std::string_view text) {
  std::string out;
  // The size of the input is only a first guess: an ampersand alone grows from one byte to five,
  // and the string then grows as needed.
  out.reserve(text.size());
  AddEscaped(out, text);
  return out;
}

namespace {

// A control character reads as a space, as kit CleanName cleans a name.
void AddEscaped(std::string& out, std::string_view text) {
  for (const char ch : text) {
    // Plain char may be signed, and a byte from 0x80 up would then be negative and pass for a
    // control character in the test below.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      out += ' ';
      continue;
    }
    switch (c) {
      // Both kinds of quote are replaced along with the markup signs, so the result can stand
      // inside a quoted attribute as well as between tags.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Each high byte is translated on its own as a code page 437 character, because the pages
        // declare UTF-8. The text must therefore be in the game's one-byte encoding: UTF-8 passed
        // in here would have every byte of a character translated separately.
        if (c >= 0x80) {
          out += Cp437Character(c);
        } else {
          out += ch;
        }
    }
  }
}

}  // namespace

const char* WebColour(uint8_t colour) { return kWebColours[colour & 15]; }

std::string GamePageHtml(const PageGame& game, const std::string& date) {
  // The picture is worked out once and shared by the map, its key and the list of worlds, so the
  // three cannot disagree. It draws on the game's data and standings, and WritePages calls this
  // only for a game that is known.
  const GalaxyPicture picture = PictureOf(game.Game, game.Data, game.Standing, game.Night);
  const Standings& s = game.Standing;
  const std::string turn = (s.Over ? "Final standings, turn " : "Standings after turn ") + Num(s.Turn);
  std::string out = PageHead("Astrarch game " + Num(game.Game) + ": " + turn);
  out += "<header>\n<p class=\"crumbs\"><a href=\"" + std::string(kIndexPageName) +
         "\">Astrarch: every game</a></p>\n<h1>Astrarch game " + Num(game.Game) +
         (game.League ? " <span class=\"tag\">league</span>" : "") + "</h1>\n<p class=\"when\">" +
         (s.Over ? "Finished on turn " : "Turn ") + "<b>" + Num(s.Turn) + "</b> &middot; written " + EscapeHtml(date) +
         "</p>\n</header>\n<main class=\"layout\">\n";
  out += "<section class=\"map\" aria-labelledby=\"map-h\">\n<h2 id=\"map-h\">The galaxy</h2>\n<figure>\n" +
         MapSvg(picture) + "<figcaption>" + MapKey(picture) + "</figcaption>\n</figure>\n" + WorldList(picture) +
         "</section>\n";
  out += "<div class=\"side\">\n<section aria-labelledby=\"standings-h\">\n<h2 id=\"standings-h\">Standings</h2>\n" +
         StandingsTable(s) + "</section>\n" + LastNightHtml(game.Night) + "</div>\n</main>\n";
  return out + PageFoot();
}

std::string IndexPageHtml(const std::vector<PageGame>& games, const std::vector<FameEntry>* fame,
                          const LeagueConfig& league, const std::string& date) {
  std::string out = PageHead("Astrarch: every game");
  out += "<header>\n<h1>Astrarch</h1>\n<p class=\"when\">The galaxies of this board &middot; written " +
         EscapeHtml(date) + "</p>\n</header>\n<main class=\"index\">\n";
  out += "<section aria-labelledby=\"games-h\">\n<h2 id=\"games-h\">Games</h2>\n";
  // The rows are gathered before the table is begun, so that a board without any can show a
  // sentence and not a table of headings alone. A slot neither started nor open is left out.
  std::string rows;
  for (const PageGame& g : games)
    if (Started(g.Slot) || g.Slot.Open) rows += GameRow(g);
  if (rows.empty()) {
    out += "<p>No game is being played yet.</p>\n";
  } else {
    out += "<div class=\"table-wrap\">\n<table class=\"games\">\n<caption class=\"visually-hidden\">Every game of "
           "this board</caption>\n<thead><tr><th scope=\"col\">Game</th><th scope=\"col\">State</th>"
           "<th scope=\"col\" class=\"n\">Turn</th><th scope=\"col\" class=\"n\">In play</th>"
           "<th scope=\"col\">Leading</th></tr></thead>\n<tbody>\n" +
           rows + "</tbody>\n</table>\n</div>\n";
  }
  out += "</section>\n";
  if (league.Present) out += LeagueSection(games, league);
  out += FameSection(fame) + "</main>\n";
  return out + PageFoot();
}

std::string StylesheetText() {
  // The raw string ends at the first closing parenthesis followed directly by a double quote, so
  // the rules inside must not contain that pair.
  std::string css = R"(/* Astrarch's pages: one stylesheet, no external resource. */
:root { color-scheme: dark; --ground: #0a0e1a; --panel: #121a2d; --line: #26304a; --text: #dfe3ee;
  --muted: #9aa4bf; --link: #8fb4ff; }
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { margin: 0; background: var(--ground); color: var(--text);
  font: 16px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; }
.page { max-width: 1240px; margin: 0 auto; padding: 12px 16px 24px; }
header h1 { margin: 0.1em 0 0; font-size: 1.75rem; line-height: 1.2; }
h2 { margin: 0 0 0.5em; font-size: 1.2rem; }
h3 { margin: 1em 0 0.25em; font-size: 1rem; color: var(--muted); }
a { color: var(--link); }
.crumbs { margin: 0; font-size: 0.9rem; }
.when { margin: 0.25em 0 1em; color: var(--muted); }
.when b { color: var(--text); }
.layout, .index { display: grid; gap: 16px; }
.index { max-width: 980px; }
abbr[title] { text-decoration: none; }
.side { display: grid; gap: 16px; align-content: start; min-width: 0; }
@media (min-width: 1000px) {
  .layout { grid-template-columns: minmax(0, 11fr) minmax(0, 9fr); align-items: start; }
}
section { background: var(--panel); border: 1px solid var(--line); border-radius: 10px; padding: 12px 14px;
  min-width: 0; }
figure { margin: 0; }
figcaption { margin-top: 8px; }
svg.galaxy { display: block; width: 100%; height: auto; }
svg .space { fill: #060912; }
svg .grid line { stroke: #182038; stroke-width: 1; }
svg text { font-family: inherit; text-anchor: middle; dominant-baseline: central; }
svg .ruler { fill: var(--muted); font-size: 13px; }
svg .ruler.row { text-anchor: end; }
svg .planet { stroke: #060912; stroke-width: 1.5; }
svg .number { font-size: 15px; font-weight: 700; }
svg .ink-dark { fill: #0a0e1a; }
svg .ink-light { fill: #ffffff; }
svg .ships { fill: #c7cede; font-size: 10px; paint-order: stroke; stroke: #060912; stroke-width: 3px; }
svg .attacked { fill: none; stroke: #ffffff; stroke-width: 2; stroke-dasharray: 4 3; }
.key { list-style: none; margin: 0; padding: 0; display: flex; flex-wrap: wrap; gap: 4px 16px; font-size: 0.9rem; }
.key li { overflow-wrap: anywhere; min-width: 0; }
.swatch, .ring { display: inline-block; width: 0.85em; height: 0.85em; border-radius: 50%; margin-right: 0.4em;
  vertical-align: -0.08em; }
.ring { border: 2px dashed #ffffff; }
.count { color: var(--muted); }
details.worlds-list { margin-top: 10px; }
details summary { cursor: pointer; color: var(--link); }
.table-wrap { max-width: 100%; overflow-x: auto; }
table { border-collapse: collapse; width: 100%; font-size: 0.95rem; }
caption { text-align: left; color: var(--muted); padding-bottom: 4px; }
th, td { text-align: left; padding: 4px 8px; border-bottom: 1px solid var(--line); vertical-align: top; }
thead th { color: var(--muted); font-weight: 600; white-space: nowrap; }
tbody th { font-weight: 600; }
table.games tbody th { white-space: nowrap; }
.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.name { overflow-wrap: anywhere; min-width: 6em; }
.status.winner { color: #ffffff; font-weight: 700; }
.status.dead { color: #d9443f; }
.status.idle { color: #9aa4bf; }
.footnote { margin: 6px 0 0; }
ul.lines { list-style: none; margin: 0; padding: 0; }
ul.lines li { padding: 3px 0; border-bottom: 1px solid var(--line); overflow-wrap: anywhere; }
ul.lines li:last-child { border-bottom: none; }
.none { margin: 0; color: var(--muted); }
.tag { font-size: 0.7em; vertical-align: middle; border: 1px solid var(--line); border-radius: 4px; padding: 0 5px;
  color: var(--muted); font-weight: 400; }
.boards { margin: 0; padding-left: 1.2em; }
footer { margin-top: 20px; color: var(--muted); font-size: 0.85rem; }
@media (max-width: 480px) {
  .page { padding: 8px 8px 16px; }
  section { padding: 10px; }
  table { font-size: 0.9rem; }
  th, td { padding: 4px 5px; }
  .name { min-width: 5em; }
}
.visually-hidden { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; overflow: hidden;
  clip: rect(0 0 0 0); white-space: nowrap; border: 0; }
)";
  // The sixteen colour classes come from the table that also fills the map's planets, so a hue
  // changed there changes in the text and on the map together.
  for (int c = 0; c < 16; ++c) css += ".c" + Num(c) + " { color: " + kWebColours[c] + "; }\n";
  return css;
}

void WritePages(const std::string& directory, const std::vector<PageGame>& games,
                const std::vector<FameEntry>* fame, const LeagueConfig& league, const std::string& date,
                BulletinLog log) {
  Put(directory, kStylesheetName, StylesheetText(), log);
  for (const PageGame& g : games) {
    // A slot whose game has not started may still have a page from an earlier game, which would
    // show a galaxy no longer in play; its files are removed.
    if (!Started(g.Slot)) {
      Remove(directory, GamePageName(g.Game), log);
    } else if (g.Known && g.Rewrite) {
      // A started game that is unknown or not marked for rewriting is left alone, so the page
      // already in the directory stays as it was.
      Put(directory, GamePageName(g.Game), GamePageHtml(g, date), log);
    }
  }
  // The index is made anew on each call, even when no game's page was, since open games, the
  // league and the Hall of Fame show only there. It comes last, after the pages it links to have
  // been tried.
  Put(directory, kIndexPageName, IndexPageHtml(games, fame, league, date), log);
}
