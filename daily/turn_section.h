// The turn log's section of the game being processed: gathered in memory
// line by line, then appended to AXGAMEn.LOG with the rest of the game's
// change, in one write.
#ifndef AX_DAILY_TURN_SECTION_H_
#define AX_DAILY_TURN_SECTION_H_

#include <string_view>

#include "records/commit.h"
#include "records/turn_log.h"

// Begins game n's turn-log section, gathered in memory.
void OpenTurnLog(int game);

// Adds one line to the section: as it stands, or a markup line of m and
// text. A section not begun ends the run with run-time error 103.
void TurnLogLine(std::string_view line);
void TurnLogLine(LogMarkup m, std::string_view text);

// Ends the section and commits it, appended to the turn log (created when
// it is missing) in one write, with the rest of the game's change gathered
// so far (Night.GameChange): for parts of a turn run on their own, as the
// tests run them; the night stages the section with StageTurnLog.
void CloseTurnLog();

// Adds the section's append to commit c and ends it (the night's way).
void StageTurnLog(Commit& c);

// Ends the section without writing it.
void DiscardTurnLog();

#endif  // AX_DAILY_TURN_SECTION_H_
