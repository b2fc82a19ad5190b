#include "daily/turn_events.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace {

using Lines = std::vector<LogLine>;

// The sentences of a rebellion that carry the words the bulletins tell it by.
constexpr std::string_view kShipyardsLine = "           destruction of the shipyards, vowing that the planet will";
constexpr std::string_view kAlienFleetLine = "           reports indicate the appearance of a large alien fleet";
static_assert(kShipyardsLine.find(kShipyards) != std::string_view::npos);
static_assert(kAlienFleetLine.find(kAlienFleet) != std::string_view::npos);

std::string S(std::string_view text) { return std::string(text); }

void Add(Lines& lines, std::initializer_list<LogLine> more) { lines.insert(lines.end(), more); }

// The Null empire's admiral, as the news names him.
std::string NullAdmiral() { return S(kFleetAdmiral) + "Null"; }

// A news item's title line and its heading, which its text goes on from.
Lines NewsOpening() { return {{kLogNewsTitleEnd, S(kNewsTitle)}, {kLogHighlight, S(kNewsHeading)}}; }

// "<lead>" and the admiral of empire e named name.
void AddAdmiral(Lines& lines, std::string_view lead, int e, const std::string& name) {
  Add(lines, {{kLogHighlight, S(lead)}, {EmpireMarkup(e), name}});
}

Lines StrikeLines() {
  Lines l = NewsOpening();
  Add(l, {{kLogTextEnd, "Galaxy-Wide workers strike by the United"},
          {kLogTextEnd, "           Galactic Ship Builders Union (UGSBU) has halted all inter-"},
          {kLogTextEnd, "           steller fleet construction.  The union pledges to return"},
          {kLogTextEnd, "           to the docks next year, but will not hesitate to strike"},
          {kLogTextEnd, "           again if conditions do not improve."},
          {kLogTextEnd, ""}});
  return l;
}

// The news of e's worlds handed to the Null empire: the admiral and what was
// done (" has ... the"), what was handed over ("... of their empire to "),
// then the Null empire's admiral.
Lines HandOverLines(const TurnEvent& e, std::string_view done, std::string_view handed) {
  Lines l = NewsOpening();
  AddAdmiral(l, kFleetAdmiral, e.Empire, e.Name);
  Add(l, {{kLogTextEnd, S(done)}, {kLogText, S(handed)}, {kLogHighlight, NullAdmiral()}, {kLogTextEnd, "."}});
  return l;
}

LogLine Quotation(const TurnEvent& e) { return {kLogTextEnd, "           \"" + e.Drawn + "\""}; }

Lines AbdicationLines(const TurnEvent& e) {
  Lines l = HandOverLines(e, kHasAbdicated, "           remaining forces of their empire to ");
  Add(l, {{kLogTextEnd, "           The news comes as little surprise considering the admiral has"},
          {kLogTextEnd, "           not been sighted in a long time.  In a press release, "},
          {kLogHighlight, "           Null"},
          {kLogTextEnd, " 's reply was,"},
          Quotation(e)});
  return l;
}

Lines SurrenderLines(const TurnEvent& e) {
  Lines l = HandOverLines(e, kHasSurrendered, "           tattered remains of their empire to ");
  Add(l, {{kLogText, "           In a press release, "},
          {kLogHighlight, "Null"},
          {kLogTextEnd, " was indirectly quoted as saying,"},
          Quotation(e)});
  return l;
}

void AddUprising(Lines& l, const TurnEvent& e) {
  const LogMarkup owner = EmpireMarkup(e.Empire);
  Add(l, {{kLogText, S(kRebelsAtWorld)},
          {owner, std::to_string(e.World)},
          {kLogTextEnd, " have overthrown the"},
          {kLogText, S(kGovernmentOf)},
          {owner, e.Name},
          {kLogTextEnd, ".  The mutineers have pledged"},
          {kLogText, "           their full support to"},
          {kLogHighlight, " Admiral Null"},
          {kLogTextEnd, ".  The admirals were"},
          {kLogTextEnd, "           both unavailable for comment; however, informed sources"},
          {kLogTextEnd, "           have revealed that the fleet above the planet has in fact"},
          {kLogText, "           joined the forces of "},
          {kLogHighlight, NullAdmiral()},
          {kLogTextEnd, "."}});
}

void AddShipyardsDestroyed(Lines& l) {
  Add(l, {{kLogTextEnd, "           In further developements, the rebels have announced the"},
          {kLogTextEnd, S(kShipyardsLine)},
          {kLogTextEnd, "           never again be utilized as a tool for violence."}});
}

