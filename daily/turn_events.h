// The happenings of a turn (TurnEvent, daily/night_state.h) in the words of
// the turn log: the lines that tell each one, which the night writes into
// the game's section (TurnLogEvent, daily/turn_section.h) and the bulletins
// tell again. The phrases the bulletins look for when they read an earlier
// night's section are records/turn_log.h's vocabulary, and these lines are
// made of them.
#ifndef AX_DAILY_TURN_EVENTS_H_
#define AX_DAILY_TURN_EVENTS_H_

#include <string>
#include <vector>

#include "daily/night_state.h"
#include "records/turn_log.h"

// The markup lines that tell e, in the order the section holds them: a
// news item's (a strike, an abdication, a rebellion, a surrender, the
// conquest) begin with its title line.
std::vector<LogLine> EventLines(const TurnEvent& e);

// The same lines written straight onto the end of section, each markup
// line with its line end, without a line string of their own (the night's
// way).
void AppendEventLines(const TurnEvent& e, std::string& section);

#endif  // AX_DAILY_TURN_EVENTS_H_
