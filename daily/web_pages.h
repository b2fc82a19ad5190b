// The web pages a BBS's web site can publish: static HTML written beside
// the bulletins (or into the directory AXWEBDIR names), drawn from the very
// data the text bulletins are (daily/bulletins.h) and the galaxy's picture
// (daily/galaxy_picture.h), so that a page and a bulletin never disagree.
//   astrarch-game<n>.html  game n, in progress or finished: the galaxy as an
//                          inline SVG (each world at its cell in its
//                          owner's colour, with its number and the ships an
//                          observer is shown; the worlds attacked last
//                          night marked), every world as a list, the
//                          standings, last night's battles, hand-overs and
//                          news, the turn and the date
//   astrarch.html          the index: every game, the league's boards on a
//                          league board, the Hall of Fame
//   astrarch.css           the one stylesheet both link
// A page shows what the door shows an observer (records/game_view.h) and
// nothing more: no fleet in flight, no true ship count. No script, no
// external resource, no link outside the directory. Every name and text is
// escaped by EscapeHtml.
#ifndef AX_DAILY_WEB_PAGES_H_
#define AX_DAILY_WEB_PAGES_H_

#include <string>
#include <string_view>
#include <vector>

#include "daily/bulletins.h"
#include "daily/galaxy_picture.h"
#include "records/game_records.h"
#include "records/league_config.h"

// The pages' names, without a directory (kept in lower case as given).
std::string GamePageName(int game);  // astrarch-game<n>.html
extern const char kIndexPageName[];  // astrarch.html
extern const char kStylesheetName[]; // astrarch.css

// The environment variable that names the pages' directory.
extern const char kPageDirectoryVariable[];  // AXWEBDIR

// Text from the files or a caller as HTML text or an attribute value:
// control characters cleaned as for the screen (kit CleanName: spaces),
// & < > " ' as character references, the bytes from 0x80 as the code page
// 437 characters they stand for (UTF-8).
std::string EscapeHtml(std::string_view text);

// The colour a PC colour (0-15) has on the pages, "#rrggbb".
const char* WebColour(uint8_t colour);

// One slot of the master file as the pages tell it.
struct PageGame {
  int Game = 0;
  GameSlot Slot;          // as the master file holds it
  bool League = false;    // a league slot
  bool Known = false;     // a started game whose game data was read: the fields below hold it
  bool Rewrite = false;   // its page is written now (else it is kept as it is)
  GameData Data;
  Standings Standing;
  LastNight Night;
};

// A slot that holds a started game (in progress or finished).
inline bool Started(const GameSlot& slot) { return slot.InProgress || slot.Completed; }

// The pages' contents; date is when they are written (m/d/yyyy).
std::string GamePageHtml(const PageGame& game, const std::string& date);
// fame: nullptr when the Hall of Fame's memory could not be read.
std::string IndexPageHtml(const std::vector<PageGame>& games, const std::vector<FameEntry>* fame,
                          const LeagueConfig& league, const std::string& date);
std::string StylesheetText();

// Writes the stylesheet, the page of each game to be rewritten, and the
// index into directory ("" the current one), each whole under a temporary
// name and renamed (kit ReplaceNamedFile); removes the page of each slot
// that holds no started game. games holds the slots 1 to 8 in order. A
// failure is told to log ("Bulletin <path> not written: <why>.") and the
// rest goes on.
void WritePages(const std::string& directory, const std::vector<PageGame>& games,
                const std::vector<FameEntry>* fame, const LeagueConfig& league, const std::string& date,
                BulletinLog log);

#endif  // AX_DAILY_WEB_PAGES_H_
