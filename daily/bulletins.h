// Bulletins for the BBS, written after each night from the files as the
// night left them: for each game started or finished, its standings
// (AXSTANDn) and a summary of its newest turn-log section (AXLASTn: drawn
// from what the night handed over of the section it wrote, else read back
// from the log through records/turn_log.h's vocabulary) and its map
// (AXMAPn, daily/galaxy_picture.h), and the Hall of Fame of the games won
// (AXFAME); each as ANSI (.ANS: the game's colours, 80 columns, colour
// changes and line ends only) and as plain text (.ASC: printable
// characters and CR LF only). Then the web pages (daily/web_pages.h), from
// the same data. Every file is written whole under a temporary name and
// renamed over the old one. A failure is logged to the daily log and never
// ends the run.
//
// The Hall of Fame remembers its entries in AXFAME.DAT in the data
// directory, a text file with CR LF line ends:
//   line 1: "AXFAME 1" (the format's name and version)
//   then one entry per line, newest first, at most 20, fields separated by
//   one TAB: key, date (m/d/yyyy), game number, turn, empires, winner's name.
// The key names one game for good: "g-E-xxxxxxxx", the game number, its
// EndTurn and a hexadecimal fingerprint of its galaxy and admirals, so a
// finished game that stays for its five nights of waiting is entered once.
// A name never holds a TAB or a control character (they read as "?").
#ifndef AX_DAILY_BULLETINS_H_
#define AX_DAILY_BULLETINS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "daily/night_state.h"
#include "records/game_records.h"
#include "records/league_config.h"

// A run of text in one PC colour (0-15).
struct BulletinPiece {
  uint8_t Colour = 7;
  std::string Text;
};

// One line of a bulletin (at most 79 characters once wrapped).
using BulletinLine = std::vector<BulletinPiece>;
using Bulletin = std::vector<BulletinLine>;

// One line of the Hall of Fame.
struct FameEntry {
  std::string Key;   // see above
  std::string Date;  // m/d/yyyy, the night the game was entered
  int Game = 0;
  int Turn = 0;      // the turn the game was won
  int Empires = 0;   // empires that started the game
  std::string Name;  // the winner
};

constexpr size_t kFameLimit = 20;

// The file names, without a directory.
std::string StandingsName(int game, bool ansi);  // AXSTANDn.ANS / .ASC
std::string LastNightName(int game, bool ansi);  // AXLASTn.ANS / .ASC
std::string FameBulletinName(bool ansi);         // AXFAME.ANS / .ASC
extern const char kFameFileName[];               // AXFAME.DAT

// The two renderings. ANSI: a reset, one colour sequence before each change
// of colour, CR LF line ends, a reset at the end. Plain: the text and CR LF.
std::string RenderAnsi(const Bulletin& b);
std::string RenderPlain(const Bulletin& b);

// ---- What the bulletins tell, as data: the text bulletins and the pages
// (daily/web_pages.h, daily/galaxy_picture.h) are drawn from it alike.

// An empire's state in the standings.
enum class EmpireStatus : uint8_t {
  kActive,
  kIdle,    // its admiral not seen for more than 5 turns
  kDead,
  kWinner,
};
// "active", "idle", "dead" or "winner".
constexpr const char* StatusWord(EmpireStatus status) {
  switch (status) {
    case EmpireStatus::kWinner: return "winner";
    case EmpireStatus::kDead: return "dead";
    case EmpireStatus::kIdle: return "idle";
    case EmpireStatus::kActive: break;
  }
  return "active";
}

// One empire's row of the standings.
struct StandingsRow {
  int Empire = 0;
  std::string Name;   // its admiral, as the bulletins show it (a control character as "?")
  int Planets = 0;
  int64_t Ships = 0;  // the ships on its worlds, as an observer is shown them (records/game_view.h)
  EmpireStatus Status = EmpireStatus::kActive;
};

// A game's standings: its empires ranked best first (the winner, those in
// play, then by planets and ships).
struct Standings {
  std::vector<StandingsRow> Rows;
  bool Over = false;             // the game is finished
  long Turn = 0;                 // the turn it stands after; once over, its last
  int Empires = 0;               // the empires that started it
  int EmpiresLeft = 0;           // those still in play
  int Conqueror = 0;             // once over: the winner, 0 the Null empire
  std::string ConquerorName;     // its admiral ("Null" for the Null empire)
  int NullWorlds = 0;            // the worlds the Null empire holds
  std::vector<BulletinLine> Footer;  // the lines under the table: the conqueror or the empires in play, the Null worlds
};
Standings StandingsOf(const GameData& g);

