// status, players, game: what the data directory holds, as text or JSON.
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "daily/bulletins.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/commit.h"
#include "records/game_rules.h"
#include "records/league_file.h"
#include "records/records_state.h"
#include "records/robot_records.h"
#include "sysop/commands.h"
#include "sysop/directory.h"
#include "sysop/handlers.h"
#include "sysop/sysop_state.h"
#ifdef AX_HAVE_LEAGUE
#include "league/transport.h"
#endif

namespace {

// Answers three read-only commands of the sysop: the state of the whole data directory, the list
// of callers and robots, and one game in detail. Each command reads the files it needs through
// helpers that return plain structs, then builds a Json value and a plain text side by side, and
// only at its end picks one of them by Sysop.Json. A file the answer cannot do without ends the
// command with a refusal, while trouble with the robots' files is carried along in an Error string
// and shown beside the rest. Game numbers run from 1, so slots and fill settings are indexed by n
// - 1.
std::string Num(long v) { return std::to_string(v); }

// What the last night said of game n: its outcome in words.
std::string LastNightOfGame(const DailyLogReading& log, int n) {
  // An empty answer means there is nothing to tell; StatusCommand turns it into null in its JSON.
  if (log.Runs.empty()) return "";
  const NightRun& run = log.Runs.back();
  // GameLines is indexed by the game number itself, not by n - 1 as the slots are.
  const std::vector<std::string>& lines = run.GameLines[n];
  // A line saying the game was passed over wins wherever it stands in the block, so it is looked
  // for before the last line is taken. Both phrases are longer than two characters, so substr(2),
  // which drops the line's leading two, cannot run past its end.
  for (const std::string& l : lines)
    if (l.find("left as it was") != std::string::npos || l.find("skipped") != std::string::npos) return Shown(l.substr(2));
  if (lines.empty()) return "";
  // The last line that says something (the game's block ends with its digit alone).
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->size() > 2) return Shown(it->substr(2));
  // Reached when the game has lines but none is longer than two characters: the night came to it
  // and wrote no more than the digit.
  return "processed";
}

// Shared shape for a run of the night. What the log does not tell becomes null, so that a run
// without an end is not shown with an empty time, nor an unknown exit code as a number.
Json RunJson(const NightRun& run) {
  Json j = Json::Object();
  j.Set("started", Json::String(Shown(run.Started)));
  j.Set("completed", run.Completed.empty() ? Json::Null() : Json::String(Shown(run.Completed)));
  j.Set("exit_code", run.ExitCode == kExitUnknown ? Json::Null() : Json::Number(run.ExitCode));
  j.Set("outcome", Json::String(RunOutcomeText(run)));
  Json problems = Json::Array();
  for (const std::string& p : run.Problems) problems.Add(Json::String(Shown(p)));
  j.Set("problems", std::move(problems));
  return j;
}

// What ReadLeague gathers. Present false means there is no league file at all; Present with an
// Error means there is one but it was refused, and then Numbers stays empty.
struct LeagueLinks {
  bool Present = false;
  std::string Error;  // the league file refused
  LeagueConfig Config;
  std::vector<std::pair<std::string, std::pair<long, long>>> Numbers;  // tag, last sent, last taken in (-1 unknown)
  long BadPackets = 0;
};

