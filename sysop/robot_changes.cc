// robot add, robot remove, robot fill: the sysop's changes to the robot
// admirals, each one routine of the rule book (records/robots.h: AddRobot,
// RemoveRobot, StageFillSetting) taking the steps every change takes
// (sysop/change_steps.h). Each is first tried on a change that is never
// written, so that the plan told to the sysop names the robot and a
// refusal is said before anything is asked; then, under the guard, made
// afresh on the files as they are then, as one commit, logged.
//
// League games take no robot: the league file is read first, and a file
// the league's programs would refuse refuses the command too (a league
// slot must never take one by mistake).
#include <cctype>

#include "daily/galaxy_news.h"
#include "daily/night_log.h"
#include "daily/night_state.h"
#include "daily/turn_section.h"
#include "kit/drop_files.h"  // CleanName
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/commit.h"
#include "records/league_file.h"
#include "records/records_state.h"
#include "records/robots.h"
#include "sysop/change_steps.h"
#include "sysop/commands.h"
#include "sysop/directory.h"
#include "sysop/handlers.h"
#include "sysop/sysop_state.h"

namespace {

std::string Num(long v) { return std::to_string(v); }

// A refusal: the exit code and what the sysop is told.
struct Refused {
  int Code = kSysopDone;
  std::string Why;
};

// The league file read into the program's state (the rule book's robots
// ask it which slots are the league's); its refusal, or none.
Refused LoadLeague() {
  std::string error;
  if (ReadLeagueFile(Records.League, error)) return {};
  return {kIoInvalidData, "the league file is refused (" + Shown(error) +
                              "): no robot is changed until it is put right, as no game is played."};
}

// The level --level names, else `otherwise`; false (said why) for a word
// that names none.
bool LevelOf(RobotLevel otherwise, RobotLevel& level, Refused& refused) {
  level = otherwise;
  if (!Sysop.Level || ParseRobotLevel(*Sysop.Level, level)) return true;
  refused = {kSysopBadInput, "no robot level is called '" + Shown(*Sysop.Level) + "': easy, fair or hard."};
  return false;
}

// The name --name gives, cleaned as a caller's name is (control characters
// as spaces, blanks at either end dropped); refused when nothing is left,
// when it wears the mark already, or when it is too long to take the mark.
bool NameOf(std::string& base, Refused& refused) {
  base.clear();
  if (!Sysop.Name) return true;
  std::string name = CleanName(*Sysop.Name);
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) {
    refused = {kSysopBadInput, "--name gives no name."};
  } else if (WearsRobotMark(name)) {
    refused = {kSysopBadInput, "'" + Shown(name) + "' wears the robots' mark already: give the name without '" +
                                   std::string(kRobotMark.substr(1)) + "'; every robot's name takes it."};
  } else if (name.size() > kRobotBaseNameMax) {
    refused = {kSysopBadInput, "'" + Shown(name) + "' is " + Num(static_cast<long>(name.size())) +
                                   " characters long: a robot's name has at most " + Num(kRobotBaseNameMax) +
                                   " before its mark."};
  } else {
    base = name;
    return true;
  }
  return false;
}

// The robots' list, read to say why it cannot be when it cannot.
bool RobotListReadable(Refused& refused) {
  std::vector<RobotRecord> robots;
  if (const uint16_t r = ReadRobotList(Commit{}, robots); r != 0) {
    refused = {r, "the robots' list AXROBOTS.LST cannot be read (" +
                      std::string(r == kIoInvalidData ? "it holds no whole robots' records" : IoErrorText(r)) + ")."};
    return false;
  }
  return true;
}

bool SlotNotInUse(const GameSlot& slot) { return SlotFree(slot) && !slot.InProgress && !slot.Completed; }

