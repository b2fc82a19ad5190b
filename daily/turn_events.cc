#include "daily/turn_events.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The sentences of a rebellion that carry the words the bulletins tell it by.
constexpr std::string_view kShipyardsLine = "           destruction of the shipyards, vowing that the planet will";
constexpr std::string_view kAlienFleetLine = "           reports indicate the appearance of a large alien fleet";
static_assert(kShipyardsLine.find(kShipyards) != std::string_view::npos);
static_assert(kAlienFleetLine.find(kAlienFleet) != std::string_view::npos);
static_assert(kLogLineEnd.size() == 2);

// A number in decimal, as a piece of a line.
class Number {
 public:
  explicit Number(int32_t n) : size_(static_cast<size_t>(std::to_chars(digits_, digits_ + sizeof digits_, n).ptr - digits_)) {}
  operator std::string_view() const { return {digits_, size_}; }

 private:
  char digits_[12];
  size_t size_;
};

// Each kind of event's lines are written once, as a template over where
// they go: out(m, a, b, c) is one markup line of m whose text is the pieces
// a, b and c one after the other (b and c may be empty).

// The Null empire's admiral, as the news names him, after lead.
template <class Out>
void NullAdmiralLine(Out& out, std::string_view lead = {}) {
  out(kLogHighlight, lead, kFleetAdmiral, "Null");
}

// A news item's title line and its heading, which its text goes on from.
template <class Out>
void NewsOpening(Out& out) {
  out(kLogNewsTitleEnd, kNewsTitle);
  out(kLogHighlight, kNewsHeading);
}

// "<lead>" and the admiral of empire e named name.
template <class Out>
void Admiral(Out& out, std::string_view lead, int e, std::string_view name, std::string_view more = {}) {
  out(kLogHighlight, lead, more);
  out(EmpireMarkup(e), name);
}

template <class Out>
void Strike(Out& out) {
  NewsOpening(out);
  out(kLogTextEnd, "Galaxy-Wide workers strike by the United");
  out(kLogTextEnd, "           Galactic Ship Builders Union (UGSBU) has halted all inter-");
  out(kLogTextEnd, "           steller fleet construction.  The union pledges to return");
  out(kLogTextEnd, "           to the docks next year, but will not hesitate to strike");
  out(kLogTextEnd, "           again if conditions do not improve.");
  out(kLogTextEnd, "");
}

// The news of e's worlds handed to the Null empire: the admiral and what was
// done (" has ... the"), what was handed over ("... of their empire to "),
// then the Null empire's admiral.
template <class Out>
void HandOver(Out& out, const TurnEvent& e, std::string_view done, std::string_view handed) {
  NewsOpening(out);
  Admiral(out, kFleetAdmiral, e.Empire, e.Name);
  out(kLogTextEnd, done);
  out(kLogText, handed);
  NullAdmiralLine(out);
  out(kLogTextEnd, ".");
}

template <class Out>
void Quotation(Out& out, const TurnEvent& e) {
  out(kLogTextEnd, "           \"", e.Drawn, "\"");
}

template <class Out>
void Abdication(Out& out, const TurnEvent& e) {
  HandOver(out, e, kHasAbdicated, "           remaining forces of their empire to ");
  out(kLogTextEnd, "           The news comes as little surprise considering the admiral has");
  out(kLogTextEnd, "           not been sighted in a long time.  In a press release, ");
  out(kLogHighlight, "           Null");
  out(kLogTextEnd, " 's reply was,");
  Quotation(out, e);
}

template <class Out>
void Surrender(Out& out, const TurnEvent& e) {
  HandOver(out, e, kHasSurrendered, "           tattered remains of their empire to ");
  out(kLogText, "           In a press release, ");
  out(kLogHighlight, "Null");
  out(kLogTextEnd, " was indirectly quoted as saying,");
  Quotation(out, e);
}

template <class Out>
void Uprising(Out& out, const TurnEvent& e) {
  const LogMarkup owner = EmpireMarkup(e.Empire);
  out(kLogText, kRebelsAtWorld);
  out(owner, Number(e.World));
  out(kLogTextEnd, " have overthrown the");
  out(kLogText, kGovernmentOf);
  out(owner, e.Name);
  out(kLogTextEnd, ".  The mutineers have pledged");
  out(kLogText, "           their full support to");
  out(kLogHighlight, " Admiral Null");
  out(kLogTextEnd, ".  The admirals were");
  out(kLogTextEnd, "           both unavailable for comment; however, informed sources");
  out(kLogTextEnd, "           have revealed that the fleet above the planet has in fact");
  out(kLogText, "           joined the forces of ");
  NullAdmiralLine(out);
  out(kLogTextEnd, ".");
}