// Goes from the league file to the sequence file to the directory of refused packets. It stops
// early when the first is missing or refused, since the links to report are named there.
LeagueLinks ReadLeague() {
  LeagueLinks l;
  if (!IsRegularFile(LeagueFileName())) return l;
  l.Present = true;
  if (!ReadLeagueFile(l.Config, l.Error)) return l;
#ifdef AX_HAVE_LEAGUE
  std::vector<LinkSequence> seq;
  std::string bytes;
  // Both the read and the decoding must succeed; otherwise the links are still listed, with their
  // numbers unknown.
  const bool haveSeq = ReadWholeFile(SequenceFileName(), bytes) == 0 && DecodeSequenceFile(bytes, seq);
#endif
  // The configured links lead, not the sequence records: a link with no record yet is still listed
  // with -1 and -1, and a record whose tag is no longer configured is left out. Built without
  // AX_HAVE_LEAGUE, every link keeps -1.
  for (const LeagueLink& link : l.Config.Links) {
    long sent = -1, taken = -1;
#ifdef AX_HAVE_LEAGUE
    if (haveSeq)
      for (const LinkSequence& s : seq)
        if (s.Tag == link.Tag) {
          sent = s.LastSent;
          taken = s.LastAccepted;
        }
#endif
    l.Numbers.push_back({link.Tag, {sent, taken}});
  }
  std::vector<DirectoryEntry> bad;
  // A directory that cannot be listed leaves the count at 0. Entries other than plain files are
  // not counted.
  if (ListDirectory("AXLEAGUE.BAD", bad) == 0)
    l.BadPackets = static_cast<long>(std::count_if(bad.begin(), bad.end(), [](const DirectoryEntry& e) {
      return e.kind == EntryKind::kFile;
    }));
  return l;
}

// The robot admirals' files as the readings show them: the robots' list
// and the fill settings, each with what was wrong reading it ("" when
// nothing was).
struct RobotFiles {
  // Kept in file order, because RobotOf finds a robot by its place in this list.
  std::vector<RobotRecord> Robots;
  FillSetting Fills[kGameSlots];
  // May hold the trouble of both files, joined by "; ".
  std::string Error;
};

// The two files are read independently, so that a bad robots' list does not hide the fill
// settings, or the other way round. The reads are given an empty Commit, as nothing is being
// changed here.
RobotFiles ReadRobotFiles() {
  RobotFiles f;
  // kIoInvalidData means the bytes were read but make no sense, which the general error text would
  // not say so plainly.
  auto why = [](uint16_t r) { return r == kIoInvalidData ? std::string("it does not decode") : IoErrorText(r); };
  if (const uint16_t r = ReadRobotList(Commit{}, f.Robots); r != 0)
    f.Error = "the robots' list AXROBOTS.LST cannot be read (" + why(r) + ")";
  if (const uint16_t r = ReadFills(Commit{}, f.Fills); r != 0)
    f.Error += (f.Error.empty() ? "" : "; ") + std::string("the fill settings AXROBOTS.DAT cannot be read (") + why(r) + ")";
  return f;
}

// The robot of number r in game n (a game of the board's own), or nullptr.
const RobotRecord* RobotOf(const RobotFiles& files, int n, uint16_t r) {
  // This test has to come before the subtraction below, which is unsigned and would wrap to a huge
  // place for a number under the first robot's.
  if (!IsRobotNumber(r)) return nullptr;
  // Robots' numbers follow the order of the list: kFirstRobotNumber is place 0, and
  // kFirstRobotNumber + 2 is place 2.
  const size_t place = r - size_t{kFirstRobotNumber};
  // The game is compared too, as a record may be free or belong to a robot of another game while
  // an older game still holds the number. Callers must take nullptr for "a robot's number without
  // its record". The pointer is into files.Robots and lasts no longer than that list.
  if (place >= files.Robots.size() || files.Robots[place].Player.Game != n) return nullptr;
  return &files.Robots[place];
}

// Game slot n's fill setting: null when off (or a league slot), else its
// nights, level and the nights waited so far.
Json FillJson(const FillSetting& fill, bool league) {
  // Days of 0 is how "off" is stored, so null stands for both cases and the reader of the JSON
  // tells them apart by the "league" field.
  if (league || fill.Days == 0) return Json::Null();
  Json j = Json::Object();
  j.Set("nights", Json::Number(fill.Days));
  j.Set("level", Json::String(RobotLevelName(fill.Level)));
  j.Set("waited", Json::Number(fill.Waited));
  return j;
}