// What a refusal of the robots' rules says, for game n in slot.
Refused RefusalOfRobots(Refusal refusal, int n, const GameSlot& slot, const std::string& name) {
  const std::string game = "game " + Num(n);
  switch (refusal) {
    case Refusal::kLeagueGame:
      return {kSysopBadInput, game + " is a league game: league games take no robots."};
    case Refusal::kBegun:
      return {kSysopNothingChanged, game + " has begun meanwhile; look at it again."};
    case Refusal::kNoRoom:
      if (SlotNotInUse(slot)) return {kSysopBadInput, "game slot " + Num(n) + " is not in use: a robot joins a game that collects players."};
      if (slot.Completed) return {kSysopNothingChanged, game + " is over."};
      if (slot.InProgress) return {kSysopNothingChanged, game + " is in progress: a robot joins only a game still collecting players."};
      return {kSysopNothingChanged, game + " is full: it has " + Num(CountPlayers(slot)) + " players."};
    case Refusal::kBadName:
      return {kSysopBadInput, "'" + Shown(name) + "' is no name a robot can take."};
    case Refusal::kNameInUse:
      return {kSysopBadInput, "a robot in a game is named " + Shown(RobotName(name)) + " already: give another --name."};
    case Refusal::kRosterFull:
      return {kSysopNothingChanged, "the robots' list has no free record: " + Num(kRobotRecordsMax) + " robots are in games."};
    case Refusal::kNoSuchRobot:
      return {kSysopBadInput, "no robot of " + game + " is named '" + Shown(name) + "' (axsysop game " + Num(n) + " lists them)."};
    case Refusal::kNotInProgress:
      return {kSysopNothingChanged, game + " is over: its robots go with its files, five nights after its end."};
    case Refusal::kGameUnreadable:
      return {kIoReadPastEnd, game + "'s data file cannot be read."};
    case Refusal::kRobotsUnreadable:
      return {kIoInvalidData, "the robots' list AXROBOTS.LST cannot be read."};
    default:
      return {kSysopNothingChanged, "the rules refuse the change."};
  }
}

// A refusal found under the guard: told and logged, the change ended.
int RefusedMeanwhile(const Refused& refused) {
  Tell("- " + refused.Why + "  Nothing was changed.");
  EndChange();
  return refused.Code;
}

int RefuseNow(const Refused& refused) { return Refuse(refused.Code, refused.Why + " Nothing was changed."); }

// The game number of the first argument, the league file read and the
// slots read: false, with the refusal, when any fails.
bool Prepare(const std::string& arg, int& n, GameSlot slots[kGameSlots], Refused& refused) {
  n = GameNumberOf(arg);
  if (n == 0) {
    refused = {kSysopBadInput, "a game is a number from 1 to 8, not '" + Shown(arg) + "'."};
    return false;
  }
  refused = LoadLeague();
  if (refused.Code != kSysopDone) return false;
  if (Records.League.IsLeagueSlot(n)) {
    refused = RefusalOfRobots(Refusal::kLeagueGame, n, GameSlot{}, "");
    return false;
  }
  if (!ReadSlots(slots)) {
    refused = {kIoAccessDenied, "the games master file AXGAMES.DAT cannot be read."};
    return false;
  }
  return true;
}

}  // namespace

int RobotAddCommand(const std::vector<std::string>& args) {
  int n = 0;
  GameSlot slots[kGameSlots];
  RobotLevel level = RobotLevel::kFair;
  std::string name;
  Refused refused;
  if (!Prepare(args[0], n, slots, refused) || !LevelOf(RobotLevel::kFair, level, refused) || !NameOf(name, refused) ||
      !RobotListReadable(refused))
    return RefuseNow(refused);
  // Tried first on a change never written: the name it takes, or why not.
  Commit trial;
  GameSlot tried[kGameSlots];
  for (int i = 0; i < kGameSlots; ++i) tried[i] = slots[i];
  RobotRecord added;
  if (const Refusal r = AddRobot(trial, tried, n, level, name, added); r != Refusal::kNone)
    return RefuseNow(RefusalOfRobots(r, n, slots[n - 1], name));
  const int count = CountPlayers(tried[n - 1]);
  const std::string plan = "Join " + Shown(added.Player.Name) + ", a robot admiral of the " + RobotLevelName(level) +
                           " level, to game " + Num(n) + ", collecting players: " + Num(count) +
                           " players with it (a game starts once 4 have joined).\n";
  if (!Confirmed(plan)) return Refuse(kSysopNothingChanged, "nothing was changed.");

  if (!BeginChange("robot add " + Num(n) + " --level " + RobotLevelName(level) + (name.empty() ? "" : " --name " + name)))
    return GuardHeld();
  if (!ReadSlots(slots)) return RefusedMeanwhile({kIoAccessDenied, "the games master file AXGAMES.DAT cannot be read."});
  Commit c;
  c.label = GameChangeLabel(n, "axsysop robot add");
  if (const Refusal r = AddRobot(c, slots, n, level, name, added); r != Refusal::kNone)
    return RefusedMeanwhile(RefusalOfRobots(r, n, slots[n - 1], name));
  if (const int fail = CommitOrTell(c)) return fail;
  Tell(GameDigit(n) + " Fleet Admiral " + Shown(added.Player.Name) + ", " + RobotLevelName(level) + ", joined game " +
       Num(n) + " (" + Num(CountPlayers(slots[n - 1])) + " players).");
  EndChange();
  return kSysopDone;
}

