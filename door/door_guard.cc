// The door's side of the data directory's guard.
#include "door/door_guard.h"

#include <cstring>
#include <string>

#include "door/door_state.h"
#include "door/game_screen.h"
#include "door/key_input.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/commit.h"
#include "records/data_guard.h"

void GalaxyUpdateNotice() {
  SetColourPair(Colour::LightCyan, Colour::LightGrey);
  WriteText("The galaxy is being updated.  Please wait...", true);
  // Output otherwise reaches the caller when the door next waits for a key, and here it waits for
  // the guard instead.
  FlushOutput();
}

// The turn shown comes from Door.InGameData, so that copy must be refreshed first. The prompt
// waits for a key, so the guard must not be held here.
void MovedOnNotice() {
  SetWindow(1, 19, 80, Kit.session.ScreenLines);
  ClearScreen();
  GotoXY(1, 1);
  SetColourPair(Colour::LightCyan, Colour::LightGrey);
  WriteText("The galaxy has moved on to turn " + IntToStr(Door.InGameData.Turn, 0) + " meanwhile.", true);
  WriteText("Nothing has been changed.  Here is the galaxy as it is now.", true);
  GotoXY(1, 5);
  ContinuePrompt();
  ShowStatusScreen();
}

// The guard was held by another program for longer than a caller should
// wait: the caller is told to call again, and the door returns to the BBS
// having changed nothing.
[[noreturn]] static void GalaxyBusyExit() {
  SetColourPair(Colour::LightCyan, Colour::LightGrey);
  WriteText("", true);
  WriteText("The galaxy is still being updated.  Please try again later.", true);
  WriteText("Press almost any key to return to the BBS. ", false);
  WaitForKey();
  Halt(0);
}

void TakeGalaxyGuard() {
  if (!TakeDataGuard(GalaxyUpdateNotice, kDoorGuardWaitSeconds)) GalaxyBusyExit();
  // Only the guard's holder may touch a journal: without the guard it may
  // be another program's commit in progress.
  std::string label;
  ResolveJournal(label);
}

void ReleaseGalaxyGuard() { ReleaseDataGuard(); }

// True when both records encode to the same bytes.
static bool SameGameData(const GameData& a, const GameData& b) {
  uint8_t x[kGameDataSize], y[kGameDataSize];
  EncodeGameData(a, x);
  EncodeGameData(b, y);
  return std::memcmp(x, y, kGameDataSize) == 0;
}

// The file is compared with StoredData, not InGameData, so the visit's own unsaved edits do not
// count as a change. They survive a false result, but true means they were overwritten and the
// move must be checked again.
bool RefreshGameData() {
  GameData fresh;
  LoadGameData(Door.InGameNumber, fresh, kModeReadDenyNone);
  if (SameGameData(fresh, Door.StoredData)) return false;
  Door.InGameData = fresh;
  Door.StoredData = fresh;
  return true;
}

void RunGameChange(Commit& c) {
  if (c.label.empty()) c.label = GameChangeLabel(Door.InGameNumber);
  RunCommit(c);
  Door.StoredData = Door.InGameData;
}

void StoreGameData(Commit& c) {
  StageGameData(c, Door.InGameNumber, Door.InGameData);
  RunGameChange(c);
}

void StoreGameData() {
  Commit c;
  StoreGameData(c);
}

std::string CallerListName() { return Door.CallerList.empty() ? PlayerListName() : Door.CallerList; }

PlayerRecord FreshRecord(const std::string& name, const PlayerRecord& known) {
  PlayerRecord p = known;
  if (known.RecordNumber == 0 || !FileExists(name)) return p;
  SharedFile list;
  AssignFile(list, name);
  OpenShared(list, kPlayerRecordSize, kModeReadDenyNone, 0);
  // Record numbers start at 1, so in a list of 3 records number 3 is still read, while 4 leaves p
  // as known.
  if (known.RecordNumber <= FileSizeInRecords(list)) ReadPlayer(list, known.RecordNumber, p);
  CloseFile(list);
  return p;
}

PlayerRecord FreshCallerRecord() { return FreshRecord(CallerListName(), Door.CurrentPlayer); }

void StageCallerRecord(Commit& c, const PlayerRecord& p) { StagePlayerIn(c, CallerListName(), p.RecordNumber, p); }
