// The turn log's section of the game being processed: gathered in memory
// line by line, then appended to AXGAMEn.LOG with the rest of the game's
// change, in one write. What the section tells is gathered beside it as
// data (Night.TurnSection.Told), which the game's night hands to the
// bulletins once its change is made.
#ifndef AX_DAILY_TURN_SECTION_H_
#define AX_DAILY_TURN_SECTION_H_

#include <cstddef>
#include <string_view>

#include "daily/night_state.h"
#include "records/commit.h"
#include "records/turn_log.h"

// Begins game n's turn-log section, gathered in memory; with a turn, the
// section of that turn, its header written.
void OpenTurnLog(int game);
void OpenTurnLog(int game, long turn);

// Adds one line to the section: as it stands, or a markup line of m and
// text. A section not begun ends the run with run-time error 103.
void TurnLogLine(std::string_view line);
void TurnLogLine(LogMarkup m, std::string_view text);

// An event of kind befalling empire e of Night.Game, its admiral named.
TurnEvent EmpireEvent(TurnEventKind kind, int e);

// Makes room in the section for about `events` more happenings told (a
// rotation's landings, at most one a fleet), so that a busy night's
// section is not moved again and again as it grows.
void ExpectTurnLogEvents(size_t events);

// Adds a happening to the section: the lines that tell it
// (daily/turn_events.h), and the event itself to what the section tells
// the bulletins (a reinforcement, which tells them nothing, is not kept).
void TurnLogEvent(TurnEvent e);

// Ends the section and commits it, appended to the turn log (created when
// it is missing) in one write, with the rest of the game's change gathered
// so far (Night.GameChange): for parts of a turn run on their own, as the
// tests run them; the night stages the section with StageTurnLog.
void CloseTurnLog();

// Adds the section's append to commit c and ends it (the night's way); a
// game's first section begins its log afresh instead (StageFirstTurnLog).
void StageTurnLog(Commit& c);
void StageFirstTurnLog(Commit& c);

// Ends the section without writing it, and forgets what it tells.
void DiscardTurnLog();

// What the section staged last tells (Turn 0 when none was), handed over
// and forgotten here.
SectionEvents TakeSectionEvents();

#endif  // AX_DAILY_TURN_SECTION_H_