int RobotRemoveCommand(const std::vector<std::string>& args) {
  int n = 0;
  GameSlot slots[kGameSlots];
  Refused refused;
  const std::string& name = args[1];
  if (!Prepare(args[0], n, slots, refused)) return RefuseNow(refused);
  if (SlotNotInUse(slots[n - 1])) return RefuseNow({kSysopBadInput, "game slot " + Num(n) + " is not in use."});
  // Over: refused whether its robots' records still name it or not.
  if (slots[n - 1].Completed) return RefuseNow(RefusalOfRobots(Refusal::kNotInProgress, n, slots[n - 1], name));
  if (!RobotListReadable(refused)) return RefuseNow(refused);
  Commit trial;
  GameSlot tried[kGameSlots];
  for (int i = 0; i < kGameSlots; ++i) tried[i] = slots[i];
  RobotRecord removed;
  if (const Refusal r = RemoveRobot(trial, tried, n, name, removed); r != Refusal::kNone)
    return RefuseNow(RefusalOfRobots(r, n, slots[n - 1], name));
  const bool inProgress = slots[n - 1].InProgress;
  const std::string robot = Shown(removed.Player.Name);
  std::string plan = "Take " + robot + " out of game " + Num(n) + ", still collecting players.\n";
  if (inProgress) {
    GameData g;
    if (!ReadGame(n, g)) return RefuseNow(RefusalOfRobots(Refusal::kGameUnreadable, n, slots[n - 1], name));
    const int e = EmpireOfRecord(g, removed.Player.RecordNumber);
    plan = e != 0 ? "Hand " + robot + "'s empire in game " + Num(n) + " (turn " + Num(g.Turn) + ", " +
                        Num(g.Empires[e].PlanetCount) + " planets) to Fleet Admiral Null, as an abdication.\n"
                  : "Free " + robot + "'s record: its empire in game " + Num(n) + " is no longer in play.\n";
  }
  if (!Confirmed(plan)) return Refuse(kSysopNothingChanged, "nothing was changed.");

  if (!BeginChange("robot remove " + Num(n) + " " + name)) return GuardHeld();
  if (!ReadSlots(slots)) return RefusedMeanwhile({kIoAccessDenied, "the games master file AXGAMES.DAT cannot be read."});
  if (slots[n - 1].InProgress != inProgress || slots[n - 1].Completed)
    return RefusedMeanwhile({kSysopNothingChanged, "Game " + Num(n) + " has changed meanwhile; look at it again."});
  if (!inProgress) {
    Commit c;
    c.label = GameChangeLabel(n, "axsysop robot remove");
    if (const Refusal r = RemoveRobot(c, slots, n, name, removed); r != Refusal::kNone)
      return RefusedMeanwhile(RefusalOfRobots(r, n, slots[n - 1], name));
    if (const int fail = CommitOrTell(c)) return fail;
    Tell(GameDigit(n) + " " + Shown(removed.Player.Name) + " was taken out of game " + Num(n) + ".");
    EndChange();
    return kSysopDone;
  }
  GameData g;
  if (!ReadGame(n, g)) return RefusedMeanwhile(RefusalOfRobots(Refusal::kGameUnreadable, n, slots[n - 1], name));
  // The rule book's removal in the night's change of the game, then the
  // news of the abdication in its turn log, as the night tells one.
  HoldGameAsTheNightDoes(n, slots, g, "axsysop robot remove");
  if (const Refusal r = RemoveRobot(Night.GameChange, Night.Slots, n, name, removed); r != Refusal::kNone) {
    DiscardTurnLog();
    return RefusedMeanwhile(RefusalOfRobots(r, n, slots[n - 1], name));
  }
  const int e = EmpireOfRecord(g, removed.Player.RecordNumber);
  if (e != 0) TellAbdication(e);
  if (const int failed = CommitAsTheNightDoes()) return failed;
  Tell(GameDigit(n) + " " + Shown(removed.Player.Name) +
       (e != 0 ? " abdicated: empire " + Num(e) + "'s worlds went to Fleet Admiral Null."
               : std::string(" was freed: its empire was no longer in play.")));
  EndChange();
  return kSysopDone;
}

