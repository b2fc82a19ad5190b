// The BBS bulletins: standings, the last night's summary and the Hall of
// Fame, composed as coloured lines and written as ANSI and plain text.
#include "daily/bulletins.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <exception>
#include <span>
#include <string_view>
#include <utility>

#include "daily/galaxy_picture.h"
#include "daily/night_files.h"
#include "daily/night_log.h"
#include "daily/turn_events.h"
#include "daily/web_pages.h"
#include "kit/colours.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/game_view.h"
#include "records/record_format.h"
#include "records/records_state.h"
#include "records/turn_log.h"

const char kFameFileName[] = "AXFAME.DAT";

namespace {

// The game's palette.
enum : uint8_t {
  kText = static_cast<uint8_t>(Colour::Brown),      // running text
  kHeading = static_cast<uint8_t>(Colour::Yellow),  // headings, "Fleet Admiral " and numbers
  kResult = static_cast<uint8_t>(Colour::White),    // battle results
  kIdle = static_cast<uint8_t>(Colour::LightGrey),
  kDead = static_cast<uint8_t>(Colour::Red),
};

constexpr size_t kWidth = 79;   // a full 80th column makes some terminals wrap twice
constexpr size_t kIndent = 4;   // continuation lines of a wrapped line
const char kFameHeader[] = "AXFAME 1";

// Text from the files as it may be shown: control characters (an escape
// sequence in a name would move the caller's cursor) read as "?".
std::string Printable(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

BulletinPiece P(uint8_t colour, std::string_view text) { return {colour, Printable(text)}; }

std::string Num(long v) { return std::to_string(v); }

std::string Left(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// Breaks a line longer than kWidth at its spaces; continuation lines are
// indented. A word longer than the width is cut.
void AddWrapped(Bulletin& b, const BulletinLine& line) {
  std::vector<std::pair<uint8_t, char>> cells;
  for (const BulletinPiece& p : line)
    for (char c : p.Text) cells.push_back({p.Colour, c});
  auto emit = [&b](const std::vector<std::pair<uint8_t, char>>& part) {
    BulletinLine out;
    for (auto [colour, c] : part) {
      if (out.empty() || out.back().Colour != colour) out.push_back({colour, ""});
      out.back().Text += c;
    }
    b.push_back(out);
  };
  bool first = true;
  while (true) {
    size_t room = first ? kWidth : kWidth - kIndent;
    if (cells.size() <= room) break;
    size_t next = room;  // the last space that leaves the line within the width
    while (next > 0 && cells[next].second != ' ') --next;
    size_t cut = next;
    while (cut > 0 && cells[cut - 1].second == ' ') --cut;
    if (cut == 0) cut = next = room;  // no word ends in time: cut the word
    std::vector<std::pair<uint8_t, char>> part(cells.begin(), cells.begin() + static_cast<long>(cut));
    if (!first) part.insert(part.begin(), kIndent, {kText, ' '});
    emit(part);
    while (next < cells.size() && cells[next].second == ' ') ++next;
    cells.erase(cells.begin(), cells.begin() + static_cast<long>(next));
    first = false;
  }
  if (!first) cells.insert(cells.begin(), kIndent, {kText, ' '});
  emit(cells);
}

// ---- The turn log's newest section, as screen lines.

// A piece of a screen line: one markup line's colour letter and text.
struct LogPiece {
  char Letter = 'l';
  std::string_view Text;  // a view into the section's text or an event's lines
};
using ScreenLine = std::vector<LogPiece>;
using ScreenLines = std::vector<ScreenLine>;

// The next line of text (its line end, LF or CR LF, taken off and cut to
// 255 characters, as the turn log's lines are read), taken off text.
std::string_view TakeLine(std::string_view& text) {
  const void* nl = memchr(text.data(), '\n', text.size());
  const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
  std::string_view line = text.substr(0, end);
  text.remove_prefix(nl ? end + 1 : end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line.substr(0, 255);
}

// Reads a section's screen lines one at a time, in one pass over its text.
// Each markup line of the log is a piece of a screen line, and the one
// with the line-end flag is its last; a line too short for its markup ends
// the screen line, and section headers are skipped. A copy of a reader
// reads on from where the reader is.
struct ScreenReader {
  std::string_view Text;  // the part of the section not read yet

  // The next screen line into line, its pieces views into the section's
  // text; false after the last.
  bool Next(ScreenLine& line) {
    line.clear();
    while (!Text.empty()) {
      const std::string_view l = TakeLine(Text);
      if (IsSectionHeader(l)) continue;
      LogMarkup m{};
      std::string_view text;
      if (!ReadMarkupLine(l, m, text)) return true;
      line.push_back({m.Colour, text});
      if (m.LineEnd) return true;
    }
    return !line.empty();
  }
};

// The screen lines of markup lines written in memory (an event's).
ScreenLines ScreenLinesOf(const std::vector<LogLine>& written) {
  ScreenLines lines;
  ScreenLine line;
  for (const LogLine& l : written) {
    line.push_back({l.Markup.Colour, l.Text});
    if (l.Markup.LineEnd) lines.push_back(std::exchange(line, {}));
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Where the last line of text that begins with the dashes of a section
// header begins (npos when none does). The text's first line counts only
// when it begins a line of the log (atLineStart). Dashes are rare in a log,
// so looking for them passes over the text quickly.
size_t LastHeaderAt(std::string_view text, bool atLineStart) {
  size_t found = std::string_view::npos;
  for (size_t at = text.find('-'); at != std::string_view::npos; at = text.find('-', at + 1))
    if ((at > 0 ? text[at - 1] == '\n' : atLineStart) && IsSectionHeader(text.substr(at))) found = at;
  return found;
}

// The log's newest section: from the last line that begins with the dashes
// to the end, or nothing when no line does.
std::string_view NewestSectionText(std::string_view log) {
  const size_t at = LastHeaderAt(log, true);
  return at == std::string_view::npos ? std::string_view() : log.substr(at);
}

std::string Joined(const ScreenLine& line) {
  std::string s;
  for (const LogPiece& p : line) s += p.Text;
  return s;
}

std::string Trim(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

bool Contains(std::string_view text, std::string_view phrase) { return text.find(phrase) != std::string_view::npos; }

bool HasPiece(const ScreenLine& line, std::string_view text) {
  for (const LogPiece& p : line)
    if (p.Text == text) return true;
  return false;
}

// The line's text, spaces at its ends aside, is a news item's title.
bool IsNewsTitle(const ScreenLine& line) {
  static const std::string kTitle = Trim(kNewsTitle);
  return Trim(Joined(line)) == kTitle;
}
bool IsBattleStart(const ScreenLine& line) { return line.size() >= 8 && line[2].Text == kIsAttacking; }
bool IsElimination(const ScreenLine& line) { return line.size() >= 2 && line.back().Text.starts_with(kEliminated); }

// A name or a world as the log marks it: the colour letter of its empire.
struct Named {
  char Letter = 'l';
  std::string Text;
};

Named NamedOf(const LogPiece& p) { return {p.Letter, std::string(p.Text)}; }

struct Battle {
  Named Attacker, Defender, World;
  std::string Ships, Defenders, Left;
  BattleOutcome Outcome = BattleOutcome::kWon;
};

// What one section tells, in the order it tells it.
struct NightReport {
  std::vector<Battle> Battles;
  std::vector<BulletinLine> Changes;  // planets that changed hands
  std::vector<BulletinLine> News;
};

BulletinPiece FromLog(const Named& p) { return P(LogColour(p.Letter), p.Text); }
BulletinPiece FromLogTrimmed(const Named& p) { return P(LogColour(p.Letter), Trim(p.Text)); }

void Append(BulletinLine& line, const BulletinLine& more) { line.insert(line.end(), more.begin(), more.end()); }

// "Fleet Admiral " and the admiral's name, or the Null empire's.
BulletinLine FleetAdmiral(const Named& name) { return {P(kHeading, "Fleet Admiral "), FromLogTrimmed(name)}; }
BulletinLine NullAdmiral() { return {P(kHeading, "Fleet Admiral "), P(EmpireColourOf(0), "Null")}; }

// ---- The planets that changed hands.

// "World <w>: from <from> to " and to.
BulletinLine WorldChange(const Named& world, const Named& from, const BulletinLine& to) {
  BulletinLine c = {P(kText, "World "), FromLog(world), P(kText, ": from ")};
  Append(c, FleetAdmiral(from));
  c.push_back(P(kText, " to "));
  Append(c, to);
  return c;
}

BulletinLine CaptureChange(const Battle& b) { return WorldChange(b.World, b.Defender, FleetAdmiral(b.Attacker)); }

BulletinLine RebelChange(const Named& world, const Named& from) {
  BulletinLine to = NullAdmiral();
  to.push_back(P(kText, " (rebels)"));
  return WorldChange(world, from, to);
}

BulletinLine HandOverChange(const Named& admiral) {
  BulletinLine c = {P(kText, "Every world of ")};
  Append(c, FleetAdmiral(admiral));
  c.push_back(P(kText, ": to "));
  Append(c, NullAdmiral());
  return c;
}

// A battle and what it changed: the world, when it was taken.
void AddBattle(NightReport& r, const Battle& b) {
  r.Battles.push_back(b);
  if (b.Outcome != BattleOutcome::kLost) r.Changes.push_back(CaptureChange(b));
}

// ---- Battles read back.

// A fought battle's result line and the line after it: the outcome and the
// ships left of the winner; false when they are not as the fleet step
// writes them.
bool ReadFoughtOutcome(const ScreenLine& result, const ScreenLine& after, Battle& b) {
  const std::string outcome = Trim(Joined(result));
  if (outcome == Trim(kAttackersWon) && after.size() >= 2) {
    b.Outcome = BattleOutcome::kWon;
    b.Left = after[1].Text;
    return true;
  }
  if (outcome == Trim(kDefendersWon) && !after.empty()) {
    b.Outcome = BattleOutcome::kLost;
    b.Left = Trim(after[0].Text);
    return true;
  }
  return false;
}

// The battle whose attack line has just been read, the rest read on from
// reader; false when the lines are not one as the fleet step writes it,
// and then reader has not moved.
bool ReadBattle(const ScreenLine& attack, ScreenReader& reader, Battle& b) {
  ScreenReader ahead = reader;
  ScreenLine defence, result, after;
  if (!IsBattleStart(attack) || !ahead.Next(defence) || !ahead.Next(result) || defence.size() < 4 ||
      defence[2].Text != kIsDefending)
    return false;
  b = {NamedOf(attack[1]), NamedOf(defence[1]), NamedOf(attack[4]), std::string(attack[6].Text),
       std::string(defence[3].Text), "", BattleOutcome::kUnopposed};
  const bool unopposed = !result.empty() && result.back().Text == kWonWithoutFight;
  if (!unopposed && (!ahead.Next(after) || !ReadFoughtOutcome(result, after, b))) return false;
  reader = ahead;
  return true;
}

// ---- The news, as the bulletin tells it.

// A piece of a news item's text, joined and cut as the item is read.
struct NewsPiece {
  char Letter = 'l';
  std::string Text;
};
using NewsText = std::vector<NewsPiece>;

// A line's first piece as the news reads on: on the item's first line, what
// follows its heading; else unindented, and the text before spaced from it
// unless a word cut at the line's end ("inter-") runs on.
std::string LineStart(NewsText& text, std::string_view piece, bool first) {
  static constexpr std::string_view kMark = Unindented(kNewsHeading);
  const size_t heading = piece.find(kMark);
  if (first && heading != std::string_view::npos) return std::string(piece.substr(heading + kMark.size()));
  if (!text.empty() && !text.back().Text.empty() && text.back().Text.back() != '-' && text.back().Text.back() != ' ')
    text.back().Text += ' ';
  return std::string(Unindented(piece));
}

// One screen line of a news item's body added to its text (first: the
// item's first line).
void AddNewsLine(NewsText& text, const ScreenLine& line, bool first) {
  for (size_t k = 0; k < line.size(); ++k) {
    NewsPiece p{line[k].Letter, std::string(line[k].Text)};
    if (k == 0) p.Text = LineStart(text, p.Text, first);
    if (!p.Text.empty()) text.push_back(p);
  }
}

// A news item's body (the screen lines after its title) as one run of
// pieces, its lines joined.
NewsText JoinNews(std::span<const ScreenLine> body) {
  NewsText text;
  for (size_t l = 0; l < body.size(); ++l) AddNewsLine(text, body[l], l == 0);
  return text;
}

// True when the screen line ends the news item before it: the next item,
// battle, arrival or elimination, or an empty line.
bool EndsNews(const ScreenLine& line) {
  return Trim(Joined(line)).empty() || IsNewsTitle(line) || IsBattleStart(line) || IsElimination(line) ||
         HasPiece(line, kHasReinforced);
}

// The text's sentences: they end at a full stop in the running text (never
// inside a name).
std::vector<NewsText> Sentences(const NewsText& text) {
  std::vector<NewsText> sentences(1);
  for (const NewsPiece& p : text) {
    if (p.Letter != kLogText.Colour) {
      sentences.back().push_back(p);
      continue;
    }
    size_t start = 0;
    for (size_t k = 0; k < p.Text.size(); ++k) {
      if (p.Text[k] == '.' && (k + 1 == p.Text.size() || p.Text[k + 1] == ' ')) {
        sentences.back().push_back({p.Letter, p.Text.substr(start, k + 1 - start)});
        sentences.emplace_back();
        start = k + 1;
      }
    }
    if (start < p.Text.size()) sentences.back().push_back({p.Letter, p.Text.substr(start)});
  }
  return sentences;
}

// The news the bulletin tells of a sentence: the first, and those about the
// shipyards or an alien fleet.
bool SentenceTold(const std::string& sentence, size_t s) {
  return !Trim(sentence).empty() && (s == 0 || Contains(sentence, kShipyards) || Contains(sentence, kAlienFleet));
}

// A sentence as a line of the bulletin, its ends trimmed.
BulletinLine SentenceLine(const NewsText& sentence) {
  BulletinLine line;
  for (const NewsPiece& p : sentence) line.push_back(P(LogColour(p.Letter), p.Text));
  while (!line.empty() && Trim(line.front().Text).empty()) line.erase(line.begin());
  if (!line.empty()) {
    line.front().Text.erase(0, line.front().Text.find_first_not_of(' '));
    line.back().Text.erase(line.back().Text.find_last_not_of(' ') + 1);
  }
  return line;
}

void TellNews(const NewsText& text, std::vector<BulletinLine>& news) {
  const std::vector<NewsText> sentences = Sentences(text);
  for (size_t s = 0; s < sentences.size(); ++s) {
    std::string sentence;
    for (const NewsPiece& p : sentences[s]) sentence += p.Text;
    if (SentenceTold(sentence, s)) news.push_back(SentenceLine(sentences[s]));
  }
}

// A screen line told whole (an elimination).
BulletinLine LineAsTold(const ScreenLine& line) {
  BulletinLine told;
  for (const LogPiece& p : line) told.push_back(P(LogColour(p.Letter), p.Text));
  return told;
}

// ---- The news read back, and the planets it moves.

Named NamedOf(const NewsPiece& p) { return {p.Letter, p.Text}; }

// A rebellion's world, the piece after at, and the admiral who lost it,
// named after the government.
void AddRebelChange(const NewsText& text, size_t at, std::vector<BulletinLine>& changes) {
  static constexpr std::string_view kGovernment = Unindented(kGovernmentOf);
  for (size_t k = at + 2; k + 1 < text.size(); ++k) {
    if (Contains(text[k].Text, kGovernment)) {
      changes.push_back(RebelChange(NamedOf(text[at + 1]), NamedOf(text[k + 1])));
      return;
    }
  }
}

// True when text[at] names the admiral (one of the ten empires) whose
// worlds an abdication or a surrender hands over.
bool NamesHandOver(const NewsText& text, size_t at, bool handedOver) {
  const char named = text[at + 1].Letter;
  return handedOver && text[at].Text == kFleetAdmiral && named >= EmpireLetter(1) && named <= EmpireLetter(10);
}

// The planets a news item moves: a rebels' world, or every world of an
// admiral who abdicated or surrendered.
void AddWorldsMoved(const NewsText& text, std::vector<BulletinLine>& changes) {
  std::string all;
  for (const NewsPiece& p : text) all += p.Text;
  const bool handedOver = Contains(all, Unindented(kHasAbdicated)) || Contains(all, Unindented(kHasSurrendered));
  for (size_t k = 0; k + 1 < text.size(); ++k) {
    if (Contains(text[k].Text, kRebelsAtWorld)) {
      AddRebelChange(text, k, changes);
      return;
    }
    if (NamesHandOver(text, k, handedOver)) {
      changes.push_back(HandOverChange(NamedOf(text[k + 1])));
      return;
    }
  }
}

// The body of the news item whose title has just been read, read on from
// reader up to the line that ends it, which is left to be read.
ScreenLines TakeNewsBody(ScreenReader& reader) {
  ScreenLines body;
  ScreenLine line;
  for (ScreenReader before = reader;; before = reader) {
    if (!reader.Next(line)) break;
    if (EndsNews(line)) {
      reader = before;
      break;
    }
    body.push_back(line);
  }
  return body;
}

void ReadNews(ScreenReader& reader, NightReport& r) {
  const NewsText text = JoinNews(TakeNewsBody(reader));
  TellNews(text, r.News);
  AddWorldsMoved(text, r.Changes);
}

// What the screen line just read begins, read into r (with the lines after
// it that belong to it).
void ReadItem(const ScreenLine& line, ScreenReader& reader, NightReport& r) {
  Battle b;
  if (ReadBattle(line, reader, b)) {
    AddBattle(r, b);
  } else if (IsNewsTitle(line)) {
    ReadNews(reader, r);
  } else if (IsElimination(line)) {
    r.News.push_back(LineAsTold(line));
  }
}

NightReport ReportOfSection(std::string_view section) {
  NightReport r;
  ScreenReader reader{section};
  ScreenLine line;
  while (reader.Next(line)) ReadItem(line, reader, r);
  return r;
}

// ---- The night's own events.

// Empire e's piece as the log marks it.
Named NamedOf(int e, std::string text) { return {EmpireLetter(e), std::move(text)}; }

Battle BattleOf(const TurnEvent& e) {
  return {NamedOf(e.Empire, e.Name),        NamedOf(e.Defender, e.DefenderName),
          NamedOf(e.Defender, Num(e.World)), Num(e.Ships),
          Num(e.Defenders),                  e.Outcome == BattleOutcome::kUnopposed ? "" : Num(e.Left),
          e.Outcome};
}

// A news event told as an item read back is: the lines after its title
// that the item's body runs to.
void TellNewsEvent(const TurnEvent& e, std::vector<BulletinLine>& news) {
  const std::vector<LogLine> written = EventLines(e);
  const ScreenLines lines = ScreenLinesOf(written);
  const auto end = std::find_if(lines.begin() + 1, lines.end(), EndsNews);
  TellNews(JoinNews({lines.begin() + 1, end}), news);
}

// An elimination told as its line read back is.
void TellEliminationEvent(const TurnEvent& e, std::vector<BulletinLine>& news) {
  const std::vector<LogLine> written = EventLines(e);
  news.push_back(LineAsTold(ScreenLinesOf(written).front()));
}

// What the event tells the bulletin, as the section's lines would.
void AddEvent(const TurnEvent& e, NightReport& r) {
  switch (e.Kind) {
    case TurnEventKind::kBattle:
      AddBattle(r, BattleOf(e));
      break;
    case TurnEventKind::kRebellion:
      r.Changes.push_back(RebelChange(NamedOf(e.Empire, Num(e.World)), NamedOf(e.Empire, e.Name)));
      TellNewsEvent(e, r.News);
      break;
    case TurnEventKind::kAbdication:
    case TurnEventKind::kSurrender:
      r.Changes.push_back(HandOverChange(NamedOf(e.Empire, e.Name)));
      TellNewsEvent(e, r.News);
      break;
    case TurnEventKind::kStrike:
    case TurnEventKind::kConquest:
      TellNewsEvent(e, r.News);
      break;
    case TurnEventKind::kElimination:
      TellEliminationEvent(e, r.News);
      break;
    case TurnEventKind::kReinforcement:  // no battle, no news
      break;
  }
}

NightReport ReportOfEvents(const SectionEvents& told) {
  NightReport r;
  for (const TurnEvent& e : told.Events) AddEvent(e, r);
  return r;
}

// ---- The bulletin.

std::string ShipsWord(const std::string& n) { return n == "1" ? " ship" : " ships"; }

// A fought battle's outcome as the bulletin gives it: the result line's
// words without their full stop.
std::string OutcomeWords(std::string_view result) {
  std::string words = Trim(result);
  if (!words.empty() && words.back() == '.') words.pop_back();
  return words;
}

// The end of a fought battle's line: the defenders' ships, the outcome and
// the ships left of the winner (" left." or " survived.").
BulletinLine FoughtOutcome(const Battle& b, std::string_view result, std::string_view left) {
  return {P(kText, " ("),   P(kHeading, b.Defenders), P(kText, ShipsWord(b.Defenders) + "): "),
          P(kResult, OutcomeWords(result)), P(kText, ", "), P(kHeading, b.Left),
          P(kText, ShipsWord(b.Left) + std::string(left))};
}

BulletinLine BattleLine(const Battle& b) {
  BulletinLine l = {P(kText, "World "), FromLog(b.World), P(kText, "  "), FromLogTrimmed(b.Attacker),
                    P(kText, " ("),     P(kHeading, b.Ships), P(kText, ShipsWord(b.Ships) + ") against "),
                    FromLogTrimmed(b.Defender)};
  switch (b.Outcome) {
    case BattleOutcome::kUnopposed:
      Append(l, {P(kText, ": "), P(kResult, "won without a fight!")});
      break;
    case BattleOutcome::kWon:
      Append(l, FoughtOutcome(b, kAttackersWon, " left."));
      break;
    case BattleOutcome::kLost:
      Append(l, FoughtOutcome(b, kDefendersWon, " survived."));
      break;
  }
  return l;
}

struct Tally {
  Named Empire;  // as the first battle it fought names it
  int Won = 0, Lost = 0;
};

void Count(std::vector<Tally>& tallies, const Named& empire, bool won) {
  auto it = std::find_if(tallies.begin(), tallies.end(),
                         [&](const Tally& t) { return t.Empire.Letter == empire.Letter; });
  if (it == tallies.end()) it = tallies.insert(tallies.end(), Tally{empire, 0, 0});
  (won ? it->Won : it->Lost)++;
}

// Battles won and lost by each empire (by its letter), in the order the
// battles first name them.
std::vector<BulletinLine> TallyLines(const std::vector<Battle>& battles) {
  std::vector<Tally> tallies;
  for (const Battle& b : battles) {
    const bool taken = b.Outcome != BattleOutcome::kLost;
    Count(tallies, b.Attacker, taken);
    Count(tallies, b.Defender, !taken);
  }
  std::vector<BulletinLine> lines;
  for (const Tally& t : tallies)
    lines.push_back({P(LogColour(t.Empire.Letter), Left(Printable(Trim(t.Empire.Text)), kNameMax)),
                     P(kText, "  won "), P(kHeading, Num(t.Won)), P(kText, ", lost "), P(kHeading, Num(t.Lost))});
  return lines;
}

void Heading(Bulletin& b, const std::string& text) {
  b.push_back({});
  b.push_back({P(kHeading, text)});
}

void Items(Bulletin& b, const std::vector<BulletinLine>& items) {
  if (items.empty()) b.push_back({P(kText, "  None.")});
  for (const BulletinLine& item : items) {
    BulletinLine l = {P(kText, "  ")};
    Append(l, item);
    AddWrapped(b, l);
  }
}

BulletinLine Title(int game, const std::string& what) {
  return {P(kHeading, "Astrarch"), P(kText, "  Game "), P(kHeading, Num(game)), P(kText, "  " + what)};
}

// The world a battle was fought over, by its number (0 when the log's text
// is not one).
int WorldNumber(const Named& world) {
  const std::string n = Trim(world.Text);
  if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int w = std::stoi(n);
  return w >= 1 && w <= kPlanetCount ? w : 0;
}

// What the section of turn that r tells, as the bulletins and the pages
// tell it.
LastNight TellNight(const GameData& g, long turn, const NightReport& r) {
  LastNight night;
  night.Turn = turn;
  night.LastTurn = g.EndTurn > 1 && turn == g.EndTurn;
  for (const Battle& x : r.Battles) {
    night.Battles.push_back(BattleLine(x));
    if (const int w = WorldNumber(x.World)) night.Battlefields.push_back(w);
  }
  night.Tallies = TallyLines(r.Battles);
  night.Changes = r.Changes;
  night.News = r.News;
  return night;
}

// section is the text of the log's newest section, its header first
// (nothing when the log has none).
LastNight NightOfSection(const GameData& g, std::string_view section) {
  long turn = 0;
  std::string_view rest = section;
  if (section.empty() || !SectionTurn(TakeLine(rest), turn)) return {};
  return TellNight(g, turn, ReportOfSection(section));
}

// ---- Files.

std::string PathIn(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The turn log's newest section (see NewestSectionText), nothing when the
// log has none; returns the I/O result of reading it. The header is looked
// for backwards from the end a block at a time; then the section is read in
// one piece.
uint16_t ReadLogTail(const std::string& path, std::string& out) {
  out.clear();
  SharedFile f;
  AssignFile(f, path);
  if (uint16_t r = OpenShared(f, 1, kModeReadDenyNone, 0)) return r;
  const uint64_t size = FileSizeInBytes(f);
  constexpr uint64_t kBlock = 65536;
  uint64_t start = size;  // where the newest section begins; size: none found
  bool found = false;
  uint16_t result = 0;
  std::string block;
  for (uint64_t end = size; result == 0 && !found && end > 0;) {
    const uint64_t at = end > kBlock ? end - kBlock : 0;
    // The block and the 3 bytes after it, for a header that begins at its end.
    result = ReadBytesAt(f, at, static_cast<size_t>(std::min(end + 3, size) - at), block);
    const size_t header = LastHeaderAt(block, at == 0);
    if (header != std::string_view::npos) {
      start = at + header;
      found = true;
    }
    end = at;
  }
  if (result == 0 && found) result = ReadBytesAt(f, start, static_cast<size_t>(size - start), out);
  CloseFile(f);
  return result;
}

// A file of the data directory under whatever letter case it has.
std::string DataFile(const std::string& name) { return ResolveFileName(name); }

void Failure(const std::string& what, const std::string& why) { DailyLog("- " + what + " not written: " + why + "."); }

void Publish(const std::string& directory, const std::string& name, const std::string& contents) {
  std::string error;
  const std::string path = PathIn(directory, name);
  if (!WriteWholeFile(path, contents, false, error)) Failure("Bulletin " + path, error);
}

void PublishBoth(const std::string& directory, const std::string& ansiName, const std::string& plainName,
                 const Bulletin& b) {
  Publish(directory, ansiName, RenderAnsi(b));
  Publish(directory, plainName, RenderPlain(b));
}

// Removes a bulletin, and what a run stopped while writing it left.
void Withdraw(const std::string& directory, const std::string& name) {
  const std::string path = PathIn(directory, name);
  for (const std::string& p : {path, path + ".TMP"})
    if (uint16_t r = RemoveFile(p)) DailyLog("- Bulletin " + p + " not removed: " + IoErrorText(r) + ".");
}

uint32_t Fingerprint(const GameData& g) {
  uint32_t h = 2166136261u;
  auto mix = [&h](uint8_t byte) { h = (h ^ byte) * 16777619u; };
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 20; ++c) mix(g.Grid[r][c]);
  mix(g.PlayerCount);
  for (int e = 1; e <= EmpireCount(g); ++e) {
    for (char ch : g.Empires[e].Name) mix(static_cast<uint8_t>(ch));
    mix(0);
  }
  return h;
}

}  // namespace

std::string StandingsName(int game, bool ansi) { return "AXSTAND" + GameDigit(game) + (ansi ? ".ANS" : ".ASC"); }
std::string LastNightName(int game, bool ansi) { return "AXLAST" + GameDigit(game) + (ansi ? ".ANS" : ".ASC"); }
std::string FameBulletinName(bool ansi) { return ansi ? "AXFAME.ANS" : "AXFAME.ASC"; }

std::string RenderAnsi(const Bulletin& b) {
  std::string out = "\x1b[0m";
  int current = -1;
  for (const BulletinLine& line : b) {
    for (const BulletinPiece& p : line) {
      if (p.Text.empty()) continue;
      if (p.Colour != current) {
        out += AnsiColourBytes(p.Colour);
        current = p.Colour;
      }
      out += p.Text;
    }
    out += "\r\n";
  }
  out += "\x1b[0m";
  return out;
}

std::string RenderPlain(const Bulletin& b) {
  std::string out;
  for (const BulletinLine& line : b) {
    for (const BulletinPiece& p : line) out += p.Text;
    out += "\r\n";
  }
  return out;
}

namespace {

EmpireStatus StatusOf(const GameData& g, const EmpireRecord& e) {
  if (e.Winner) return EmpireStatus::kWinner;
  if (e.Finished) return EmpireStatus::kDead;
  if (g.Turn > e.LastPlayedTurn + 5) return EmpireStatus::kIdle;
  return EmpireStatus::kActive;
}

uint8_t StatusColour(EmpireStatus status) {
  switch (status) {
    case EmpireStatus::kWinner: return kResult;
    case EmpireStatus::kDead: return kDead;
    case EmpireStatus::kIdle: return kIdle;
    case EmpireStatus::kActive: break;
  }
  return kText;
}

BulletinLine StandingsLine(const StandingsRow& r) {
  return {P(kHeading, PadLeft(Num(r.Empire), 6) + "  "), P(EmpireColourOf(r.Empire), Left(r.Name, kNameMax)),
          P(kHeading, PadLeft(Num(r.Planets), 8) + PadLeft(Num(static_cast<long>(r.Ships)), 11)),
          P(StatusColour(r.Status), std::string("  ") + StatusWord(r.Status))};
}

// The lines under the table: the conqueror, or the empires still in play;
// then the Null empire's worlds.
std::vector<BulletinLine> StandingsFooter(const Standings& s) {
  std::vector<BulletinLine> footer;
  if (s.Over) {
    footer.push_back({P(kHeading, "Fleet Admiral "), P(EmpireColourOf(s.Conqueror), s.ConquerorName),
                      P(kText, " has conquered this galaxy.")});
  } else {
    footer.push_back({P(kText, "Empires in play: "), P(kHeading, Num(s.EmpiresLeft)), P(kText, " of "),
                      P(kHeading, Num(s.Empires)), P(kText, ".")});
  }
  footer.push_back({P(kText, "Worlds held by "), P(kHeading, "Fleet Admiral "), P(EmpireColourOf(0), "Null"),
                    P(kText, ": "), P(kHeading, Num(s.NullWorlds)), P(kText, " of 45.")});
  return footer;
}

}  // namespace

Standings StandingsOf(const GameData& g) {
  Standings s;
  s.Over = g.EndTurn > 1;
  s.Turn = s.Over ? g.EndTurn : g.Turn;
  s.Empires = g.PlayerCount;
  s.EmpiresLeft = g.EmpiresLeft;
  s.ConquerorName = "Null";
  const int players = EmpireCount(g);
  for (int e = 1; e <= players; ++e) {
    const EmpireRecord& empire = g.Empires[e];
    s.Rows.push_back({e, Printable(empire.Name), 0, 0, StatusOf(g, empire)});
    if (empire.Winner) {
      s.Conqueror = e;
      s.ConquerorName = Printable(empire.Name);
    }
  }
  for (int p = 1; p <= kPlanetCount; ++p) {
    // The figures every admiral is shown of another's world.
    const PlanetView seen = ViewOfPlanet(g, p, kObserver);
    if (seen.Owner == 0) ++s.NullWorlds;
    for (StandingsRow& r : s.Rows)
      if (r.Empire == seen.Owner) {
        ++r.Planets;
        r.Ships += seen.Ships;
      }
  }
  // Best first: the winner, those in play, then by planets and ships.
  std::stable_sort(s.Rows.begin(), s.Rows.end(), [&g](const StandingsRow& a, const StandingsRow& c) {
    const EmpireRecord& x = g.Empires[a.Empire];
    const EmpireRecord& y = g.Empires[c.Empire];
    if (x.Winner != y.Winner) return x.Winner;
    if (x.Finished != y.Finished) return !x.Finished;
    if (a.Planets != c.Planets) return a.Planets > c.Planets;
    return a.Ships > c.Ships;
  });
  s.Footer = StandingsFooter(s);
  return s;
}

Bulletin StandingsBulletin(int game, const Standings& s) {
  Bulletin b;
  b.push_back(Title(game, s.Over ? "Final standings, turn " : "Standings after turn "));
  b.back().push_back(P(kHeading, Num(s.Turn)));
  b.push_back({});
  b.push_back({P(kText, "Empire  " + Left("Fleet Admiral", kNameMax) + PadLeft("Planets", 8) + PadLeft("Ships", 11) +
                            "  Status")});
  for (const StandingsRow& r : s.Rows) b.push_back(StandingsLine(r));
  b.push_back({});
  for (const BulletinLine& l : s.Footer) AddWrapped(b, l);
  return b;
}

Bulletin StandingsBulletin(int game, const GameData& g) { return StandingsBulletin(game, StandingsOf(g)); }

Bulletin FameBulletin(const std::vector<FameEntry>& entries) {
  Bulletin b;
  b.push_back({P(kHeading, "Astrarch"), P(kText, "  Hall of Fame")});
  b.push_back({});
  if (entries.empty()) {
    b.push_back({P(kText, "No admiral has conquered a galaxy yet.")});
    return b;
  }
  b.push_back({P(kText, Left("Date", 10) + "  Game  Turn  Empires  Fleet Admiral")});
  for (const FameEntry& e : entries)
    b.push_back({P(kHeading, Left(e.Date, 10) + PadLeft(Num(e.Game), 6) + PadLeft(Num(e.Turn), 6) +
                                 PadLeft(Num(e.Empires), 9) + "  "),
                 P(kResult, e.Name)});
  return b;
}

LastNight LastNightOfSection(const GameData& g, const std::vector<std::string>& section) {
  std::string text;
  for (const std::string& line : section) text += line + "\n";
  return NightOfSection(g, text);
}

LastNight LastNightOfEvents(const GameData& g, const SectionEvents& told) {
  if (told.Turn == 0) return {};
  return TellNight(g, told.Turn, ReportOfEvents(told));
}

Bulletin LastNightBulletin(int game, const LastNight& night) {
  if (night.Turn == 0) return {Title(game, "No turn has been reported yet.")};
  Bulletin b;
  b.push_back(Title(game, night.LastTurn ? "The last turn: " : "Last night: turn "));
  b.back().push_back(P(kHeading, Num(night.Turn)));
  Heading(b, "Battles");
  Items(b, night.Battles);
  Heading(b, "Battles won and lost");
  Items(b, night.Tallies);
  Heading(b, "Planets that changed hands");
  Items(b, night.Changes);
  Heading(b, "Galaxy news");
  Items(b, night.News);
  return b;
}

Bulletin LastNightBulletin(int game, const GameData& g, const std::vector<std::string>& section) {
  return LastNightBulletin(game, LastNightOfSection(g, section));
}

Bulletin LastNightBulletinFromEvents(int game, const GameData& g, const SectionEvents& told) {
  return LastNightBulletin(game, LastNightOfEvents(g, told));
}

std::vector<std::string> NewestSection(const std::string& log) {
  std::vector<std::string> lines;
  for (std::string_view text = NewestSectionText(log); !text.empty();) lines.emplace_back(TakeLine(text));
  return lines;
}

// A number field of the Hall of Fame: one to five decimal digits.
static bool FameNumber(const std::string& s, int& v) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::stoi(s);
  return true;
}

// One entry line of the Hall of Fame (its line end taken off): five fields,
// each followed by a TAB, then the winner's name; false for a damaged line.
static bool ParseFameLine(const std::string& line, FameEntry& e) {
  std::vector<std::string> f;
  size_t start = 0;
  while (f.size() < 5) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    f.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  if (f.size() != 5 || f[0].empty() || !FameNumber(f[2], e.Game) || !FameNumber(f[3], e.Turn) ||
      !FameNumber(f[4], e.Empires)) {
    return false;
  }
  e.Key = f[0];
  e.Date = Printable(f[1]);
  e.Name = Printable(line.substr(start));
  return true;
}

std::vector<FameEntry> ParseFame(const std::string& file, int& bad) {
  std::vector<FameEntry> entries;
  bad = 0;
  size_t pos = 0;
  bool header = true;
  while (pos < file.size()) {
    size_t end = file.find('\n', pos);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      if (line != kFameHeader) ++bad;
      continue;
    }
    FameEntry e;
    if (!ParseFameLine(line, e)) {
      ++bad;
      continue;
    }
    if (entries.size() < kFameLimit) entries.push_back(e);
  }
  return entries;
}

std::string EncodeFame(const std::vector<FameEntry>& entries) {
  std::string out = std::string(kFameHeader) + "\r\n";
  auto field = [](const std::string& s) {
    std::string v = Printable(s);
    std::replace(v.begin(), v.end(), '\t', '?');
    return v;
  };
  for (const FameEntry& e : entries)
    out += field(e.Key) + "\t" + field(e.Date) + "\t" + Num(e.Game) + "\t" + Num(e.Turn) + "\t" + Num(e.Empires) +
           "\t" + field(e.Name) + "\r\n";
  return out;
}

bool AddFameEntry(std::vector<FameEntry>& entries, const FameEntry& entry) {
  for (const FameEntry& e : entries)
    if (e.Key == entry.Key) return false;
  entries.insert(entries.begin(), entry);
  if (entries.size() > kFameLimit) entries.resize(kFameLimit);
  return true;
}

bool FameEntryOf(int game, const GameData& g, const std::string& date, FameEntry& entry) {
  for (int e = 1; e <= EmpireCount(g); ++e) {
    if (!g.Empires[e].Winner) continue;
    char hex[9];
    snprintf(hex, sizeof hex, "%08x", Fingerprint(g));
    entry.Key = Num(game) + "-" + Num(g.EndTurn) + "-" + hex;
    entry.Date = date;
    entry.Game = game;
    entry.Turn = g.EndTurn;
    entry.Empires = g.PlayerCount;
    entry.Name = Printable(g.Empires[e].Name);
    return true;
  }
  return false;
}

bool WriteWholeFile(const std::string& path, const std::string& contents, bool durable, std::string& error) {
  if (uint16_t r = ReplaceWholeFile(path, contents, durable)) {
    error = IoErrorText(r);
    return false;
  }
  return true;
}

namespace {

// The Hall of Fame's memory as the night found it.
struct FameMemory {
  std::string Path;               // AXFAME.DAT in the data directory
  std::vector<FameEntry> Entries;
  bool Known = true;              // false: it exists but cannot be read, and is left alone
  bool Changed = false;           // a game was entered tonight
};

// Reads the Hall of Fame's memory; when it exists but cannot be read it is
// left alone, so no entry of it is lost by writing a new one.
FameMemory LoadFame() {
  FameMemory fame;
  fame.Path = DataFile(DataDirectory() + kFameFileName);
  std::string file;
  if (const uint16_t r = ReadWholeFile(fame.Path, file); r == 0) {
    int bad = 0;
    fame.Entries = ParseFame(file, bad);
    if (bad > 0) DailyLog("- Hall of Fame " + fame.Path + ": " + Num(bad) + " line(s) not understood, dropped.");
  } else if (r != kIoFileNotFound) {
    Failure("Hall of Fame", fame.Path + " could not be read (" + IoErrorText(r) + ")");
    fame.Known = false;
  }
  return fame;
}

void SaveFame(const std::string& directory, const FameMemory& fame) {
  if (fame.Changed) {
    std::string error;
    if (!WriteWholeFile(fame.Path, EncodeFame(fame.Entries), true, error))
      Failure("Hall of Fame " + fame.Path, error);
  }
  if (fame.Known)
    PublishBoth(directory, FameBulletinName(true), FameBulletinName(false), FameBulletin(fame.Entries));
}

// Game n's last night into night: from what tonight's night told, or else
// read back from the newest section of its turn log, as an earlier night
// wrote it; false, with why, when the log cannot be read.
bool ReadLastNight(int n, const GameData& g, const SectionEvents& tonight, LastNight& night, std::string& why) {
  if (tonight.Turn != 0) {
    night = LastNightOfEvents(g, tonight);
    return true;
  }
  std::string section;
  if (const uint16_t r = ReadLogTail(DataFile(GameFileName(n, ".LOG")), section); r != 0 && r != kIoFileNotFound) {
    why = "its turn log could not be read (" + IoErrorText(r) + ")";
    return false;
  }
  night = NightOfSection(g, section);
  return true;
}

// Game n's game data as it is; false, with why, when there is none to read
// (why "" when the game has no data file: the night has logged that itself).
bool ReadGameData(int n, GameData& g, std::string& why) {
  std::string data;
  if (const uint16_t r = ReadWholeFile(DataFile(GameFileName(n, ".DAT")), data)) {
    if (r != kIoFileNotFound) why = IoErrorText(r);
    return false;
  }
  if (data.size() < kGameDataSize) {
    why = "its game data file is short";
    return false;
  }
  DecodeGameData(reinterpret_cast<const uint8_t*>(data.data()), g);
  return true;
}

// What game n's bulletins and page are drawn from, into p (its Game, Slot
// and League set): its game data and standings, and (unless the game was
// left as it was, whose bulletins stay as they are) its last night. What
// cannot be read is told to log.
void GatherGame(PageGame& p, const SectionEvents& tonight, bool leftAsItWas, BulletinLog log) {
  if (!Started(p.Slot)) return;
  std::string why;
  if (!ReadGameData(p.Game, p.Data, why)) {
    if (!why.empty() && !leftAsItWas) log("Bulletins of game " + Num(p.Game) + " not written: " + why + ".");
    return;
  }
  p.Known = true;
  p.Standing = StandingsOf(p.Data);
  if (leftAsItWas) return;
  if (ReadLastNight(p.Game, p.Data, tonight, p.Night, why)) {
    p.Rewrite = true;
  } else {
    log("Last night's bulletin of game " + Num(p.Game) + " not written: " + why + ".");
  }
}

// Game n's bulletins from what was gathered of it; a slot with no started
// game has its bulletins removed.
void WriteGameBulletins(const std::string& directory, const PageGame& p) {
  const int n = p.Game;
  if (!Started(p.Slot)) {
    for (bool ansi : {true, false}) {
      Withdraw(directory, StandingsName(n, ansi));
      Withdraw(directory, LastNightName(n, ansi));
      Withdraw(directory, MapName(n, ansi));
    }
    return;
  }
  if (!p.Known) return;
  PublishBoth(directory, StandingsName(n, true), StandingsName(n, false), StandingsBulletin(n, p.Standing));
  if (!p.Rewrite) return;
  PublishBoth(directory, LastNightName(n, true), LastNightName(n, false), LastNightBulletin(n, p.Night));
  PublishBoth(directory, MapName(n, true), MapName(n, false),
              MapBulletin(PictureOf(n, p.Data, p.Standing, p.Night)));
}

// The night's failures go to its daily log.
void NightLog(const std::string& line) { DailyLog("- " + line); }

// The pages into directory, unless it is a link.
void PublishPages(const std::string& directory, const std::vector<PageGame>& games,
                  const std::vector<FameEntry>* fame, const LeagueConfig& league, const std::string& date,
                  BulletinLog log) {
  if (NameIsLink(directory)) {
    log("Bulletin pages not written: " + directory + " is a link: name the directory itself.");
    return;
  }
  WritePages(directory, games, fame, league, date, log);
}

// The slots of the master file, false (told to log) when it cannot be read.
bool ReadSlots(GameSlot slots[kGameSlots], const std::string& what, BulletinLog log) {
  std::string master;
  if (ReadWholeFile(DataFile(MasterFileName()), master) != 0 || master.size() < kMasterFileSize) {
    log(what + " not written: the games master file could not be read.");
    return false;
  }
  DecodeSlots(reinterpret_cast<const uint8_t*>(master.data()), slots);
  return true;
}

PageGame SlotPage(int n, const GameSlot& slot, const LeagueConfig& league) {
  PageGame p;
  p.Game = n;
  p.Slot = slot;
  p.League = league.IsLeagueSlot(n);
  return p;
}

// Today's date, m/d/yyyy.
std::string Today() {
  const time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  return Num(t.tm_mon + 1) + "/" + Num(t.tm_mday) + "/" + Num(t.tm_year + 1900);
}

}  // namespace

void WriteBulletins(const std::string& directory, const std::string& date, const std::vector<int>& leftAsTheyWere,
                    std::span<const SectionEvents> tonight, std::optional<std::string> pageDirectory) {
  try {
    // The bulletins go into the directory the sysop named, never through a
    // link put in its place.
    if (NameIsLink(directory)) {
      Failure("Bulletins", directory + " is a link: name the directory itself");
      return;
    }
    GameSlot slots[kGameSlots];
    if (!ReadSlots(slots, "Bulletins", NightLog)) return;
    FameMemory fame = LoadFame();
    std::vector<PageGame> games;
    for (int n = 1; n <= kGameSlots; ++n) {
      PageGame& p = games.emplace_back(SlotPage(n, slots[n - 1], Records.League));
      const bool left = std::find(leftAsTheyWere.begin(), leftAsTheyWere.end(), n) != leftAsTheyWere.end();
      try {
        static const SectionEvents kNone;
        const SectionEvents& told = tonight.size() >= static_cast<size_t>(n) ? tonight[n - 1] : kNone;
        GatherGame(p, told, left, NightLog);
        if (left) continue;
        WriteGameBulletins(directory, p);
        FameEntry entry;
        if (fame.Known && p.Slot.Completed && p.Known && FameEntryOf(n, p.Data, date, entry) &&
            AddFameEntry(fame.Entries, entry))
          fame.Changed = true;
      } catch (const std::exception& e) {
        Failure("Bulletins of game " + Num(n), e.what());
        p.Rewrite = false;
      }
    }
    SaveFame(directory, fame);
    PublishPages(pageDirectory.value_or(directory), games, fame.Known ? &fame.Entries : nullptr, Records.League, date,
                 NightLog);
  } catch (const std::exception& e) {
    Failure("Bulletins", e.what());
  }
}

void PublishLeaguePages(const LeagueConfig& league, BulletinLog log) {
  const char* directory = getenv(kPageDirectoryVariable);
  if (directory == nullptr || *directory == '\0') return;
  try {
    GameSlot slots[kGameSlots];
    if (!ReadSlots(slots, "Bulletin pages", log)) return;
    std::vector<PageGame> games;
    for (int n = 1; n <= kGameSlots; ++n) {
      PageGame& p = games.emplace_back(SlotPage(n, slots[n - 1], league));
      // The league's games have a new state; the board's own keep their pages.
      GatherGame(p, SectionEvents{}, !league.IsLeagueSlot(n), log);
    }
    std::string file;
    std::vector<FameEntry> fame;
    const uint16_t r = ReadWholeFile(DataFile(DataDirectory() + kFameFileName), file);
    int bad = 0;
    if (r == 0) fame = ParseFame(file, bad);
    PublishPages(directory, games, r == 0 || r == kIoFileNotFound ? &fame : nullptr, league, Today(), log);
  } catch (const std::exception& e) {
    log(std::string("Bulletin pages not written: ") + e.what() + ".");
  }
}
