#include "daily/daily_event.h"

#include <stdlib.h>
#include <time.h>

#include <cctype>
#include <vector>

#include "daily/bulletins.h"
#include "daily/fleets.h"
#include "daily/galaxy_creation.h"
#include "daily/game_completion.h"
#include "daily/night_files.h"
#include "daily/robot_night.h"
#include "daily/turn_processing.h"
#include "daily/turn_section.h"
#include "daily/web_pages.h"
#include "kit/output.h"
#include "kit/privileges.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/data_guard.h"
#include "records/league_file.h"
#include "records/records_state.h"

namespace {

struct ClockReading {
  int year, month, day, hour, minute, second;
};

ClockReading ReadClock() {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::string Stamp(const ClockReading& c) {
  return LogTimeStamp(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

// The night's date for the Hall of Fame: m/d/yyyy.
std::string NightDate(const ClockReading& c) {
  return std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + std::to_string(c.year);
}

void ShowOpeningScreen() {
  if (!Night.ConsoleEcho) return;
  ClearScreen();
  WriteText("Astrarch Daily Event for AXBBS 1.03.", true);
  WriteText("Runs one turn of every Astrarch game in this directory.", true);
  WriteText("Written for the Astrarch door's system operators.", true);
  SetWindow(1, 5, 80, 25);
  GotoXY(1, 1);
}

void ShowClosingScreen() {
  if (!Night.ConsoleEcho) return;
  WriteText("Processing Completed.  Read AXDAILY.LOG for more complete detail.", true);
  WriteText("", true);
  WriteText("", true);
  SetWindow(1, 1, 80, 25);
  GotoXY(1, 23);
}

// The whole run holds the data directory's guard: a door waits for the
// run to end before its next change, and the run waits out a door's
// change in progress. The exit chain lets go of it on every way out.
// A change a stopped program left unfinished is resolved first. A guard
// another program keeps beyond the bound ends the run, logged, having
// touched no game.
void BeginRun() {
  const bool guarded = TakeDataGuard(nullptr, kProgramGuardWaitSeconds);
  std::string unfinished;
  JournalOutcome outcome = JournalOutcome::kNone;
  if (guarded) {
    outcome = ResolveJournal(unfinished);
    RecoverFleetFiles();
  }
  OpenDailyLog();
  DailyLog("Astrarch Daily Event started.  " + Stamp(ReadClock()));
  if (const std::string owner = DataDirectoryOwnerLine(); !owner.empty()) DailyLog(owner);
  if (!guarded) {
    DailyLog("- AXGUARD.LCK: another program has held the data directory's guard for " +
             GuardWaitText(kProgramGuardWaitSeconds) + ".");
    DailyLog("-  No game was processed; run the daily event again later.");
    DailyLog("");
    CloseDailyLog();
    RunTimeError(kIoLockViolation);
  }
  if (outcome != JournalOutcome::kNone) DailyLog(JournalOutcomeText(outcome, unfinished));
}

void EndRun() {
  DailyLog("Astrarch Daily Event completed.  " + Stamp(ReadClock()));
  DailyLog("");
  CloseDailyLog();
  ReleaseDataGuard();
}

// Hands game n to the routine of its slot's state.
void HandleSlot(int n) {
  const GameSlot& slot = Night.Slots[n - 1];
  if (slot.Open && (slot.Ready || slot.Full)) {
    StartGame(n);
  } else if (slot.Open) {
    CheckPlayers(n);
  } else if (slot.Completed) {
    CompleteGame(n);
  } else if (slot.InProgress) {
    ProcessTurn(n);
  } else {
    // A free slot's fill counts from 0 again (nothing without a fill).
    FillWithRobots(n);
    if (!Night.GameChange.changes.empty()) CommitGameChange();
  }
}

// Game n's night as one change. False, with the run-time error of the file
// that failed in code, when the game is left as it was: the others still
// get their night, and the run's exit code tells the sysop's scheduler.
// What the section it committed tells is kept for the bulletins.
bool RunGameNight(int n, int& code) {
  GameSlot& slot = Night.Slots[n - 1];
  Night.Tonight[n - 1] = SectionEvents{};
  // A member board's copy of a league game changes only by the hub's state.
  if (Records.League.IsMember() && Records.League.IsLeagueSlot(n)) {
    if (slot.Open || slot.Completed || slot.InProgress) {
      DailyLog(GameDigit(n) + " League game: its night is run by the hub " + Records.League.Hub + ".");
      DailyLog("");
    }
    return true;
  }
  if (slot.Open || slot.Completed || slot.InProgress)
    ShowText("Processing information for game " + std::to_string(n));
  const GameSlot before = slot;
  Night.GameChange = Commit{};
  Night.GameChange.label = GameChangeLabel(n);
  try {
    HandleSlot(n);
    Night.Tonight[n - 1] = TakeSectionEvents();
    return true;
  } catch (const GameFileFailure& failure) {
    slot = before;
    Night.GameChange = Commit{};
    DiscardTurnLog();
    DiscardFleetFile();
    const std::string d = GameDigit(n);
    DailyLog(d + " " + ResolveFileName(failure.file) + ": Runtime error " + std::to_string(failure.code) +
             ".  Game " + d + " left as it was.");
    DailyLog("");
    code = failure.code;
    return false;
  }
}

// The master file as the run leaves it (rewritten only when it differs).
void CommitMasterFile() {
  Night.GameChange = Commit{};
  Night.GameChange.label = "Master file";
  StageMasterFile(Night.GameChange, Night.Slots);
  std::string now;
  if (ReadWholeFile(MasterFileName(), now) != 0 || now != Night.GameChange.changes.front().bytes)
    RunCommit(Night.GameChange);
  Night.GameChange = Commit{};
}

// Every game's night, the master file and the bulletins. Returns the
// run-time error of the first game whose files failed, or 0.
int RunGames() {
  int failed = 0;
  std::vector<int> leftAsTheyWere;  // games whose night failed and was not committed
  Randomize();
  LoadMasterFile(Night.Slots, kModeReadDenyNone);
  ShowText("");
  ShowText("Astrarch Daily Event.");
  ShowText("");
  for (int n = 1; n <= kGameSlots; ++n) {
    if (int code = 0; !RunGameNight(n, code)) {
      if (failed == 0) failed = code;
      leftAsTheyWere.push_back(n);
    }
  }
  CommitMasterFile();
  // The night is committed; what went wrong with a bulletin is logged.
  WriteBulletins(Night.BulletinDirectory, NightDate(ReadClock()), leftAsTheyWere, Night.Tonight,
                 Night.PageDirectory);
  return failed;
}

}  // namespace

void ParseDailyParameters(int argc, char** argv) {
  Night.ConsoleEcho = !(argc > 1 && argv[1][0] != '\0' &&
                        std::toupper(static_cast<unsigned char>(argv[1][0])) == 'E');
  Night.BulletinDirectory = argc > 2 ? argv[2] : "";
  const char* pages = getenv(kPageDirectoryVariable);
  Night.PageDirectory = pages != nullptr && *pages != '\0' ? pages : Night.BulletinDirectory;
}

int RunDailyEvent(int argc, char** argv) {
  ParseDailyParameters(argc, argv);
  ShowOpeningScreen();
  BeginRun();
  int failed = 0;
  std::string leagueError;
  if (!ReadLeagueFile(Records.League, leagueError)) {
    DailyLog("- " + leagueError);
    DailyLog("-  No game is processed until the league file is put right.");
    failed = kIoInvalidData;
  } else if (IsRegularFile(MasterFileName())) {
    failed = RunGames();
  } else if (NameTaken(MasterFileName())) {
    DailyLog("- AXGames.Dat is a directory or other non-file, not the games master file.");
    DailyLog("-  No game can be processed until it is replaced by the file.");
    failed = kIoAccessDenied;
  } else {
    DailyLog("- AXGames.Dat not found.");
    DailyLog("-  No games in progress, or file is in wrong directory.");
  }
  EndRun();
  ShowClosingScreen();
  return failed;
}
