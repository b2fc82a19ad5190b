// Bulletins for the BBS, written after each night from the files as the
// night left them: for each game started or finished, its standings
// (AXSTANDn) and a summary of its newest turn-log section (AXLASTn: drawn
// from what the night handed over of the section it wrote, else read back
// from the log through records/turn_log.h's vocabulary), and the
// Hall of Fame of the games won (AXFAME); each as ANSI (.ANS: the game's
// colours, 80 columns, colour changes and line ends only) and as plain text
// (.ASC: printable characters and CR LF only). Every file is written whole
// under a temporary name and renamed over the old one. A failure is logged
// to the daily log and never ends the run.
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
#include <span>
#include <string>
#include <vector>

#include "daily/night_state.h"
#include "records/game_records.h"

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

// The bulletins' contents.
Bulletin StandingsBulletin(int game, const GameData& g);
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

// After a night: reads AXGAMES.DAT and each started game's files in the
// current directory and writes the bulletins into directory ("" for the
// current directory); a game's bulletins are removed once its slot holds
// no started game. date is the night's date (m/d/yyyy) for the Hall of
// Fame. The games in leftAsTheyWere (their night failed and was not
// committed) keep the bulletins they had. tonight[n - 1] is what game n's
// section written tonight told (Night.Tonight); a game without one (Turn
// 0, or none given) has its last night read from its turn log. Failures
// are logged with DailyLog; nothing is thrown.
void WriteBulletins(const std::string& directory, const std::string& date,
                    const std::vector<int>& leftAsTheyWere = {}, std::span<const SectionEvents> tonight = {});

#endif  // AX_DAILY_BULLETINS_H_