// What a game's newest turn-log section tells: the last night's parts, each
// one line a happening, in the order the section tells them.
struct LastNight {
  long Turn = 0;                      // the section's turn; 0: no turn has been reported yet
  bool LastTurn = false;              // the turn that ended the game
  std::vector<int> Battlefields;      // the world of each battle (attacked last night)
  std::vector<BulletinLine> Battles;  // each battle with its ships and result
  std::vector<BulletinLine> Tallies;  // the battles each admiral won and lost
  std::vector<BulletinLine> Changes;  // the planets that changed hands
  std::vector<BulletinLine> News;     // the galaxy news in the game's words
};
// From the lines of a turn log's newest section, as NewestSection gives
// them, or from what tonight's section told as data (told.Turn 0: no
// section). Of a section the night wrote, both say the same.
LastNight LastNightOfSection(const GameData& g, const std::vector<std::string>& section);
LastNight LastNightOfEvents(const GameData& g, const SectionEvents& told);

// The bulletins' contents.
Bulletin StandingsBulletin(int game, const Standings& s);
Bulletin StandingsBulletin(int game, const GameData& g);
Bulletin LastNightBulletin(int game, const LastNight& night);
// From the lines of a turn log's newest section, as NewestSection gives
// them (the bulletins of a game whose night did not run tonight read the
// section from the log's tail), or from what tonight's section told as data
// (told.Turn 0: no section). Of a section the night wrote, both say the
// same.
Bulletin LastNightBulletin(int game, const GameData& g, const std::vector<std::string>& section);
Bulletin LastNightBulletinFromEvents(int game, const GameData& g, const SectionEvents& told);
Bulletin FameBulletin(const std::vector<FameEntry>& entries);

// The lines of a turn log's newest section, its "---" header first; none
// when the log holds no header.
std::vector<std::string> NewestSection(const std::string& log);

// The Hall of Fame's memory: parsing (a line not understood is dropped and
// counted in bad), encoding, and adding a won game once, newest first,
// keeping at most kFameLimit entries. AddFameEntry returns false when the
// key is already there.
std::vector<FameEntry> ParseFame(const std::string& file, int& bad);
std::string EncodeFame(const std::vector<FameEntry>& entries);
bool AddFameEntry(std::vector<FameEntry>& entries, const FameEntry& entry);

// The entry a finished game with a winner makes (false when it has none).
bool FameEntryOf(int game, const GameData& g, const std::string& date, FameEntry& entry);

// Writes contents as the file path: under a temporary name in the same
// directory (path + ".TMP"), then renamed over path, so a reader sees the
// old file or the whole new one. durable forces the contents to disk before
// the rename (the Hall of Fame's memory); a bulletin, written again every
// night, is not synced, which would cost a night more than all its games.
// A file that already holds contents is left untouched. False with a reason
// on failure (the temporary file removed, path left as it was).
bool WriteWholeFile(const std::string& path, const std::string& contents, bool durable, std::string& error);

// Where a failure of the bulletins or the pages is told: one line (the
// night's daily log puts "- " before it).
using BulletinLog = void (*)(const std::string& line);

// After a night: reads AXGAMES.DAT and each started game's files in the
// current directory and writes the bulletins into directory ("" for the
// current directory); a game's bulletins are removed once its slot holds
// no started game. date is the night's date (m/d/yyyy) for the Hall of
// Fame. The games in leftAsTheyWere (their night failed and was not
// committed) keep the bulletins they had. tonight[n - 1] is what game n's
// section written tonight told (Night.Tonight); a game without one (Turn
// 0, or none given) has its last night read from its turn log. Each game
// also has its map bulletin (AXMAPn, daily/galaxy_picture.h), and the web
// pages (daily/web_pages.h) go into pageDirectory (none: directory). A
// directory that is a link is refused, logged. Failures are logged with
// DailyLog; nothing is thrown.
void WriteBulletins(const std::string& directory, const std::string& date,
                    const std::vector<int>& leftAsTheyWere = {}, std::span<const SectionEvents> tonight = {},
                    std::optional<std::string> pageDirectory = std::nullopt);

// axleague on a league member, once it has taken in a state of the hub
// (under the data directory's guard): the pages of the league's games,
// their last nights read back from their turn logs, and the index, into
// the directory the environment variable AXWEBDIR names (not set: nothing
// is written). The board's own games keep their pages. Failures are told
// to log; nothing is thrown.
void PublishLeaguePages(const LeagueConfig& league, BulletinLog log);

#endif  // AX_DAILY_BULLETINS_H_
