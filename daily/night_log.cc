/*
 * Sends the night's lines to two independent places, the log file and the screen. The Open flag
 * guards the file, so a line logged before opening or after closing still reaches the screen when
 * echo is on, and a second close does nothing.
 */
#include "daily/night_log.h"

#include "daily/night_state.h"
#include "kit/output.h"
#include "kit/runtime.h"

namespace {
const char kDailyLogName[] = "AXDaily.Log";
}  // namespace

void OpenDailyLog() {
  TextFile& log = Night.DailyLog.File;
  AssignText(log, kDailyLogName);
  // An existing log is opened with 2, to append; a missing one with 1.
  uint16_t result = OpenTextShared(log, kModeWriteDenyWrite, FileExists(kDailyLogName) ? 2 : 1);
  if (result != 0) RunTimeError(result);
  Night.DailyLog.Open = true;
}

void CloseDailyLog() {
  if (!Night.DailyLog.Open) return;
  CloseText(Night.DailyLog.File);
  Night.DailyLog.Open = false;
}

void DailyLog(const std::string& line) {
  if (Night.DailyLog.Open) WriteTextLine(Night.DailyLog.File, line);
  ShowText(line);
}

void ShowText(const std::string& text, bool newline) {
  if (Night.ConsoleEcho) WriteText(text, newline);
}

std::string LogTimeStamp(int year, int month, int day, int hour, int minute, int second) {
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year) + " " +
         std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second) + ".";
}
