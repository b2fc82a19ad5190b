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
#include "sysop/commands.h"
#include "sysop/directory.h"
#include "sysop/handlers.h"
#include "sysop/sysop_state.h"
#ifdef AX_HAVE_LEAGUE
#include "league/transport.h"
#endif

namespace {

std::string Num(long v) { return std::to_string(v); }

// What the last night said of game n: its outcome in words.
std::string LastNightOfGame(const DailyLogReading& log, int n) {
  if (log.Runs.empty()) return "";
  const NightRun& run = log.Runs.back();
  const std::vector<std::string>& lines = run.GameLines[n];
  for (const std::string& l : lines)
    if (l.find("left as it was") != std::string::npos || l.find("skipped") != std::string::npos) return Shown(l.substr(2));
  if (lines.empty()) return "";
  // The last line that says something (the game's block ends with its digit alone).
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->size() > 2) return Shown(it->substr(2));
  return "processed";
}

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

struct LeagueLinks {
  bool Present = false;
  std::string Error;  // the league file refused
  LeagueConfig Config;
  std::vector<std::pair<std::string, std::pair<long, long>>> Numbers;  // tag, last sent, last taken in (-1 unknown)
  long BadPackets = 0;
};

LeagueLinks ReadLeague() {
  LeagueLinks l;
  if (!IsRegularFile(LeagueFileName())) return l;
  l.Present = true;
  if (!ReadLeagueFile(l.Config, l.Error)) return l;
#ifdef AX_HAVE_LEAGUE
  std::vector<LinkSequence> seq;
  std::string bytes;
  const bool haveSeq = ReadWholeFile(SequenceFileName(), bytes) == 0 && DecodeSequenceFile(bytes, seq);
#endif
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
  if (ListDirectory("AXLEAGUE.BAD", bad) == 0)
    l.BadPackets = static_cast<long>(std::count_if(bad.begin(), bad.end(), [](const DirectoryEntry& e) {
      return e.kind == EntryKind::kFile;
    }));
  return l;
}

}  // namespace

