// The daily event's main program: the command line, the console display,
// the daily log AXDAILY.LOG and the walk over the 8 game slots, which hands
// each slot to the routine that handles its state.
#ifndef AX_DAILY_DAILY_EVENT_H_
#define AX_DAILY_DAILY_EVENT_H_

#include <string>

#include "records/game_records.h"

// True unless the first parameter begins with E; set by RunDailyEvent.
// When false nothing at all is written on the screen.
extern bool ConsoleEcho;

// The directory the BBS bulletins go to: the second parameter, "" (the
// data directory) without one; set by ParseDailyParameters.
extern std::string BulletinDirectory;

// The in-memory table of the 8 game slots, slot 1 first; loaded by
// RunDailyEvent, changed and saved by the routines of each slot.
extern GameSlot Slots[8];

// The daily event's one in-memory game record; filled by StartGame,
// ProcessTurn and CompleteGame for the game they work on.
extern GameData Game;

// The digit character that names game n's files ("1" to "8").
std::string GameDigit(int game);

// Opens "AXDaily.Log" in the current directory (appends, or creates it).
void OpenDailyLog();

// Closes the daily log.
void CloseDailyLog();

// Writes one line to the daily log and, with ConsoleEcho, on the screen.
void DailyLog(const std::string& line);

// Writes a text on the screen when ConsoleEcho is set (nothing otherwise).
void ShowText(const std::string& text, bool newline = true);

// The log's time stamp of a date and time: "12/3/1993 2:5:9."
std::string LogTimeStamp(int year, int month, int day, int hour, int minute, int second);

// Sets ConsoleEcho from the parameters (false when the first parameter's
// first character is e or E) and BulletinDirectory from the second.
void ParseDailyParameters(int argc, char** argv);

// One run of the daily event in the current directory, from the start line
// of the log to its end line.
void RunDailyEvent(int argc, char** argv);

#endif  // AX_DAILY_DAILY_EVENT_H_