void AddAlienFleet(Lines& l, const TurnEvent& e) {
  Add(l, {{kLogTextEnd, "           Though the rebels claim to be from the world, scattered"},
          {kLogTextEnd, S(kAlienFleetLine)},
          {kLogTextEnd, "           immediately following the cessation of hostilities.  The"},
          {kLogTextEnd, "           origin of the fleet is unknown; however, it could be"},
          {kLogText, "           the fleet"},
          {kLogHighlight, " Admiral Null"},
          {kLogTextEnd, " is rumored to have built and"},
          {kLogTextEnd, "           kept in hiding in the " + e.Drawn + "."}});
}

Lines RebellionLines(const TurnEvent& e) {
  Lines l = NewsOpening();
  AddUprising(l, e);
  if (e.Aftermath == RebelAftermath::kShipyards) AddShipyardsDestroyed(l);
  if (e.Aftermath == RebelAftermath::kAlienFleet) AddAlienFleet(l, e);
  Add(l, {{kLogTextEnd, ""}});
  return l;
}

// The winner's heading: the Null empire's admiral on the heading's line, an
// empire's on lines of their own.
Lines ConquestLines(const TurnEvent& e) {
  Lines l = {{kLogNewsTitleEnd, S(kNewsTitle)}};
  if (e.Empire == 0) {
    Add(l, {{kLogHighlight, S(kNewsHeading) + NullAdmiral()}});
  } else {
    Add(l, {{kLogHighlight, S(kNewsHeading)}});
    AddAdmiral(l, kFleetAdmiral, e.Empire, e.Name);
  }
  Add(l, {{kLogTextEnd, " has conquered this"},
          {kLogTextEnd, "           galaxy, and was last seen moving to another one."}});
  return l;
}

// "<ships> ships" after " with ", as the fleet step writes them.
void AddShips(Lines& l, int32_t ships, std::string_view end) {
  Add(l, {{kLogText, " with "}, {kLogHighlight, std::to_string(ships)}, {kLogTextEnd, S(end)}});
}

Lines ReinforcementLines(const TurnEvent& e) {
  Lines l;
  AddAdmiral(l, kFleetAdmiral, e.Empire, e.Name);
  Add(l, {{kLogTextEnd, S(kHasReinforced)}, {kLogHighlight, "   World "}, {EmpireMarkup(e.Empire), std::to_string(e.World)}});
  AddShips(l, e.Ships, " ships.");
  return l;
}

// The battle's first two lines: the attack and the defence.
void AddBattleStart(Lines& l, const TurnEvent& e) {
  AddAdmiral(l, kFleetAdmiral, e.Empire, e.Name);
  Add(l, {{kLogText, S(kIsAttacking)}, {kLogHighlight, " World "}, {EmpireMarkup(e.Defender), std::to_string(e.World)}});
  AddShips(l, e.Ships, " ships.  ");
  AddAdmiral(l, "   " + S(kFleetAdmiral), e.Defender, e.DefenderName);
  Add(l, {{kLogText, S(kIsDefending)}, {kLogHighlight, std::to_string(e.Defenders)}, {kLogTextEnd, " ships."}});
}

void AddBattleOutcome(Lines& l, const TurnEvent& e) {
  switch (e.Outcome) {
    case BattleOutcome::kUnopposed:
      AddAdmiral(l, "   " + S(kFleetAdmiral), e.Empire, e.Name);
      Add(l, {{kLogTextEnd, S(kWonWithoutFight)}});
      break;
    case BattleOutcome::kWon:
      Add(l, {{kLogResultEnd, S(kAttackersWon)},
              {kLogText, "   They have "},
              {kLogHighlight, std::to_string(e.Left)},
              {kLogTextEnd, " ships left."}});
      break;
    case BattleOutcome::kLost:
      Add(l, {{kLogResultEnd, S(kDefendersWon)},
              {kLogHighlight, "   " + std::to_string(e.Left)},
              {kLogTextEnd, " ships have survived."}});
      break;
  }
}

Lines BattleLines(const TurnEvent& e) {
  Lines l;
  AddBattleStart(l, e);
  AddBattleOutcome(l, e);
  return l;
}

Lines EliminationLines(const TurnEvent& e) {
  return {{EmpireMarkup(e.Empire), e.Name + "'s"}, {kLogEliminationEnd, S(kEliminated) + e.Drawn + "!!!"}};
}

}  // namespace

std::vector<LogLine> EventLines(const TurnEvent& e) {
  switch (e.Kind) {
    case TurnEventKind::kStrike: return StrikeLines();
    case TurnEventKind::kAbdication: return AbdicationLines(e);
    case TurnEventKind::kRebellion: return RebellionLines(e);
    case TurnEventKind::kSurrender: return SurrenderLines(e);
    case TurnEventKind::kReinforcement: return ReinforcementLines(e);
    case TurnEventKind::kBattle: return BattleLines(e);
    case TurnEventKind::kElimination: return EliminationLines(e);
    case TurnEventKind::kConquest: return ConquestLines(e);
  }
  return {};
}
