// The kit's state (kit_state.h), defined once. The session's routines that
// the parts below it reach through Kit.hooks (the status line, the
// time-out, the sysop's termination) are in it from the start: this file
// sits above the session and hands them over, so that no part below the
// session includes it.
#include "kit/kit_state.h"
#include "kit/session.h"

KitState Kit{SessionState{}, LineState{}, OutputState{}, ViewState{}, ClockState{}, ProcessState{}, SessionHooks()};
