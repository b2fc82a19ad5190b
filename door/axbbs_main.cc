// axbbs, the door program: one caller on one node of the BBS.
#include "door/main_menu.h"
#include "kit/kit_startup.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/runtime.h"

int main(int argc, char** argv) {
  InitMultitasker(argc > 0 ? argv[0] : "axbbs");
  InitOutput();
  KitStartUp(argc, argv);
  Halt(RunDoor());
}
