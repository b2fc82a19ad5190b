/*
 * Turns the command line into one call of a command's routine, and holds the printing and refusing
 * helpers those routines share. RunSysop first sorts the arguments into options, kept in the
 * global Sysop, and plain words; it then finds the row in kCommands, checks options and argument
 * count against it, enters the data directory and returns the routine's result as the exit code.
 * The usage text and the lookup are driven by the same table, so a new row shows up in both.
 */
#include "sysop/commands.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "kit/privileges.h"
#include "kit/program_info.h"
#include "kit/runtime.h"
#include "sysop/directory.h"
#include "sysop/handlers.h"
#include "sysop/sysop_state.h"

// Shared by the command routines: RunSysop fills it from the options before a routine runs, and
// Confirmed, for one, reads Yes from it.
SysopState Sysop;

namespace {
// The commands, one row each.
constexpr SysopCommand kCommands[] = {
    {"status", "", "the games, the player list, a pending change, the guard, the league's links, the last night",
     CommandKind::kReading, 0, 0, StatusCommand},
    {"players", "[pattern]", "the callers (their names holding pattern, in any letter case) and their games; apart, the robots in games",
     CommandKind::kReading, 0, 1, PlayersCommand},
    {"game", "<n>", "game n: its state, its admirals and standings as the door shows them", CommandKind::kReading, 1, 1,
     GameCommand},
    {"check", "", "the installation: files, owners and modes, pages, league keys, the last nights", CommandKind::kReading,
     0, 0, CheckCommand},
    {"remove", "<name>", "a caller gone from the BBS: out of an open game, or the empire abdicates",
     CommandKind::kChanging, 1, 1, RemoveCommand},
    {"end", "<n>", "a game nobody plays: ended as the night ends a conquered galaxy (an open game closed)",
     CommandKind::kChanging, 1, 1, EndCommand},
    {"robot add", "<game> [--level easy|fair|hard] [--name NAME]",
     "a robot admiral joins open game n as a caller would (fair unless --level; a star name unless --name)",
     CommandKind::kChanging, 1, 1, RobotAddCommand, "--level --name"},
    {"robot remove", "<game> <name>", "a robot out of game n: a leave from an open game, an abdication from one in progress",
     CommandKind::kChanging, 2, 2, RobotRemoveCommand},
    {"robot fill", "<game> <nights|off> [--level L]",
     "slot n fills with robots once its open game has waited that many nights with a caller (off: never)",
     CommandKind::kChanging, 2, 2, RobotFillCommand, "--level"},
    {"init", "<dir> --user <bbsuser>", "make a new data directory for the BBS's user", CommandKind::kMaking, 1, 1,
     InitCommand},
};
}  // namespace

std::span<const SysopCommand> SysopCommands() { return kCommands; }

// The match is exact, letter case included, and a command of two words is looked up with one space
// between them ("robot add"). The pointer leads into the static table, so it stays good for the
// whole run.
const SysopCommand* FindSysopCommand(const std::string& name) {
  for (const SysopCommand& c : kCommands)
    if (name == c.Name) return &c;
  return nullptr;
}

std::string SysopUsage() {
  std::string u =
      "Usage: axsysop [--dir <data directory>] [--json] [--yes] <command> [arguments]\n"
      "  --dir, -d   the data directory (default: the current directory)\n"
      "  --json      a reading command prints JSON\n"
      "  --yes, -y   a change is made without asking\n"
      "  --level     robot add, robot fill: the robots' level, easy, fair or hard\n"
      "  --name      robot add: the robot's name (its mark is added)\n"
      "Commands:\n";
  for (const SysopCommand& c : kCommands) {
    // The space is added only when the row has arguments, so "status" gets no trailing blank.
    std::string head = std::string(c.Name) + (c.Usage[0] ? " " : "") + c.Usage;
    char line[256];
    // Summaries line up as long as the head fits in 30 characters; a longer one, such as robot
    // add's, pushes its summary to the right. A row is cut at 255 characters, its newline
    // included.
    std::snprintf(line, sizeof line, "  %-30s %s\n", head.c_str(), c.Summary);
    u += line;
  }
  u += "Exit codes: 0 done; 1 nothing changed (refused, declined; check: a problem found);\n"
       "2 a wrong command line or input; 33 the guard held by another program; other: a file's run-time error.\n"
       "See axsysop(8).\n";
  return u;
}

// Adds no newline of its own. The flush puts the text out at once, so it stands before a later
// question or a message on stderr.
void Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void PrintJson(const std::string& json) { Print(json + "\n"); }

// Gives code back unchanged, so a caller can tell the reason and leave in one statement: return
// Refuse(...). Standard output is flushed first to keep the two streams in order on a terminal.
int Refuse(int code, const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "axsysop: %s\n", why.c_str());
  return code;
}

