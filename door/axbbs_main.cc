// axbbs, the door program: one caller on one node of the BBS.
#include "door/main_menu.h"
#include "kit/kit_startup.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/privileges.h"
#include "kit/runtime.h"

int main(int argc, char** argv) {
  InitMultitasker(argc > 0 ? argv[0] : "axbbs");
  InitOutput();
  KitStartUp(argc, argv);
  // Started as root, with the caller's line open: the data directory (the
  // program's own) is its owner's ground.
  TakeOnDataDirectoryOwner(ProgramDirectory());
  Halt(RunDoor());
}
