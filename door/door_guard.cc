// The door's side of the data directory's guard.
#include "door/door_guard.h"

#include "door/door_main.h"
#include "door/in_game.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/shared_files.h"
#include "records/commit.h"
#include "records/data_guard.h"

void GalaxyUpdateNotice() {
  SetColourPair(11, 7);
  WriteText("The galaxy is being updated.  Please wait...", true);
  FlushOutput();
}

void MovedOnNotice() {
  SetWindow(1, 19, 80, Kit.session.ScreenLines);
  ClearScreen();
  GotoXY(1, 1);
  SetColourPair(11, 7);
  WriteText("The galaxy has moved on to turn " + IntToStr(InGameData.Turn, 0) + " meanwhile.", true);
  WriteText("Nothing has been changed.  Here is the galaxy as it is now.", true);
  GotoXY(1, 5);
  WriteText("Press almost any key to continue. ", false);
  WaitForKey();
  ShowStatusScreen();
}

void TakeGalaxyGuard() {
  // Only the guard's holder may touch a journal: without the guard it may
  // be another program's commit in progress.
  std::string label;
  if (TakeDataGuard(GalaxyUpdateNotice)) ResolveJournal(label);
}

void ReleaseGalaxyGuard() { ReleaseDataGuard(); }

PlayerRecord FreshCallerRecord() {
  PlayerRecord p = CurrentPlayer;
  const std::string name = PlayerListName();
  if (CurrentPlayer.RecordNumber == 0 || !FileExists(name)) return p;
  SharedFile list;
  AssignFile(list, name);
  OpenShared(list, kPlayerRecordSize, kModeReadDenyNone, 0);
  if (CurrentPlayer.RecordNumber <= FileSizeInRecords(list)) ReadPlayer(list, CurrentPlayer.RecordNumber, p);
  CloseFile(list);
  return p;
}

void StageCallerRecord(Commit& c, const PlayerRecord& p) { StagePlayer(c, p.RecordNumber, p); }

int LiveGame(const PlayerRecord& p, const GameSlot slots[8]) {
  if (p.Game < 1 || p.Game > 8) return 0;
  const GameSlot& slot = slots[p.Game - 1];
  return slot.Open || slot.InProgress ? p.Game : 0;
}
