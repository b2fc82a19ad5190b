// The maintenance program's state in one place: what the command line set
// and what a command gathers to print. Reset is one assignment,
// Sysop = SysopState{}.
#ifndef AX_SYSOP_SYSOP_STATE_H_
#define AX_SYSOP_SYSOP_STATE_H_

#include <optional>
#include <string>
#include <vector>

struct SysopState {
  std::string Directory = ".";    // --dir: the data directory (the current one by default)
  bool Json = false;              // --json: a reading command prints JSON
  bool Yes = false;               // --yes: a change is made without asking
  std::string Pages;              // init --pages: where the default pages are ("" looked for)
  std::string User;               // init --user: the BBS's user who is to own the directory
  std::optional<std::string> Level;  // robot add, robot fill --level: the robots' level as given
  std::optional<std::string> Name;   // robot add --name: the robot's name as given
  std::string Program;            // argv[0], for finding the installed programs
};

extern SysopState Sysop;

#endif  // AX_SYSOP_SYSOP_STATE_H_