// Takes exactly one character: "8" gives 8, while "", "0", "9" and "08" give 0, which callers must
// test before they use n - 1 as a slot index.
int GameNumberOf(const std::string& arg) {
  if (arg.size() != 1 || arg[0] < '1' || arg[0] > '8') return 0;
  return arg[0] - '0';
}

int RunSysop(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  // Options may stand before, between or after the words of the command. One that needs a value
  // takes the next argument whatever it looks like, and when an option is repeated the last value
  // counts.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      Sysop.Json = true;
    } else if (a == "--yes" || a == "-y") {
      Sysop.Yes = true;
    } else if (a == "--dir" || a == "-d" || a == "--user" || a == "--pages") {
      if (i + 1 >= args.size()) return Refuse(kSysopBadInput, a + " needs a value.\n" + SysopUsage());
      (a == "--user" ? Sysop.User : a == "--pages" ? Sysop.Pages : Sysop.Directory) = args[++i];
    } else if (a == "--level" || a == "--name") {
      if (i + 1 >= args.size()) return Refuse(kSysopBadInput, a + " needs a value.\n" + SysopUsage());
      (a == "--level" ? Sysop.Level : Sysop.Name) = args[++i];
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return Refuse(kSysopBadInput, "unknown option " + Shown(a) + ".\n" + SysopUsage());
    } else {
      words.push_back(a);
    }
  }
  if (words.empty()) return Refuse(kSysopBadInput, "no command.\n" + SysopUsage());
  // A command of two words (robot add) or of one.
  size_t taken = 1;
  // Two words are tried first: "robot add 3" finds the row "robot add" and leaves "3" as its
  // argument. For "game 3" there is no such row, so the lookup falls back to "game", again leaving
  // "3".
  const SysopCommand* command = words.size() >= 2 ? FindSysopCommand(words[0] + " " + words[1]) : nullptr;
  if (command != nullptr) {
    taken = 2;
  } else {
    command = FindSysopCommand(words[0]);
  }
  if (command == nullptr) {
    // The first word of commands of two: their usage.
    std::string usage;
    // For "robot" alone, or with an unknown second word, this gathers the three robot rows; the
    // space after the word keeps a longer name with the same beginning from matching.
    for (const SysopCommand& c : kCommands)
      if (std::string(c.Name).starts_with(words[0] + " ")) usage += std::string("\n  axsysop ") + c.Name + " " + c.Usage;
    if (!usage.empty()) return Refuse(kSysopBadInput, "usage:" + usage);
    return Refuse(kSysopBadInput, "unknown command " + Shown(words[0]) + ".\n" + SysopUsage());
  }
  const std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(taken), words.end());
  // --level and --name belong to the commands whose row takes them.
  const std::string options = command->Options;
  // Level and Name are optionals, so an option given with an empty value still counts as given.
  // For example, robot fill lists --level alone, and --name with it is refused rather than
  // silently ignored.
  for (const auto& [given, option] : {std::pair{Sysop.Level.has_value(), "--level"}, std::pair{Sysop.Name.has_value(), "--name"}})
    if (given && options.find(option) == std::string::npos)
      return Refuse(kSysopBadInput, std::string(option) + " is not an option of " + command->Name + ".\nusage: axsysop " +
                                        command->Name + " " + command->Usage);
  // Counted without the command's own words and the options. A name with a space must therefore
  // arrive as one argument: robot remove with a game and two separate name words has three and is
  // refused.
  if (static_cast<int>(rest.size()) < command->MinArgs || static_cast<int>(rest.size()) > command->MaxArgs)
    return Refuse(kSysopBadInput, std::string("usage: axsysop ") + command->Name + " " + command->Usage);
  // Must come before the chdir below: the directory to be made may not exist yet, and a relative
  // path still means the directory the program was started in.
  if (command->Kind == CommandKind::kMaking) return command->Run(rest);

  // The data directory is the current directory, as the night's.
  if (chdir(Sysop.Directory.c_str()) != 0)
    return Refuse(kSysopBadInput, Shown(Sysop.Directory) + " is no directory that can be entered (" + std::strerror(errno) + ").");
  // Started as root: the data directory is its owner's ground.
  TakeOnDataDirectoryOwner("");
  // Tested after the chdir, since the file names are looked up from the current directory. The
  // check command is let through without these files.
  if (command->Run != CheckCommand && !IsDataDirectory())
    return Refuse(kSysopBadInput, Shown(Sysop.Directory) +
                                      " is not a data directory of Astrarch (no AXGAMES.DAT or AXPLAYER.LST): nothing was read.");
  return command->Run(rest);
}
