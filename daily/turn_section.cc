#include "daily/turn_section.h"

#include <utility>

#include "daily/turn_events.h"
#include "kit/runtime.h"

namespace {
// The run-time error of a write to a file that is not open.
constexpr int kIoFileNotOpen = 103;

// About what a landing's lines take in the section: a reinforcement's 110
// bytes or so, a battle's 200.
constexpr size_t kLandingBytes = 128;

// Ends the section, keeping what it tells.
void EndTurnLog() {
  Night.TurnSection.Lines.clear();
  Night.TurnSection.Open = false;
}
}  // namespace

void OpenTurnLog(int game) {
  TurnSectionState& s = Night.TurnSection;
  s.LogName = GameFileName(game, ".LOG");
  s.Lines.clear();
  s.Open = true;
  s.Told = SectionEvents{};
}

void OpenTurnLog(int game, long turn) {
  OpenTurnLog(game);
  TurnLogLine(SectionHeader(turn));
  Night.TurnSection.Told.Turn = turn;
}

void TurnLogLine(std::string_view line) {
  TurnSectionState& s = Night.TurnSection;
  if (!s.Open) RunTimeError(kIoFileNotOpen);
  s.Lines += line;
  s.Lines += kLogLineEnd;
}

void TurnLogLine(LogMarkup m, std::string_view text) {
  TurnSectionState& s = Night.TurnSection;
  if (!s.Open) RunTimeError(kIoFileNotOpen);
  s.Lines += {m.Colour, m.Mono, m.LineEnd ? '1' : '0'};
  s.Lines += text;
  s.Lines += kLogLineEnd;
}

TurnEvent EmpireEvent(TurnEventKind kind, int e) {
  TurnEvent event;
  event.Kind = kind;
  event.Empire = e;
  event.Name = Night.Game.Empires[e].Name;
  return event;
}

void ExpectTurnLogEvents(size_t events) {
  TurnSectionState& s = Night.TurnSection;
  if (!s.Open) return;
  s.Lines.reserve(s.Lines.size() + events * kLandingBytes);
}

void TurnLogEvent(TurnEvent e) {
  TurnSectionState& s = Night.TurnSection;
  if (!s.Open) RunTimeError(kIoFileNotOpen);
  AppendEventLines(e, s.Lines);
  // A reinforcement tells the bulletins nothing (no battle, no news): a
  // busy night's landings are not kept all night for them.
  if (e.Kind != TurnEventKind::kReinforcement) s.Told.Events.push_back(std::move(e));
}

void StageTurnLog(Commit& c) {
  if (!Night.TurnSection.Open) return;
  CommitAppend(c, Night.TurnSection.LogName, std::move(Night.TurnSection.Lines));
  EndTurnLog();
}

void StageFirstTurnLog(Commit& c) {
  if (!Night.TurnSection.Open) return;
  CommitWrite(c, Night.TurnSection.LogName, Night.TurnSection.Lines);
  EndTurnLog();
}

void CloseTurnLog() {
  if (!Night.TurnSection.Open) return;
  StageTurnLog(Night.GameChange);
  RunCommit(Night.GameChange);
  // Starting an empty change keeps the one just made from being run again with the next.
  Night.GameChange = Commit{};
}

void DiscardTurnLog() {
  EndTurnLog();
  Night.TurnSection.Told = SectionEvents{};
}

SectionEvents TakeSectionEvents() { return std::exchange(Night.TurnSection.Told, SectionEvents{}); }