template <class Out>
void ShipyardsDestroyed(Out& out) {
  out(kLogTextEnd, "           In further developements, the rebels have announced the");
  out(kLogTextEnd, kShipyardsLine);
  out(kLogTextEnd, "           never again be utilized as a tool for violence.");
}

template <class Out>
void AlienFleet(Out& out, const TurnEvent& e) {
  out(kLogTextEnd, "           Though the rebels claim to be from the world, scattered");
  out(kLogTextEnd, kAlienFleetLine);
  out(kLogTextEnd, "           immediately following the cessation of hostilities.  The");
  out(kLogTextEnd, "           origin of the fleet is unknown; however, it could be");
  out(kLogText, "           the fleet");
  out(kLogHighlight, " Admiral Null");
  out(kLogTextEnd, " is rumored to have built and");
  out(kLogTextEnd, "           kept in hiding in the ", e.Drawn, ".");
}

template <class Out>
void Rebellion(Out& out, const TurnEvent& e) {
  NewsOpening(out);
  Uprising(out, e);
  if (e.Aftermath == RebelAftermath::kShipyards) ShipyardsDestroyed(out);
  if (e.Aftermath == RebelAftermath::kAlienFleet) AlienFleet(out, e);
  out(kLogTextEnd, "");
}

// The winner's heading: the Null empire's admiral on the heading's line, an
// empire's on lines of their own.
template <class Out>
void Conquest(Out& out, const TurnEvent& e) {
  out(kLogNewsTitleEnd, kNewsTitle);
  if (e.Empire == 0) {
    NullAdmiralLine(out, kNewsHeading);
  } else {
    out(kLogHighlight, kNewsHeading);
    Admiral(out, kFleetAdmiral, e.Empire, e.Name);
  }
  out(kLogTextEnd, " has conquered this");
  out(kLogTextEnd, "           galaxy, and was last seen moving to another one.");
}

// "<ships> ships" after " with ", as the fleet step writes them.
template <class Out>
void Ships(Out& out, int32_t ships, std::string_view end) {
  out(kLogText, " with ");
  out(kLogHighlight, Number(ships));
  out(kLogTextEnd, end);
}

template <class Out>
void Reinforcement(Out& out, const TurnEvent& e) {
  Admiral(out, kFleetAdmiral, e.Empire, e.Name);
  out(kLogTextEnd, kHasReinforced);
  out(kLogHighlight, "   World ");
  out(EmpireMarkup(e.Empire), Number(e.World));
  Ships(out, e.Ships, " ships.");
}

// The battle's first two lines: the attack and the defence.
template <class Out>
void BattleStart(Out& out, const TurnEvent& e) {
  Admiral(out, kFleetAdmiral, e.Empire, e.Name);
  out(kLogText, kIsAttacking);
  out(kLogHighlight, " World ");
  out(EmpireMarkup(e.Defender), Number(e.World));
  Ships(out, e.Ships, " ships.  ");
  Admiral(out, "   ", e.Defender, e.DefenderName, kFleetAdmiral);
  out(kLogText, kIsDefending);
  out(kLogHighlight, Number(e.Defenders));
  out(kLogTextEnd, " ships.");
}

template <class Out>
void BattleOutcome(Out& out, const TurnEvent& e) {
  switch (e.Outcome) {
    case BattleOutcome::kUnopposed:
      Admiral(out, "   ", e.Empire, e.Name, kFleetAdmiral);
      out(kLogTextEnd, kWonWithoutFight);
      break;
    case BattleOutcome::kWon:
      out(kLogResultEnd, kAttackersWon);
      out(kLogText, "   They have ");
      out(kLogHighlight, Number(e.Left));
      out(kLogTextEnd, " ships left.");
      break;
    case BattleOutcome::kLost:
      out(kLogResultEnd, kDefendersWon);
      out(kLogHighlight, "   ", Number(e.Left));
      out(kLogTextEnd, " ships have survived.");
      break;
  }
}