namespace {
// The nights of robot fill's argument: "off" (any case) 0, else 1 to 255.
bool NightsOf(const std::string& arg, uint8_t& days) {
  std::string lower = arg;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower == "off") {
    days = 0;
    return true;
  }
  if (arg.empty() || arg.size() > 3) return false;
  int v = 0;
  for (char ch : arg) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + (ch - '0');
  }
  if (v < 1 || v > 255) return false;
  days = static_cast<uint8_t>(v);
  return true;
}

std::string FillText(uint8_t days, RobotLevel level) {
  return days == 0 ? std::string("off")
                   : Num(days) + (days == 1 ? " night" : " nights") + " with a caller, then " + RobotLevelName(level) +
                         " robots";
}
}  // namespace

int RobotFillCommand(const std::vector<std::string>& args) {
  int n = 0;
  GameSlot slots[kGameSlots];
  Refused refused;
  if (!Prepare(args[0], n, slots, refused)) return RefuseNow(refused);
  uint8_t days = 0;
  if (!NightsOf(args[1], days))
    return RefuseNow({kSysopBadInput, "the nights are a number from 1 to 255, or off; not '" + Shown(args[1]) + "'."});
  FillSetting fills[kGameSlots];
  if (const uint16_t r = ReadFills(Commit{}, fills); r != 0)
    return RefuseNow({r, "the fill settings AXROBOTS.DAT cannot be read (" +
                             std::string(r == kIoInvalidData ? "they do not decode; removed, every slot's fill is off"
                                                             : IoErrorText(r)) +
                             ")."});
  const FillSetting& now = fills[n - 1];
  // Without --level the slot keeps its level (fair for a slot never set).
  RobotLevel level = now.Level;
  if (!LevelOf(now.Level, level, refused)) return RefuseNow(refused);
  if (days == now.Days && (days == 0 || level == now.Level))
    return Refuse(kSysopNothingChanged, "game slot " + Num(n) + " is set so already (fill: " + FillText(days, level) + "): nothing to do.");
  const std::string plan =
      days == 0 ? "Turn game slot " + Num(n) + "'s fill off: the night adds no robot to its games.\n"
                : "Fill game slot " + Num(n) + " with " + RobotLevelName(level) + " robots once its open game has waited " +
                      Num(days) + (days == 1 ? " night" : " nights") + " with a caller (" + Num(now.Waited) +
                      " waited so far).\n";
  if (!Confirmed(plan)) return Refuse(kSysopNothingChanged, "nothing was changed.");

  if (!BeginChange("robot fill " + Num(n) + " " + (days == 0 ? std::string("off") : Num(days)) + " --level " +
                   RobotLevelName(level)))
    return GuardHeld();
  Commit c;
  c.label = GameChangeLabel(n, "axsysop robot fill");
  if (const uint16_t r = StageFillSetting(c, n, days, level); r != 0)
    return RefusedMeanwhile({r, "the fill settings AXROBOTS.DAT cannot be read (" + IoErrorText(r) + ")."});
  if (const int fail = CommitOrTell(c)) return fail;
  Tell(GameDigit(n) + " Game slot " + Num(n) + "'s fill: " + FillText(days, level) + ".");
  EndChange();
  return kSysopDone;
}
