// axleague: a league board's exchange with the rest of its league, run in
// the data directory (or the one named) by the sysop's scheduler.
//   axleague receive [data directory]   take in the packets the mailer brought
//   axleague send [data directory]      put out this board's packets for the mailer
//   axleague resync <board> [data directory]
//                                       re-sync the link to board (run on both
//                                       ends; docs/league.md says when)
// On the hub, receive applies the members' orders (run it before the
// night) and send puts out the league's state to every member (after the
// night); on a member, receive applies the hub's state and send puts out
// the orders of its callers. Everything it does is logged in AXLEAGUE.LOG.
// Exit codes, so that the scheduler tells the sysop:
//   0   the run went through (a bad packet is kept aside and logged: 0)
//   2   no league file AXLEAGUE.CFG; also a wrong command line (with usage),
//       or no link to the board resync names
//   13  the configuration is refused: the league file says something wrong,
//       or a link's key file is missing, unreadable, readable by its group
//       or others, or too short (the other links are still served)
//   other: the run-time error of a file operation that failed
#include <cstdio>
#include <string>

#include "daily/bulletins.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/privileges.h"
#include "kit/program_info.h"
#include "kit/runtime.h"
#include "league/league_sync.h"
#include "records/records_state.h"

namespace {
const char kUsage[] =
    "Usage: axleague receive|send [data directory]\n"
    "       axleague resync <board> [data directory]\n"
    "Exit codes: 0 done; 2 no league file; 13 the league file or a link's key file\n"
    "refused (see AXLEAGUE.LOG); other codes a file operation's run-time error.\n";
}  // namespace

int main(int argc, char** argv) {
  if (AnswersHelpOrVersion(argc, argv, "axleague", kUsage)) return 0;
  std::string command = argc > 1 ? argv[1] : "";
  // `resync <board>`: the board is one more word before the directory.
  std::string board;
  if (command == "resync" && argc >= 3 && argc <= 4) {
    board = argv[2];
    for (int i = 2; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  } else if (command == "resync") {
    command.clear();
  }
  if (argc < 2 || argc > 3 || (command != "receive" && command != "send" && command != "resync")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  InitMultitasker(argv[0]);
  InitOutput();
  if (argc == 3) {
    std::string dir = argv[2];
    if (!dir.empty() && dir.back() != '/') dir += '/';
    SetDataDirectory(dir);
  }
  // Started as root: the data directory is its owner's ground.
  TakeOnDataDirectoryOwner(DataDirectory());
  // A member's league games have their pages written anew (daily/bulletins.h).
  const int failed = RunLeague(command, board, PublishLeaguePages);
  if (failed != 0) RunTimeError(failed);
  Halt(0);
}
