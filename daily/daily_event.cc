#include "daily/daily_event.h"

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

void RunDailyEvent(int argc, char** argv) {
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
  TakeDataGuard();
  RecoverFleetFiles();
  OpenDailyLog();
  DailyLog("Astrarch Daily Event started.  " + Stamp(ReadClock()));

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
      if (slot.Open && (slot.Ready || slot.Full)) {
        StartGame(n);
      } else if (slot.Open) {
        CheckPlayers(n);
      } else if (slot.Completed) {
        CompleteGame(n);
      } else if (slot.InProgress) {
        ProcessTurn(n);
      }
    }
    SaveMasterFile(Slots, kModeWriteDenyAll, 0);
    // The night is committed; what went wrong with a bulletin is logged.
    const ClockReading now = ReadClock();
    WriteBulletins(BulletinDirectory, std::to_string(now.month) + "/" + std::to_string(now.day) + "/" +
                                          std::to_string(now.year));
  } else {
    DailyLog("- AXGames.Dat not found.");
    DailyLog("-  No games in progress, or file is in wrong directory.");
  }

  DailyLog("Astrarch Daily Event completed.  " + Stamp(ReadClock()));
  DailyLog("");
  CloseDailyLog();
  ReleaseDataGuard();

  if (ConsoleEcho) {
    WriteText("Processing Completed.  Read AXDAILY.LOG for more complete detail.", true);
    WriteText("", true);
    WriteText("", true);
    SetWindow(1, 1, 80, 25);
    GotoXY(1, 23);
  }
}
