// axsysop's commands: one table, one row a command (its name, its usage,
// whether it only reads, changes the games or makes a directory, how many
// arguments it takes, its routine, the robots' options it takes). A new command is one row and its
// routine. Every change goes through the rule book (records/game_rules) and
// the night's own routines (daily/), under the data directory's guard, one
// commit each, logged in AXDAILY.LOG.
//
// Exit codes: 0 done; 1 nothing changed (the answer was no, the rule
// refused, there was nothing to do; check: a problem was found); 2 a wrong
// command line or input (no such caller, a slot not in use, no data
// directory); 33 the data directory's guard was held by another program for
// 2 minutes; any other: the run-time error of a file operation.
#ifndef AX_SYSOP_COMMANDS_H_
#define AX_SYSOP_COMMANDS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class CommandKind : uint8_t {
  kReading,   // reads the data directory; --json prints JSON
  kChanging,  // changes the games: asks first (unless --yes), under the guard, logged
  kMaking,    // makes a data directory (init): run before there is one
};

struct SysopCommand {
  const char* Name;
  const char* Usage;    // the arguments, as the usage shows them
  const char* Summary;  // one line
  CommandKind Kind;
  int MinArgs, MaxArgs;
  int (*Run)(const std::vector<std::string>& args);
  const char* Options = "";  // of --level and --name, those it takes ("--level --name")
};

// Exit codes.
enum : int { kSysopDone = 0, kSysopNothingChanged = 1, kSysopBadInput = 2, kSysopGuardHeld = 33 };

// The table.
std::span<const SysopCommand> SysopCommands();

// The command named (nullptr when none is).
const SysopCommand* FindSysopCommand(const std::string& name);

// The usage text: the options and every command's row.
std::string SysopUsage();

// Runs the program: the options and a command from the command line
// (argv[0] excluded); returns its exit code.
int RunSysop(const std::vector<std::string>& args);

#endif  // AX_SYSOP_COMMANDS_H_
