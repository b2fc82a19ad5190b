// Hang-up and termination by signal. A BBS hangs up on a door with SIGHUP
// (and SIGTERM a few seconds later). The handlers only note the signal and
// wake a self-pipe; the waiting loops and every text written act on it
// through ServiceSignals (see ServiceSignalsInOutput): SIGHUP as carrier loss, SIGTERM as the sysop's
// termination, each through the exit chain with exit code 0. A second
// signal before the first was acted on ends the program at once, by the
// signal's default action.
#ifndef AX_KIT_SIGNALS_H_
#define AX_KIT_SIGNALS_H_

// Installs the handlers for SIGHUP and SIGTERM, and ignores SIGPIPE (a
// closed line then shows as a failed write, that is as lost carrier).
// Called by KitStartUp.
void InstallSignalHandlers();

// True once SIGHUP has arrived: the line counts as without carrier.
bool HangUpSignalled();

// True once SIGTERM has arrived.
bool TerminateSignalled();

// Read end of the self-pipe: readable once a signal has arrived, so a
// poll() in a waiting loop wakes at once (-1 before InstallSignalHandlers).
int SignalWakeFd();

// Acts on a signal that has arrived: after SIGHUP, the carrier-loss exit
// (the session's time-out hook without bell: "Carrier Dropped."); after
// SIGTERM, the sysop's termination (the session's hook, as F10); without
// the session's hooks, the exit chain and exit code 0. Does nothing when none has arrived, or when
// it is already acting on one. Called from every waiting loop and by
// WriteText.
void ServiceSignals();

// What WriteText calls: ServiceSignals, except while the data files are
// being changed (between HoldSignalsInOutput(true) and the matching false),
// so that a long run of output ends on a signal but a change to the files
// is never cut in two by one. The waiting loops call ServiceSignals itself.
void ServiceSignalsInOutput();

// Holds (true) or lets go of (false) the servicing in output; holds nest.
// The data directory's guard holds it for as long as it is held.
void HoldSignalsInOutput(bool hold);

// Tests: notes a signal as the handler would (SIGHUP or SIGTERM), or
// forgets both.
void NoteSignalForTest(int signo);
void ResetSignalsForTest();

#endif  // AX_KIT_SIGNALS_H_
