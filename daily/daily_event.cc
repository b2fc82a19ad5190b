#include "daily/daily_event.h"

#include <sys/stat.h>
#include <time.h>

#include <cctype>

#include "daily/bulletins.h"
#include "daily/fleets.h"
#include "daily/galaxy_creation.h"
#include "daily/game_completion.h"
#include "daily/turn_processing.h"
#include "kit/output.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/data_guard.h"

bool ConsoleEcho = true;
std::string BulletinDirectory;
GameSlot Slots[8];
GameData Game;
Commit GameChange;

namespace {
// The daily log, open from OpenDailyLog to CloseDailyLog.
TextFile g_dailyLog;
bool g_dailyLogOpen = false;

const char kDailyLogName[] = "AXDaily.Log";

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
}  // namespace

PlayerRecord NightPlayer(uint16_t r) {
  std::string list;
  uint16_t result = CommitRead(GameChange, PlayerListName(), list);
  if (result == 0 && (r < 1 || static_cast<size_t>(r) * kPlayerRecordSize > list.size())) result = kIoReadPastEnd;
  if (result != 0) throw GameFileFailure{PlayerListName(), result};
  PlayerRecord p;
  DecodePlayer(reinterpret_cast<const uint8_t*>(list.data()) + (r - 1u) * kPlayerRecordSize, p);
  return p;
}

void SetNightPlayer(uint16_t r, const PlayerRecord& p) { StagePlayer(GameChange, r, p); }

void LoadNightGameData(int game, GameData& g) {
  const std::string name = GameFileName(game, ".DAT");
  std::string bytes;
  uint16_t result = ReadWholeFile(name, bytes);
  if (result == 0 && bytes.size() < kGameDataSize) result = kIoReadPastEnd;
  if (result != 0) throw GameFileFailure{name, result};
  DecodeGameData(reinterpret_cast<const uint8_t*>(bytes.data()), g);
}

void CommitGameChange() {
  std::string file;
  if (uint16_t result = CommitWritable(GameChange, file)) throw GameFileFailure{file, result};
  RunCommit(GameChange);
  GameChange = Commit{};
}

std::string GameDigit(int game) { return std::string(1, static_cast<char>('0' + game)); }

void OpenDailyLog() {
  AssignText(g_dailyLog, kDailyLogName);
  uint16_t result = OpenTextShared(g_dailyLog, kModeWriteDenyWrite, FileExists(kDailyLogName) ? 2 : 1);
  if (result != 0) RunTimeError(result);
  g_dailyLogOpen = true;
}

void CloseDailyLog() {
  if (!g_dailyLogOpen) return;
  CloseText(g_dailyLog);
  g_dailyLogOpen = false;
}

void DailyLog(const std::string& line) {
  if (g_dailyLogOpen) WriteTextLine(g_dailyLog, line);
  ShowText(line);
}

void ShowText(const std::string& text, bool newline) {
  if (ConsoleEcho) WriteText(text, newline);
}

std::string LogTimeStamp(int year, int month, int day, int hour, int minute, int second) {
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year) + " " +
         std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second) + ".";
}

void ParseDailyParameters(int argc, char** argv) {
  ConsoleEcho = !(argc > 1 && argv[1][0] != '\0' &&
                  std::toupper(static_cast<unsigned char>(argv[1][0])) == 'E');
  BulletinDirectory = argc > 2 ? argv[2] : "";
}

