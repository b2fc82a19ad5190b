// In-game play: entering a game, the status screen, the prompt and the
// command loop.
#include "door/in_game.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "door/door_guard.h"
#include "door/door_main.h"
#include "door/fleet_launch.h"
#include "door/log_viewer.h"
#include "door/maps.h"
#include "door/surrender.h"
#include "door/text_pages.h"
#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/shared_files.h"

GameData InGameData;
int InGameNumber = 0;
bool InGameMember = false;
uint8_t ViewerEmpire = 0;

// The game data as this visit last read or wrote it (set by EnterGame,
// RefreshGameData and StoreGameData).
static GameData storedData;
// Set by the Q command; cleared on entering a game.
static bool gameQuit = false;
// Set by OutputAllowed when the caller presses space; cleared by ResetOutputStop.
static bool outputStop = false;

static const uint8_t kEmpireAttributes[20] = {14,  11,  10,  12,  13,  9,   3,   2,   4,   5,
                                              142, 139, 138, 140, 141, 137, 131, 130, 132, 133};

// True when both records encode to the same bytes.
static bool SameGameData(const GameData& a, const GameData& b) {
  uint8_t x[kGameDataSize], y[kGameDataSize];
  EncodeGameData(a, x);
  EncodeGameData(b, y);
  return std::memcmp(x, y, kGameDataSize) == 0;
}

bool RefreshGameData() {
  GameData fresh;
  LoadGameData(InGameNumber, fresh, kModeReadDenyNone);
  if (SameGameData(fresh, storedData)) return false;
  InGameData = fresh;
  storedData = fresh;
  return true;
}

void StoreGameData(Commit& c) {
  if (c.label.empty()) c.label = "Game " + std::to_string(InGameNumber);
  StageGameData(c, InGameNumber, InGameData);
  RunCommit(c);
  storedData = InGameData;
}

void StoreGameData() {
  Commit c;
  StoreGameData(c);
}

bool ColourInUse() { return Kit.session.LocalMode ? Kit.output.LocalColour : Kit.output.RemoteColour; }

void ToggleColourInUse() {
  if (Kit.session.LocalMode) {
    Kit.output.LocalColour = !Kit.output.LocalColour;
  } else {
    Kit.output.RemoteColour = !Kit.output.RemoteColour;
  }
}

void EmpireColour(int e) {
  if (ColourInUse()) {
    if (e >= 0 && e < 20) SetColour(kEmpireAttributes[e]);
  } else {
    SetColour(InGameMember && e == ViewerEmpire ? 15 : 7);
  }
}

void MenuItem(const std::string& text, uint8_t colour, uint8_t mono, bool available) {
  SetColourPair(colour, mono);
  WriteText(text.substr(0, 1), false);
  if (text.size() < 2) return;
  if (available) SetColour(15);
  WriteText(text.substr(1, 1), false);
  SetColourPair(colour, mono);
  if (text.size() > 2) WriteText(text.substr(2), false);
}

bool OutputAllowed() {
  if (outputStop) return false;
  bool any = false;
  char last = 0;
  while (KeyWaiting()) {
    last = GetKey();
    any = true;
  }
  if (any && last == ' ') outputStop = true;
  return !outputStop;
}

void ResetOutputStop() {
  outputStop = false;
  FlushInput();
}

bool OutputStopped() { return outputStop; }

void WaitForKey() {
  FlushInput();
  GetKey();
}

