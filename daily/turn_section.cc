/*
 * Builds a turn's log section in memory, from OpenTurnLog through the TurnLogLine calls to staging
 * or discarding. Opening again drops lines not yet staged.
 */
#include "daily/turn_section.h"

#include "daily/night_state.h"
#include "kit/runtime.h"

namespace {
// The run-time error of a write to a file that is not open.
constexpr int kIoFileNotOpen = 103;
}  // namespace

void OpenTurnLog(int game) {
  TurnSectionState& s = Night.TurnSection;
  s.LogName = GameFileName(game, ".LOG");
  s.Lines.clear();
  s.Open = true;
}

void TurnLogLine(std::string_view line) {
  TurnSectionState& s = Night.TurnSection;
  if (!s.Open) RunTimeError(kIoFileNotOpen);
  s.Lines += line;
  s.Lines += kLogLineEnd;
}

void TurnLogLine(LogMarkup m, std::string_view text) { TurnLogLine(MarkupLine(m, text)); }

void StageTurnLog(Commit& c) {
  if (!Night.TurnSection.Open) return;
  CommitAppend(c, Night.TurnSection.LogName, Night.TurnSection.Lines);
  // The commit now has the lines, so ending the section makes a second staging do nothing instead
  // of appending them twice.
  DiscardTurnLog();
}

void CloseTurnLog() {
  if (!Night.TurnSection.Open) return;
  StageTurnLog(Night.GameChange);
  RunCommit(Night.GameChange);
  // Starting an empty change keeps the one just made from being run again with the next.
  Night.GameChange = Commit{};
}

void DiscardTurnLog() {
  Night.TurnSection.Lines.clear();
  Night.TurnSection.Open = false;
}