int RunDailyEvent(int argc, char** argv) {
  ParseDailyParameters(argc, argv);
  if (ConsoleEcho) {
    ClearScreen();
    WriteText("Astrarch Daily Event for AXBBS 1.03.", true);
    WriteText("Runs one turn of every Astrarch game in this directory.", true);
    WriteText("Written for the Astrarch door's system operators.", true);
    SetWindow(1, 5, 80, 25);
    GotoXY(1, 1);
  }

  // The whole run holds the data directory's guard: a door waits for the
  // run to end before its next change, and the run waits out a door's
  // change in progress. The exit chain lets go of it on every way out.
  // A change a stopped program left unfinished is resolved first.
  std::string unfinished;
  JournalOutcome outcome = JournalOutcome::kNone;
  if (TakeDataGuard()) outcome = ResolveJournal(unfinished);
  BeginCommitRun();
  RecoverFleetFiles();
  OpenDailyLog();
  DailyLog("Astrarch Daily Event started.  " + Stamp(ReadClock()));
  if (outcome != JournalOutcome::kNone) DailyLog(JournalOutcomeText(outcome, unfinished));

  int failed = 0;
  std::vector<int> leftAsTheyWere;  // games whose night failed and was not committed
  struct stat master{};
  const bool masterTaken = stat(ResolveFileName(MasterFileName()).c_str(), &master) == 0;
  if (FileExists(MasterFileName())) {
    Randomize();
    LoadMasterFile(Slots, kModeReadDenyNone);
    ShowText("");
    ShowText("Astrarch Daily Event.");
    ShowText("");
    for (int n = 1; n <= 8; ++n) {
      GameSlot& slot = Slots[n - 1];
      if (slot.Open || slot.Completed || slot.InProgress)
        ShowText("Processing information for game " + std::to_string(n));
      const GameSlot before = slot;
      GameChange = Commit{};
      GameChange.label = "Game " + std::to_string(n);
      try {
        if (slot.Open && (slot.Ready || slot.Full)) {
          StartGame(n);
        } else if (slot.Open) {
          CheckPlayers(n);
        } else if (slot.Completed) {
          CompleteGame(n);
        } else if (slot.InProgress) {
          ProcessTurn(n);
        }
      } catch (const GameFileFailure& failure) {
        // The game is left as it was; the others still get their night,
        // and the run's exit code tells the sysop's scheduler.
        Slots[n - 1] = before;
        GameChange = Commit{};
        DiscardTurnLog();
        DiscardFleetFile();
        const std::string d = GameDigit(n);
        DailyLog(d + " " + ResolveFileName(failure.file) + ": Runtime error " + std::to_string(failure.code) +
                 ".  Game " + d + " left as it was.");
        DailyLog("");
        if (failed == 0) failed = failure.code;
        leftAsTheyWere.push_back(n);
      }
    }
    // The master file as the run leaves it (rewritten only when it differs).
    GameChange = Commit{};
    GameChange.label = "Master file";
    StageMasterFile(GameChange, Slots);
    std::string now;
    if (ReadWholeFile(MasterFileName(), now) != 0 || now != GameChange.changes.front().bytes) RunCommit(GameChange);
    GameChange = Commit{};
    // The night is committed; what went wrong with a bulletin is logged.
    const ClockReading clock = ReadClock();
    WriteBulletins(BulletinDirectory, std::to_string(clock.month) + "/" + std::to_string(clock.day) + "/" +
                                          std::to_string(clock.year),
                   leftAsTheyWere);
  } else if (masterTaken) {
    DailyLog("- AXGames.Dat is a directory or other non-file, not the games master file.");
    DailyLog("-  No game can be processed until it is replaced by the file.");
    failed = kIoAccessDenied;
  } else {
    DailyLog("- AXGames.Dat not found.");
    DailyLog("-  No games in progress, or file is in wrong directory.");
  }

  DailyLog("Astrarch Daily Event completed.  " + Stamp(ReadClock()));
  DailyLog("");
  CloseDailyLog();
  EndCommitRun();
  ReleaseDataGuard();

  if (ConsoleEcho) {
    WriteText("Processing Completed.  Read AXDAILY.LOG for more complete detail.", true);
    WriteText("", true);
    WriteText("", true);
    SetWindow(1, 1, 80, 25);
    GotoXY(1, 23);
  }
  return failed;
}