bool ConvertAnswer(const std::string& answer, int32_t& value) {
  size_t i = 0;
  while (i < answer.size() && answer[i] == ' ') ++i;
  bool negative = false;
  if (i < answer.size() && (answer[i] == '+' || answer[i] == '-')) {
    negative = answer[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < answer.size() && answer[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= answer.size()) return false;
  // The magnitude may reach 2^31 for the most negative value.
  const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : INT32_MAX;
  int64_t magnitude = 0;
  for (; i < answer.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(answer[i]);
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      digit = std::toupper(c) - 'A' + 10;
    } else {
      return false;
    }
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// Writes one planet's owner, production and ship figure after its number.
static void WritePlanetEntry(int p) {
  const PlanetRecord& planet = InGameData.Planets[p];
  WriteText(IntToStr(planet.Owner, 5), false);
  if (planet.Owner != 0) {
    const int32_t ships = planet.Owner == ViewerEmpire ? planet.Ships : planet.ReportedShips;
    WriteText(IntToStr(planet.Production, 5) + IntToStr(ships, 6), false);
  }
}

// "Zero" for 0, else the bare number.
static std::string CountOrZero(int32_t n) { return n == 0 ? "Zero" : IntToStr(n, 0); }

void ShowStatusScreen() {
  const EmpireRecord& empire = InGameData.Empires[ViewerEmpire];
  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  GotoXY(1, 1);
  ClearScreen();
  SetColourPair(6, 7);
  WriteText("This is turn ", false);
  SetColourPair(14, 15);
  WriteText(IntToStr(InGameData.Turn, 0), false);
  SetColourPair(6, 7);
  WriteText(".  ", !InGameMember);
  if (InGameMember) {
    WriteText("You have ", false);
    SetColourPair(11, 15);
    WriteText(CountOrZero(empire.ShipsInSpace), false);
    SetColourPair(6, 7);
    WriteText(empire.ShipsInSpace == 1 ? " ship in " : " ships in ", false);
    SetColourPair(11, 15);
    WriteText(CountOrZero(empire.FleetsInSpace), false);
    SetColourPair(6, 7);
    WriteText(empire.FleetsInSpace == 1 ? " fleet" : " fleets", false);
    WriteText(" in deep space.", true);
  }

  if (OutputAllowed()) {
    SetColourPair(14, 15);
    WriteText("Planet Cont Prod Ships", false);
  }
  if (OutputAllowed()) {
    SetColourPair(6, 7);
    WriteText("    Planet Cont Prod Ships", false);
  }
  if (OutputAllowed()) {
    SetColourPair(14, 15);
    WriteText("    Planet Cont Prod Ships", true);
  }
  for (int p = 1; p <= 15; ++p) {
    if (!OutputAllowed()) continue;
    SetColourPair(6, 7);
    WriteText(IntToStr(p, 6), false);
    EmpireColour(InGameData.Planets[p].Owner);
    WritePlanetEntry(p);
    WriteText("", true);
  }
  for (int p = 16; p <= 30; ++p) {
    if (!OutputAllowed()) continue;
    GotoXY(27, p - 13);
    SetColourPair(14, 15);
    WriteText(IntToStr(p, 6), false);
    if (InGameData.Planets[p].Owner == 0 && ViewerEmpire != 0) {
      SetColourPair(6, 7);
    } else {
      EmpireColour(InGameData.Planets[p].Owner);
    }
    WritePlanetEntry(p);
  }
  for (int p = 31; p <= 45; ++p) {
    if (!OutputAllowed()) continue;
    GotoXY(53, p - 28);
    SetColourPair(6, 7);
    WriteText(IntToStr(p, 6), false);
    EmpireColour(InGameData.Planets[p].Owner);
    WritePlanetEntry(p);
  }
  ResetOutputStop();

  SetWindow(1, 1, 80, Kit.session.ScreenLines);
  GotoXY(1, 18);
  SetColour(7);
  const bool canSend = empire.Active && empire.PlanetCount > 0 && !empire.SurrenderPending;
  MenuItem("[S]end Fleet ", 6, 7, canSend);
  MenuItem("[M]ap ", 6, 7, true);
  MenuItem("[P]layers ", 6, 7, true);
  MenuItem("[W]orld Data ", 6, 7, true);
  MenuItem("[T]ime ", 6, 7, Kit.session.TimeLimited);
  MenuItem("[I]nstructions ", 6, 7, true);
  MenuItem("[L]og ", 6, 7, InGameData.Turn > 1);
  MenuItem("[Q]uit", 6, 7, true);
}

void ShowPrompt() {
  SetWindow(1, 19, 80, 25);
  ClearScreen();
  SetColour(7);
  if (Kit.session.TimeLimited) {
    const int16_t minutes = MinutesLeft();
    if (minutes <= 0) {
      WriteText("Your time limit has expired.  Game is being exited.", true);
      Kit.session.SessionOver = true;
      return;
    }
    if (minutes <= 4) {
      ShowStatusLine();
      WriteText("\a", false);
      WriteText("You have less than " + IntToStr(minutes, 0) + " minutes left.", true);
      WriteText("", true);
    }
  }
  EmpireColour(ViewerEmpire);
  WriteText("Fleet Admiral " + InGameData.Empires[ViewerEmpire].Name, false);
  SetColourPair(6, 7);
  WriteText(" [", false);
  SetColourPair(14, 15);
  WriteText(IntToStr(ViewerEmpire, 0), false);
  SetColourPair(6, 7);
  WriteText("] enter your move > ", false);
}

// Q: asks before leaving the game.
static void QuitCommand() {
  WriteText("Do you really want to quit? [Y/N] ", false);
  char key;
  do {
    key = static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey())));
  } while (key != 'Y' && key != 'N');
  if (key == 'Y') {
    gameQuit = true;
    WriteText("Yes", true);
  } else {
    WriteText("No", false);
  }
}