template <class Out>
void Battle(Out& out, const TurnEvent& e) {
  BattleStart(out, e);
  BattleOutcome(out, e);
}

template <class Out>
void Elimination(Out& out, const TurnEvent& e) {
  out(EmpireMarkup(e.Empire), e.Name, "'s");
  out(kLogEliminationEnd, kEliminated, e.Drawn, "!!!");
}

template <class Out>
void Tell(Out& out, const TurnEvent& e) {
  switch (e.Kind) {
    case TurnEventKind::kStrike: return Strike(out);
    case TurnEventKind::kAbdication: return Abdication(out, e);
    case TurnEventKind::kRebellion: return Rebellion(out, e);
    case TurnEventKind::kSurrender: return Surrender(out, e);
    case TurnEventKind::kReinforcement: return Reinforcement(out, e);
    case TurnEventKind::kBattle: return Battle(out, e);
    case TurnEventKind::kElimination: return Elimination(out, e);
    case TurnEventKind::kConquest: return Conquest(out, e);
  }
}

// The lines as LogLines.
struct LineList {
  std::vector<LogLine>& lines;
  void operator()(LogMarkup m, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    std::string text;
    text.reserve(a.size() + b.size() + c.size());
    ((text += a) += b) += c;
    lines.push_back({m, std::move(text)});
  }
};

// The lines written onto the end of a section, each with its line end:
// made in a buffer of the writer's own, which goes onto the section in one
// piece when it fills and when the writer ends.
class SectionLines {
 public:
  explicit SectionLines(std::string& section) : section_(section) {}
  ~SectionLines() { Flush(); }
  SectionLines(const SectionLines&) = delete;
  SectionLines& operator=(const SectionLines&) = delete;

  [[gnu::always_inline]] void operator()(LogMarkup m, std::string_view a, std::string_view b = {},
                                         std::string_view c = {}) {
    const size_t size = kMarkupSize + a.size() + b.size() + c.size() + kLogLineEnd.size();
    if (size > static_cast<size_t>(buffer_ + sizeof buffer_ - at_)) {
      Flush();
      if (size > sizeof buffer_) {  // a line longer than the buffer goes on by itself
        ((section_ += MarkupLine(m, a)) += b) += c;
        section_ += kLogLineEnd;
        return;
      }
    }
    // Through a local pointer: a store through the member would make every
    // later piece load it again.
    char* p = at_;
    *p++ = m.Colour;
    *p++ = m.Mono;
    *p++ = m.LineEnd ? '1' : '0';
    p = Put(p, a);
    p = Put(p, b);
    p = Put(p, c);
    *p++ = kLogLineEnd[0];
    *p++ = kLogLineEnd[1];
    at_ = p;
  }

 private:
  // A piece of up to 16 bytes, as most are, is copied by two moves of a
  // fixed size that overlap as the piece's size needs (a call of memcpy
  // for each would cost more than the copy).
  [[gnu::always_inline]] static char* Put(char* p, std::string_view piece) {
    const char* s = piece.data();
    const size_t n = piece.size();
    if (n >= 8 && n <= 16) {
      Move<8>(p, s);
      Move<8>(p + n - 8, s + n - 8);
    } else if (n >= 4 && n < 8) {
      Move<4>(p, s);
      Move<4>(p + n - 4, s + n - 4);
    } else if (n > 16) {
      std::memcpy(p, s, n);
    } else {
      for (size_t i = 0; i < n; ++i) p[i] = s[i];
    }
    return p + n;
  }
  template <size_t N>
  [[gnu::always_inline]] static void Move(char* to, const char* from) {
    char bytes[N];
    std::memcpy(bytes, from, N);
    std::memcpy(to, bytes, N);
  }
  [[gnu::noinline]] void Flush() {
    section_.append(buffer_, static_cast<size_t>(at_ - buffer_));
    at_ = buffer_;
  }

  std::string& section_;
  char buffer_[1024];
  char* at_ = buffer_;
};

}  // namespace

std::vector<LogLine> EventLines(const TurnEvent& e) {
  std::vector<LogLine> lines;
  LineList out{lines};
  Tell(out, e);
  return lines;
}

void AppendEventLines(const TurnEvent& e, std::string& section) {
  SectionLines out(section);
  Tell(out, e);
}