// The short form for the status table: "-" for a league slot, "off" for 0 days, and for 3 days the
// number followed by the level's name.
std::string FillText(const FillSetting& fill, bool league) {
  if (league) return "-";
  return fill.Days == 0 ? "off" : Num(fill.Days) + " " + RobotLevelName(fill.Level);
}

// The number of robots' numbers among a game's players: its empires once
// started, else the slot's entries (none in a league slot).
int RobotCount(const GameSlot& slot, const GameData* g, bool league) {
  // League slots are answered first, so that a player number there is never taken for a robot's.
  if (league) return 0;
  int count = 0;
  if (g != nullptr) {
    // Each test adds 0 or 1. The count starts at empire 1 because entry 0 is no player's;
    // GameCommand reports its planets apart as null_planets.
    for (int e = 1; e <= EmpireCount(*g); ++e) count += IsRobotNumber(g->Empires[e].PlayerRecordNumber);
  } else {
    for (int i = 1; i <= kSlotPlayers; ++i) count += IsRobotNumber(slot.Players[i]);
  }
  return count;
}

}  // namespace

// Refuses only when the master file or the player list cannot be read. A game file, league file or
// robots' file that fails is shown as such, or as unknown, and the rest of the status still comes
// out.
int StatusCommand(const std::vector<std::string>&) {
  GameSlot slots[kGameSlots];
  if (!ReadSlots(slots)) return Refuse(kIoReadPastEnd, "the games master file AXGAMES.DAT cannot be read.");
  std::vector<PlayerRecord> players;
  if (!ReadPlayers(players)) return Refuse(kIoAccessDenied, "the player list AXPLAYER.LST cannot be read.");
  const bool journal = JournalHoldsChange();
  const GuardHolder guard = WhoHoldsTheGuard();
  const DailyLogReading log = ReadNightLog();
  const LeagueLinks league = ReadLeague();
  const RobotFiles robots = ReadRobotFiles();

  Json games = Json::Array();
  char cwd[4096];
  // The directory as the system names it, or the one the sysop gave when getcwd fails, for
  // instance because the path is longer than the buffer.
  const std::string here = getcwd(cwd, sizeof cwd) ? cwd : Sysop.Directory;
  std::string text = "Astrarch in " + Shown(here) + "\n\nGame  State        Turn  Players  Robots  Fill      Last night\n";
  for (int n = 1; n <= kGameSlots; ++n) {
    const GameSlot& slot = slots[n - 1];
    GameData g;
    // ReadGame is tried only for a game that has begun, and g may be used only where started is
    // true. If the data file cannot be read, started is false: the turn and empires left become
    // unknown, and players and robots are counted from the slot instead.
    const bool started = (slot.InProgress || slot.Completed) && ReadGame(n, g);
    const int count = started ? EmpireCount(g) : CountPlayers(slot);
    const bool leagueSlot = league.Config.IsLeagueSlot(n);
    const int robotCount = RobotCount(slot, started ? &g : nullptr, leagueSlot);
    const std::string last = LastNightOfGame(log, n);
    Json j = Json::Object();
    j.Set("game", Json::Number(n));
    j.Set("state", Json::String(SlotState(slot)));
    j.Set("league", Json::Bool(league.Config.IsLeagueSlot(n)));
    j.Set("turn", started ? Json::Number(g.Turn) : Json::Null());
    j.Set("players", Json::Number(count));
    j.Set("robots", Json::Number(robotCount));
    j.Set("fill", FillJson(robots.Fills[n - 1], leagueSlot));
    j.Set("empires_left", started ? Json::Number(g.EmpiresLeft) : Json::Null());
    j.Set("last_night", last.empty() ? Json::Null() : Json::String(last));
    // j is moved away here, so the table row below is made from the local values and not from it.
    games.Add(std::move(j));
    char row[200];
    // A star after the state marks a league slot. The temporary strings behind the c_str calls
    // live until the end of this statement, which is long enough for snprintf.
    snprintf(row, sizeof row, "%-5d %-12s %4s  %7d  %6d  %-8s  %s\n", n, (SlotState(slot) + (leagueSlot ? "*" : "")).c_str(),
             started ? Num(g.Turn).c_str() : "-", count, robotCount, FillText(robots.Fills[n - 1], leagueSlot).c_str(),
             last.c_str());
    text += row;
  }
  text += "\nPlayer list: " + Num(static_cast<long>(players.size())) + " caller(s).\n";
  if (!robots.Error.empty()) text += "Robot admirals: " + robots.Error + ".\n";
  text += journal ? "A change was left unfinished (AXCOMMIT.JNL): the next program to take the guard completes or discards it.\n"
                  : "No change is pending.\n";
  // A Pid of 0 means the holder is not known, and then the sentence stops at "held"; a known
  // process without a program name is called just "process".
  if (guard.Held)
    text += "The guard is held" +
            (guard.Pid != 0 ? " by " + (guard.Program.empty() ? std::string("process") : guard.Program) + " (process " +
                                  Num(guard.Pid) + ")"
                            : std::string()) +
            ".\n";
  else
    text += "No program holds the guard.\n";

  // Stays null when there is no league file, which tells a board outside any league from one whose
  // file was refused: that one gets an object with "error".
  Json leagueJson = Json::Null();
  if (league.Present) {
    leagueJson = Json::Object();
    if (!league.Error.empty()) {
      leagueJson.Set("error", Json::String(Shown(league.Error)));
      text += "League file refused: " + Shown(league.Error) + "\n";
    } else {
      leagueJson.Set("board", Json::String(league.Config.Board));
      leagueJson.Set("hub", Json::String(league.Config.Hub));
      Json links = Json::Array();
      text += "League board " + league.Config.Board + (league.Config.IsHub() ? " (the hub)" : ", hub " + league.Config.Hub) +
              ":\n";
      // Numbers below 0 are the unknown ones: null in the JSON, "?" in the text. A true 0 is
      // printed as 0.
      for (const auto& [tag, numbers] : league.Numbers) {
        Json link = Json::Object();
        link.Set("tag", Json::String(tag));
        link.Set("last_sent", numbers.first < 0 ? Json::Null() : Json::Number(numbers.first));
        link.Set("last_taken_in", numbers.second < 0 ? Json::Null() : Json::Number(numbers.second));
        links.Add(std::move(link));
        text += "  link " + tag + ": last packet sent " + (numbers.first < 0 ? "?" : Num(numbers.first)) +
                ", last taken in " + (numbers.second < 0 ? "?" : Num(numbers.second)) + "\n";
      }
      leagueJson.Set("links", std::move(links));
    }
    leagueJson.Set("bad_packets", Json::Number(league.BadPackets));
    text += "  refused packets waiting in AXLEAGUE.BAD/: " + Num(league.BadPackets) + "\n";
  }

  // Null until the log holds a run. Runs.back() is allowed only after the check for empty.
  Json lastRun = Json::Null();
  if (!log.Runs.empty()) {
    const NightRun& run = log.Runs.back();
    lastRun = RunJson(run);
    text += "Last night: started " + Shown(run.Started) + ", " + RunOutcomeText(run) + ".\n";
    for (const std::string& p : run.Problems) text += "  " + Shown(p) + "\n";
  } else {
    text += "The night has not run here yet (no run in AXDAILY.LOG).\n";
  }

  // Both forms are complete by now. The parts are moved into the object, so none of them can be
  // used after this block.
  if (Sysop.Json) {
    Json j = Json::Object();
    j.Set("directory", Json::String(here));
    j.Set("games", std::move(games));
    j.Set("player_records", Json::Number(static_cast<long>(players.size())));
    j.Set("robot_files_error", robots.Error.empty() ? Json::Null() : Json::String(robots.Error));
    j.Set("journal_pending", Json::Bool(journal));
    Json g = Json::Object();
    g.Set("held", Json::Bool(guard.Held));
    g.Set("pid", guard.Pid != 0 ? Json::Number(guard.Pid) : Json::Null());
    g.Set("program", guard.Program.empty() ? Json::Null() : Json::String(guard.Program));
    j.Set("guard", std::move(g));
    j.Set("league", std::move(leagueJson));
    j.Set("last_night", std::move(lastRun));
    PrintJson(JsonText(j));
  } else {
    Print(text);
  }
  return kSysopDone;
}