// T: the caller's time, in the command area.
static void TimeCommand() {
  ClearScreen();
  GotoXY(1, 1);
  if (Kit.session.TimeLimited) {
    WriteText("You have less than " + IntToStr(MinutesLeft(), 0) + " minutes remaining.", false);
  } else {
    WriteText("This function is not operational.", false);
  }
  GotoXY(1, 5);
  WriteText("Press almost any key to continue. ", false);
  WaitForKey();
}

void DoCommand() {
  static const std::string kCommands = "CDGILMPQSTWX";
  char key;
  char command;
  for (;;) {
    if (TickCount() - Kit.session.StatusTick >= 182) ShowStatusLine();
    key = GetKey();
    command = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    if (command != 0 && kCommands.find(command) != std::string::npos) break;
    WriteText("\a", false);
  }
  SetColour(15);
  WriteText(CharToStr(key), true);
  SetColour(7);
  switch (command) {
    case 'C':
      ToggleColourInUse();
      break;
    case 'D':
      DistanceCalculator();
      break;
    case 'G':
      PrinterMap();
      break;
    case 'I':
      ShowInstructions(kGameInstructions);
      ShowStatusScreen();
      break;
    case 'L':
      ViewTurnLog();
      break;
    case 'M':
      ShowMap();
      ShowStatusScreen();
      break;
    case 'P':
      ShowPlayers();
      ShowStatusScreen();
      break;
    case 'Q':
      QuitCommand();
      break;
    case 'S':
      if (InGameMember) SendFleetCommand();
      break;
    case 'T':
      TimeCommand();
      break;
    case 'W':
      ShowStatusScreen();
      break;
    case 'X':
      if (InGameMember && InGameData.Turn > 15) SurrenderCommand();
      break;
  }
}

// True when the caller's record in the player list names game n.
static bool RecordNamesGame(int game) {
  if (CurrentPlayer.RecordNumber == 0) return false;
  SharedFile list;
  AssignFile(list, PlayerListName());
  if (OpenShared(list, kPlayerRecordSize, kModeReadDenyNone, 0) != 0) return false;
  bool names = false;
  if (FileSizeInRecords(list) >= CurrentPlayer.RecordNumber) {
    PlayerRecord onDisk;
    ReadPlayer(list, CurrentPlayer.RecordNumber, onDisk);
    names = onDisk.Game == game;
  }
  CloseFile(list);
  return names;
}

void EnterGame(int game, bool member) {
  InGameNumber = game;
  LoadGameData(game, InGameData, kModeReadDenyNone);
  storedData = InGameData;
  // A member's empire number indexes the empire table; a record whose number
  // lies outside it cannot act for any empire and visits as an observer.
  if (member && (CurrentPlayer.PlayerNumber < 1 || CurrentPlayer.PlayerNumber > 10)) member = false;
  uint8_t empireNumber = member ? CurrentPlayer.PlayerNumber : 0;
  // The daily event ends a game in the turn that decides it, so the winner
  // and the empires destroyed in that turn only ever enter it once it is
  // finished, when their record no longer counts as naming it. Such a caller
  // (in no other game) whose record on disk still names the game has not
  // been told yet: the empire is found by its record number and the notice
  // that is due is given.
  if (!member && (CurrentPlayer.Game == 0 || CurrentPlayer.Game == game) && RecordNamesGame(game)) {
    const int count = std::min<int>(InGameData.PlayerCount, 10);
    for (int e = 1; e <= count; ++e) {
      const EmpireRecord& candidate = InGameData.Empires[e];
      if (candidate.PlayerRecordNumber == CurrentPlayer.RecordNumber && candidate.Active &&
          candidate.Finished) {
        member = true;
        empireNumber = static_cast<uint8_t>(e);
      }
    }
  }
  InGameMember = member;
  ViewerEmpire = empireNumber;
  outputStop = false;

  const EmpireRecord& empire = InGameData.Empires[ViewerEmpire];
  if (InGameMember && empire.Active && empire.Finished) {
    if (empire.Winner) {
      VictoryNotice();
    } else {
      EliminationNotice();
    }
  }
  ShowStatusScreen();
  gameQuit = false;
  do {
    ShowPrompt();
    if (!Kit.session.SessionOver) DoCommand();
  } while (!gameQuit && !Kit.session.SessionOver);

  if (InGameMember) LeaveGame();
}

void LeaveGame() {
  // The turn the caller saw, kept when the file changed meanwhile.
  const uint16_t seen = InGameData.Turn;
  GalaxyGuard guard;
  RefreshGameData();
  InGameData.Empires[ViewerEmpire].LastPlayedTurn = seen;
  StoreGameData();
}

void PlayGame(int game) {
  const bool member = CurrentPlayer.Game == game && DoorSlots[game - 1].InProgress;
  EnterGame(game, member);
}
