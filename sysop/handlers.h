// The routines of axsysop's commands (the table is sysop/commands.cc):
// each takes the command's arguments and returns its exit code.
#ifndef AX_SYSOP_HANDLERS_H_
#define AX_SYSOP_HANDLERS_H_

#include <string>
#include <vector>

// Reading (sysop/readings.cc).
int StatusCommand(const std::vector<std::string>& args);
int PlayersCommand(const std::vector<std::string>& args);
int GameCommand(const std::vector<std::string>& args);

// Changing (sysop/changes.cc).
int RemoveCommand(const std::vector<std::string>& args);
int EndCommand(const std::vector<std::string>& args);

// The robot admirals (sysop/robot_changes.cc).
int RobotAddCommand(const std::vector<std::string>& args);
int RobotRemoveCommand(const std::vector<std::string>& args);
int RobotFillCommand(const std::vector<std::string>& args);

// The installation (sysop/installation.cc).
int CheckCommand(const std::vector<std::string>& args);
int InitCommand(const std::vector<std::string>& args);

// Prints text on the standard output, or a JSON value with --json.
void Print(const std::string& text);
void PrintJson(const std::string& json);

// Says why on the standard error ("axsysop: " first) and returns code.
int Refuse(int code, const std::string& why);

// A game number from its argument: 1 to 8, else 0.
int GameNumberOf(const std::string& arg);

#endif  // AX_SYSOP_HANDLERS_H_