int StatusCommand(const std::vector<std::string>&) {
  GameSlot slots[kGameSlots];
  if (!ReadSlots(slots)) return Refuse(kIoReadPastEnd, "the games master file AXGAMES.DAT cannot be read.");
  std::vector<PlayerRecord> players;
  if (!ReadPlayers(players)) return Refuse(kIoAccessDenied, "the player list AXPLAYER.LST cannot be read.");
  const bool journal = JournalHoldsChange();
  const GuardHolder guard = WhoHoldsTheGuard();
  const DailyLogReading log = ReadNightLog();
  const LeagueLinks league = ReadLeague();

  Json games = Json::Array();
  char cwd[4096];
  const std::string here = getcwd(cwd, sizeof cwd) ? cwd : Sysop.Directory;
  std::string text = "Astrarch in " + Shown(here) + "\n\nGame  State        Turn  Players  Last night\n";
  for (int n = 1; n <= kGameSlots; ++n) {
    const GameSlot& slot = slots[n - 1];
    GameData g;
    const bool started = (slot.InProgress || slot.Completed) && ReadGame(n, g);
    const int count = started ? EmpireCount(g) : CountPlayers(slot);
    const std::string last = LastNightOfGame(log, n);
    Json j = Json::Object();
    j.Set("game", Json::Number(n));
    j.Set("state", Json::String(SlotState(slot)));
    j.Set("league", Json::Bool(league.Config.IsLeagueSlot(n)));
    j.Set("turn", started ? Json::Number(g.Turn) : Json::Null());
    j.Set("players", Json::Number(count));
    j.Set("empires_left", started ? Json::Number(g.EmpiresLeft) : Json::Null());
    j.Set("last_night", last.empty() ? Json::Null() : Json::String(last));
    games.Add(std::move(j));
    char row[160];
    snprintf(row, sizeof row, "%-5d %-12s %4s  %7d  %s\n", n,
             (SlotState(slot) + (league.Config.IsLeagueSlot(n) ? "*" : "")).c_str(),
             started ? Num(g.Turn).c_str() : "-", count, last.c_str());
    text += row;
  }
  text += "\nPlayer list: " + Num(static_cast<long>(players.size())) + " caller(s).\n";
  text += journal ? "A change was left unfinished (AXCOMMIT.JNL): the next program to take the guard completes or discards it.\n"
                  : "No change is pending.\n";
  if (guard.Held)
    text += "The guard is held" +
            (guard.Pid != 0 ? " by " + (guard.Program.empty() ? std::string("process") : guard.Program) + " (process " +
                                  Num(guard.Pid) + ")"
                            : std::string()) +
            ".\n";
  else
    text += "No program holds the guard.\n";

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

  Json lastRun = Json::Null();
  if (!log.Runs.empty()) {
    const NightRun& run = log.Runs.back();
    lastRun = RunJson(run);
    text += "Last night: started " + Shown(run.Started) + ", " + RunOutcomeText(run) + ".\n";
    for (const std::string& p : run.Problems) text += "  " + Shown(p) + "\n";
  } else {
    text += "The night has not run here yet (no run in AXDAILY.LOG).\n";
  }

  if (Sysop.Json) {
    Json j = Json::Object();
    j.Set("directory", Json::String(here));
    j.Set("games", std::move(games));
    j.Set("player_records", Json::Number(static_cast<long>(players.size())));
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
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

int PlayersCommand(const std::vector<std::string>& args) {
  GameSlot slots[kGameSlots];
  std::vector<PlayerRecord> players;
  if (!ReadSlots(slots) || !ReadPlayers(players))
    return Refuse(kIoAccessDenied, "the master file or the player list cannot be read.");
  const std::string pattern = args.empty() ? "" : Lower(args[0]);
  Json list = Json::Array();
  std::string text;
  for (size_t i = 0; i < players.size(); ++i) {
    const PlayerRecord& p = players[i];
    if (!pattern.empty() && Lower(p.Name).find(pattern) == std::string::npos) continue;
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
  if (Sysop.Json) {
    Json j = Json::Object();
    j.Set("players", std::move(list));
    PrintJson(JsonText(j));
  } else {
    Print(text.empty() ? "No caller matches.\n" : "Record Name                                     Game\n" + text);
  }
  return kSysopDone;
}

int GameCommand(const std::vector<std::string>& args) {
  const int n = GameNumberOf(args[0]);
  if (n == 0) return Refuse(kSysopBadInput, "a game is a number from 1 to 8, not '" + Shown(args[0]) + "'.");
  GameSlot slots[kGameSlots];
  std::vector<PlayerRecord> players;
  if (!ReadSlots(slots) || !ReadPlayers(players))
    return Refuse(kIoAccessDenied, "the master file or the player list cannot be read.");
  const GameSlot& slot = slots[n - 1];
  if (SlotFree(slot) && !slot.Completed && !slot.InProgress)
    return Refuse(kSysopBadInput, "game slot " + Num(n) + " is not in use.");
  Json j = Json::Object();
  j.Set("game", Json::Number(n));
  j.Set("state", Json::String(SlotState(slot)));
  std::string text;
  if (slot.InProgress || slot.Completed) {
    GameData g;
    if (!ReadGame(n, g)) return Refuse(kIoReadPastEnd, "game " + Num(n) + "'s data file AXGAME" + Num(n) + ".DAT cannot be read.");
    j.Set("turn", Json::Number(g.Turn));
    j.Set("end_turn", slot.Completed ? Json::Number(g.EndTurn) : Json::Null());
    j.Set("empires_left", Json::Number(g.EmpiresLeft));
    j.Set("fleets_in_flight", Json::Number(g.FleetCount));
    Json empires = Json::Array();
    for (int e = 1; e <= EmpireCount(g); ++e) {
      const EmpireRecord& em = g.Empires[e];
      long ships = 0;
      for (int p = 1; p <= kPlanetCount; ++p)
        if (g.Planets[p].Owner == e) ships += g.Planets[p].ReportedShips;
      Json x = Json::Object();
      x.Set("empire", Json::Number(e));
      x.Set("admiral", Json::String(em.Name));
      x.Set("record", Json::Number(em.PlayerRecordNumber));
      x.Set("planets", Json::Number(em.PlanetCount));
      x.Set("ships_on_worlds", Json::Number(ships));
      x.Set("fleets_in_space", Json::Number(em.FleetsInSpace));
      x.Set("active", Json::Bool(em.Active));
      x.Set("finished", Json::Bool(em.Finished));
      x.Set("winner", Json::Bool(em.Winner));
      x.Set("surrender_pending", Json::Bool(em.SurrenderPending));
      x.Set("last_played_turn", Json::Number(em.LastPlayedTurn));
      empires.Add(std::move(x));
    }
    j.Set("empires", std::move(empires));
    j.Set("null_planets", Json::Number(g.Empires[0].PlanetCount));
    text = RenderPlain(StandingsBulletin(n, g));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  } else {
    Json list = Json::Array();
    text = "Game " + Num(n) + ": " + SlotState(slot) + ", collecting players.\n";
    for (int i = 1; i <= 10; ++i) {
      const uint16_t r = slot.Players[i];
      if (r == 0) continue;
      const std::string name = r <= players.size() ? players[r - 1].Name : "";
      Json x = Json::Object();
      x.Set("entry", Json::Number(i));
      x.Set("record", Json::Number(r));
      x.Set("name", Json::String(name));
      list.Add(std::move(x));
      text += "  " + Num(i) + ". " + Shown(name) + "\n";
    }
    j.Set("players", std::move(list));
  }
  if (Sysop.Json)
    PrintJson(JsonText(j));
  else
    Print(text);
  return kSysopDone;
}
