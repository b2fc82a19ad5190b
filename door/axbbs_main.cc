// axbbs, the door program: one caller on one node of the BBS.
#include "door/main_menu.h"
#include "kit/kit_startup.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/privileges.h"
#include "kit/program_info.h"
#include "kit/runtime.h"

namespace {
const char kUsage[] =
    "Usage: axbbs [directives]   (the door: the BBS starts it for one caller)\n"
    "  /C:1 /S:dir   the caller on standard I/O, DOOR.SYS (52 lines) in dir\n"
    "  /T:dir        DOOR32.SYS in dir (or its path): a socket on line 2, or standard I/O\n"
    "  /R1:dir /D:dir /4:dir /W:dir /P:dir   DORINFO1.DEF, DOOR.SYS, CHAIN.TXT, CALLINFO.BBS, PCBOARD.SYS\n"
    "  /N:First_Last a local session for that caller (no drop file)\n"
    "  CONNECT:port  connect back to the BBS on a loopback TCP port\n"
    "  CONNECT:/path connect back to the BBS on a Unix socket\n"
    "  /Z:n          at most n - 2 minutes in the door\n"
    "The door lives in its data directory (a copy or a link). See axbbs(1).\n";
}  // namespace

int main(int argc, char** argv) {
  if (AnswersHelpOrVersion(argc, argv, "axbbs", kUsage)) return 0;
  InitMultitasker(argc > 0 ? argv[0] : "axbbs");
  InitOutput();
  KitStartUp(argc, argv);
  // Started as root, with the caller's line open: the data directory (the
  // program's own) is its owner's ground.
  TakeOnDataDirectoryOwner(ProgramDirectory());
  Halt(RunDoor());
}