namespace {
// Takes its string by value, so the caller's stays as it was. The cast to unsigned char is needed
// because tolower is undefined for the negative values a plain char can have.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// Lists callers first and robots after them, each filtered by the same optional pattern, a part of
// the name in any case of letters.
int PlayersCommand(const std::vector<std::string>& args) {
  GameSlot slots[kGameSlots];
  std::vector<PlayerRecord> players;
  if (!ReadSlots(slots) || !ReadPlayers(players))
    return Refuse(kIoAccessDenied, "the master file or the player list cannot be read.");
  // Without an argument the pattern is empty, and the loops below take that as matching everyone.
  const std::string pattern = args.empty() ? "" : Lower(args[0]);
  Json list = Json::Array();
  std::string text;
  // Counted by index because the record number is the place in the list plus one: players[0] is
  // record 1. Filtering leaves gaps in the numbers shown but does not renumber.
  for (size_t i = 0; i < players.size(); ++i) {
    const PlayerRecord& p = players[i];
    if (!pattern.empty() && Lower(p.Name).find(pattern) == std::string::npos) continue;
    // The game is worked out against the slots as well as the record; 0 means the caller is in
    // none, and the entry number is then withheld too.
    const int game = LiveGame(p, slots);
    Json j = Json::Object();
    j.Set("record", Json::Number(static_cast<long>(i + 1)));
    j.Set("name", Json::String(p.Name));
    j.Set("game", game != 0 ? Json::Number(game) : Json::Null());
    j.Set("entry", game != 0 ? Json::Number(p.PlayerNumber) : Json::Null());
    list.Add(std::move(j));
    char row[120];
    snprintf(row, sizeof row, "%5zu  %-39s  %s\n", i + 1, Shown(p.Name).c_str(),
             game != 0 ? ("game " + Num(game) + ", entry " + Num(p.PlayerNumber)).c_str() : "-");
    text += row;
  }
  // The robots in games, apart: they are no callers, and no records of
  // the player list.
  const RobotFiles robots = ReadRobotFiles();
  Json robotList = Json::Array();
  std::string robotText;
  for (const RobotRecord& r : robots.Robots) {
    const int game = LiveGame(r.Player, slots);
    // Unlike callers, who are listed with "-" when in no game, a robot in no game is passed over.
    if (game == 0 || (!pattern.empty() && Lower(r.Player.Name).find(pattern) == std::string::npos)) continue;
    Json j = Json::Object();
    j.Set("number", Json::Number(r.Player.RecordNumber));
    j.Set("name", Json::String(r.Player.Name));
    j.Set("robot", Json::Bool(true));
    j.Set("level", Json::String(RobotLevelName(r.Level)));
    j.Set("game", Json::Number(game));
    j.Set("entry", Json::Number(r.Player.PlayerNumber));
    robotList.Add(std::move(j));
    char row[120];
    snprintf(row, sizeof row, "%5u  %-39s  %s, %s\n", static_cast<unsigned>(r.Player.RecordNumber), Shown(r.Player.Name).c_str(),
             ("game " + Num(game) + ", entry " + Num(r.Player.PlayerNumber)).c_str(), RobotLevelName(r.Level));
    robotText += row;
  }
  if (Sysop.Json) {
    Json j = Json::Object();
    j.Set("players", std::move(list));
    j.Set("robots", std::move(robotList));
    // Set only when there is trouble, whereas StatusCommand always gives this key and sets it to
    // null when there is none.
    if (!robots.Error.empty()) j.Set("robot_files_error", Json::String(robots.Error));
    PrintJson(JsonText(j));
  } else {
    std::string out = text.empty() ? "No caller matches.\n" : "Record Name                                     Game\n" + text;
    // The robots' part with its headings is left out when no robot matches, even if callers do.
    if (!robotText.empty()) out += "\nRobot admirals in games (AXROBOTS.LST, no callers):\nNumber Name                                     Game, level\n" + robotText;
    if (!robots.Error.empty()) out += "Robot admirals: " + robots.Error + ".\n";
    Print(out);
  }
  return kSysopDone;
}

// Needs at least one argument, as args[0] is read unchecked. A game that has begun is told from
// its data file, one still collecting players from its slot alone; the fill setting and the
// robots' files follow in either case.
int GameCommand(const std::vector<std::string>& args) {
  const int n = GameNumberOf(args[0]);
  if (n == 0) return Refuse(kSysopBadInput, "a game is a number from 1 to 8, not '" + Shown(args[0]) + "'.");
  GameSlot slots[kGameSlots];
  std::vector<PlayerRecord> players;
  if (!ReadSlots(slots) || !ReadPlayers(players))
    return Refuse(kIoAccessDenied, "the master file or the player list cannot be read.");
  const GameSlot& slot = slots[n - 1];
  // A finished game still counts as in use, so its standings can be read.
  if (SlotFree(slot) && !slot.Completed && !slot.InProgress)
    return Refuse(kSysopBadInput, "game slot " + Num(n) + " is not in use.");
  LeagueConfig league;
  std::string leagueError;
  // True only when the league file was read and names this slot.
  const bool leagueSlot = ReadLeagueFile(league, leagueError) && league.IsLeagueSlot(n);
  const RobotFiles robots = ReadRobotFiles();
  // A player's robot fields: whether it is one, and its level.
  auto robotFields = [&](Json& x, uint16_t r) {
    // The two fields rest on different things: "robot" on the number alone, "level" on the record
    // being found. A robot whose record has been freed therefore shows as true with a null level.
    const RobotRecord* robot = leagueSlot ? nullptr : RobotOf(robots, n, r);
    x.Set("robot", Json::Bool(!leagueSlot && IsRobotNumber(r)));
    x.Set("level", robot != nullptr ? Json::String(RobotLevelName(robot->Level)) : Json::Null());
  };
  Json j = Json::Object();
  j.Set("game", Json::Number(n));
  j.Set("state", Json::String(SlotState(slot)));
  j.Set("league", Json::Bool(leagueSlot));
  j.Set("fill", FillJson(robots.Fills[n - 1], leagueSlot));
  std::string text;
  std::string robotLines;
  if (slot.InProgress || slot.Completed) {
    GameData g;
    // Here an unreadable data file ends the command, while StatusCommand carries on with dashes,
    // because this answer has little to say without it.
    if (!ReadGame(n, g)) return Refuse(kIoReadPastEnd, "game " + Num(n) + "'s data file AXGAME" + Num(n) + ".DAT cannot be read.");
    j.Set("turn", Json::Number(g.Turn));
    // The end turn is given only for a finished game.
    j.Set("end_turn", slot.Completed ? Json::Number(g.EndTurn) : Json::Null());
    j.Set("empires_left", Json::Number(g.EmpiresLeft));
    j.Set("fleets_in_flight", Json::Number(g.FleetCount));
    Json empires = Json::Array();
    for (int e = 1; e <= EmpireCount(g); ++e) {
      const EmpireRecord& em = g.Empires[e];
      // Added up over all planets for each empire, from the ships reported on the worlds it owns:
      // two worlds with 5 and 12 give 17. Ships under way are not in it; fleets_in_space counts
      // the fleets apart.
      long ships = 0;
      for (int p = 1; p <= kPlanetCount; ++p)
        if (g.Planets[p].Owner == e) ships += g.Planets[p].ReportedShips;
      Json x = Json::Object();
      x.Set("empire", Json::Number(e));
      x.Set("admiral", Json::String(em.Name));
      x.Set("record", Json::Number(em.PlayerRecordNumber));
      if (!leagueSlot && IsRobotNumber(em.PlayerRecordNumber)) {
        const RobotRecord* robot = RobotOf(robots, n, em.PlayerRecordNumber);
        // Gathered in a string of its own, because text is assigned afresh from the standings
        // after this loop; it is appended near the end.
        robotLines += "  empire " + Num(e) + "  " + Shown(em.Name) + ", " +
                      (robot != nullptr ? RobotLevelName(robot->Level) : "its record freed") +
                      (em.Active && !em.Finished ? "" : ", out of play") + "\n";
      }
      x.Set("planets", Json::Number(em.PlanetCount));
      x.Set("ships_on_worlds", Json::Number(ships));
      x.Set("fleets_in_space", Json::Number(em.FleetsInSpace));
      x.Set("active", Json::Bool(em.Active));
      x.Set("finished", Json::Bool(em.Finished));
      x.Set("winner", Json::Bool(em.Winner));
      x.Set("surrender_pending", Json::Bool(em.SurrenderPending));
      x.Set("last_played_turn", Json::Number(em.LastPlayedTurn));
      robotFields(x, em.PlayerRecordNumber);
      empires.Add(std::move(x));
    }
    j.Set("empires", std::move(empires));
    j.Set("null_planets", Json::Number(g.Empires[0].PlanetCount));
    text = RenderPlain(StandingsBulletin(n, g));
    // The rendered bulletin may hold carriage returns, which are taken out so that lines end in a
    // newline alone.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  } else {
    Json list = Json::Array();
    text = "Game " + Num(n) + ": " + SlotState(slot) + ", collecting players.\n";
    for (int i = 1; i <= 10; ++i) {
      const uint16_t r = slot.Players[i];
      // An entry of 0 is empty. It is skipped but still counted by i, so the entry numbers shown
      // are the slot's own: with the second empty, the list reads 1, 3.
      if (r == 0) continue;
      const RobotRecord* robot = leagueSlot ? nullptr : RobotOf(robots, n, r);
      // A robot's name comes from its own record, a caller's from the player list, where record 3
      // is players[2]. A number beyond the list gives an empty name instead of a read past its
      // end; 0 has been skipped above, so r - 1 cannot wrap.
      const std::string name = robot != nullptr ? robot->Player.Name : r <= players.size() ? players[r - 1].Name : "";
      Json x = Json::Object();
      x.Set("entry", Json::Number(i));
      x.Set("record", Json::Number(r));
      x.Set("name", Json::String(name));
      robotFields(x, r);
      list.Add(std::move(x));
      text += "  " + Num(i) + ". " + Shown(name) + (robot != nullptr ? std::string(", ") + RobotLevelName(robot->Level) : "") + "\n";
    }
    j.Set("players", std::move(list));
  }
  if (!robotLines.empty()) text += "\nRobot admirals:\n" + robotLines;
  // League slots get no fill line at all, as no robot is ever added to them.
  if (const FillSetting& fill = robots.Fills[n - 1]; !leagueSlot)
    text += fill.Days == 0 ? std::string("\nFill: off.\n")
                           : "\nFill: " + std::string(RobotLevelName(fill.Level)) + " robots once an open game has waited " +
                                 Num(fill.Days) + " nights with a caller (" + Num(fill.Waited) + " waited so far).\n";
  if (!robots.Error.empty()) text += "Robot admirals: " + robots.Error + ".\n";
  if (Sysop.Json)
    PrintJson(JsonText(j));
  else
    Print(text);
  return kSysopDone;
}
