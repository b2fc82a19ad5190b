// The night's console and its daily log AXDAILY.LOG.
#ifndef AX_DAILY_NIGHT_LOG_H_
#define AX_DAILY_NIGHT_LOG_H_

#include <string>

// Opens "AXDaily.Log" in the current directory (appends, or creates it).
void OpenDailyLog();

// Closes the daily log.
void CloseDailyLog();

// Writes one line to the daily log and, with Night.ConsoleEcho, on the screen.
void DailyLog(const std::string& line);

// Writes a text on the screen when Night.ConsoleEcho is set (nothing otherwise).
void ShowText(const std::string& text, bool newline = true);

// The log's time stamp of a date and time: "12/3/1993 2:5:9."
std::string LogTimeStamp(int year, int month, int day, int hour, int minute, int second);

#endif  // AX_DAILY_NIGHT_LOG_H_
