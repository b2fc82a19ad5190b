// remove and end: the changes a sysop makes to the games, each through the
// rule book (records/game_rules) and the night's own routines, as one
// commit under the data directory's guard, logged in AXDAILY.LOG; and the
// steps every change takes (sysop/change_steps.h).
//
// A change is planned from the files as they are, told to the sysop and
// confirmed (unless --yes); then, holding the guard, the program resolves a
// journal a stopped program left, reads the files afresh, checks again
// what the change depends on, and makes it. Random draws (an abdication's
// ships and quotation) come from the kit's generator seeded as the night
// seeds it: from AXSEED when it holds a whole number, else the clock.
#include <cstdio>
#include <iostream>

#include "daily/bulletins.h"
#include "daily/galaxy_news.h"
#include "daily/night_files.h"
#include "daily/night_log.h"
#include "daily/night_state.h"
#include "daily/turn_section.h"
#include "kit/privileges.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/commit.h"
#include "records/data_guard.h"
#include "records/game_rules.h"
#include "records/league_file.h"
#include "records/league_orders.h"
#include "records/records_state.h"
#include "sysop/change_steps.h"
#include "sysop/commands.h"
#include "sysop/directory.h"
#include "sysop/handlers.h"
#include "sysop/sysop_state.h"

namespace {

std::string Num(long v) { return std::to_string(v); }

// The record of the caller named name, exactly as the door knows it; 0
// when there is none.
uint16_t RecordOf(const std::vector<PlayerRecord>& players, const std::string& name) {
  for (size_t i = 0; i < players.size(); ++i)
    if (players[i].Name == name) return static_cast<uint16_t>(i + 1);
  return 0;
}

}  // namespace

bool Confirmed(const std::string& plan) {
  Print(plan);
  if (Sysop.Yes) return true;
  std::fputs("Go ahead? [y/N] ", stdout);
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) answer.clear();
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

bool BeginChange(const std::string& what) {
  if (!TakeDataGuard(nullptr, kDoorGuardWaitSeconds)) return false;
  std::string unfinished;
  const JournalOutcome outcome = ResolveJournal(unfinished);
  Randomize();
  Night = NightState{};
  Night.ConsoleEcho = false;
  OpenDailyLog();
  DailyLog("Astrarch maintenance: " + Shown(what) + ".  " + StampNow());
  if (const std::string owner = DataDirectoryOwnerLine(); !owner.empty()) DailyLog(owner);
  if (outcome != JournalOutcome::kNone) DailyLog(JournalOutcomeText(outcome, unfinished));
  return true;
}

void EndChange() {
  DailyLog("Astrarch maintenance completed.  " + StampNow());
  DailyLog("");
  CloseDailyLog();
  ReleaseDataGuard();
}

int GuardHeld() {
  return Refuse(kSysopGuardHeld, "another program has held the data directory's guard for " +
                                     GuardWaitText(kDoorGuardWaitSeconds) + "; nothing was changed. Try again later.");
}

void Tell(const std::string& line) {
  DailyLog(line);
  Print(line + "\n");
}

bool LeagueSlot(int n) {
  LeagueConfig league;
  std::string error;
  return ReadLeagueFile(league, error) && league.IsLeagueSlot(n);
}

int CommitOrTell(Commit& c) {
  std::string file;
  if (const uint16_t fail = CommitWritable(c, file)) {
    Tell("- " + ResolveFileName(file) + ": Runtime error " + Num(fail) + ".  Nothing was changed.");
    EndChange();
    return fail;
  }
  RunCommit(c);
  return 0;
}

void HoldGameAsTheNightDoes(int n, const GameSlot slots[kGameSlots], const GameData& g, const std::string& what) {
  for (int i = 0; i < kGameSlots; ++i) Night.Slots[i] = slots[i];
  Night.Game = g;
  Night.TurnGame = n;
  Night.GameChange = Commit{};
  Night.GameChange.label = GameChangeLabel(n, what);
  OpenTurnLog(n);
}

int CommitAsTheNightDoes() {
  StageTurnLog(Night.GameChange);
  StageMasterFile(Night.GameChange, Night.Slots);
  try {
    CommitGameChange();
  } catch (const GameFileFailure& failure) {
    DailyLog("- " + ResolveFileName(failure.file) + ": Runtime error " + Num(failure.code) + ".  Nothing was changed.");
    EndChange();
    return Refuse(failure.code, ResolveFileName(failure.file) + ": " + IoErrorText(failure.code) + "; nothing was changed.");
  }
  return 0;
}

int RemoveCommand(const std::vector<std::string>& args) {
  const std::string& name = args[0];
  GameSlot slots[kGameSlots];
  std::vector<PlayerRecord> players;
  if (!ReadSlots(slots) || !ReadPlayers(players))
    return Refuse(kIoAccessDenied, "the master file or the player list cannot be read.");
  const uint16_t r = RecordOf(players, name);
  if (r == 0) return Refuse(kSysopBadInput, "no caller is named '" + Shown(name) + "' in AXPLAYER.LST (the name must match exactly).");
  const int game = LiveGame(players[r - 1], slots);
  if (game == 0) return Refuse(kSysopNothingChanged, Shown(name) + " is in no open game and no game in progress: nothing to do.");
  if (LeagueSlot(game)) return Refuse(kSysopBadInput, "game " + Num(game) + " is a league game: its players change through the league.");
  const bool open = slots[game - 1].Open && !slots[game - 1].InProgress;
  GameData g;
  if (!open && !ReadGame(game, g)) return Refuse(kIoReadPastEnd, "game " + Num(game) + "'s data file cannot be read.");
  const int empire = open ? 0 : EmpireOfRecord(g, r);
  if (!open && empire == 0)
    return Refuse(kSysopNothingChanged, Shown(name) + " commands no empire still in play in game " + Num(game) + ": nothing to do.");
  const std::string plan =
      open ? "Take " + Shown(name) + " out of game " + Num(game) + ", still collecting players.\n"
           : "Hand " + Shown(name) + "'s empire in game " + Num(game) + " (turn " + Num(g.Turn) + ", " +
                 Num(g.Empires[empire].PlanetCount) + " planets) to Fleet Admiral Null, as an abdication.\n";
  if (!Confirmed(plan)) return Refuse(kSysopNothingChanged, "nothing was changed.");

  if (!BeginChange("remove " + name)) return GuardHeld();
  // Afresh, under the guard: the caller may have left or the game moved on.
  if (!ReadSlots(slots) || !ReadPlayers(players) || r > players.size() || players[r - 1].Name != name ||
      LiveGame(players[r - 1], slots) != game) {
    Tell("- " + Shown(name) + " is no longer in game " + Num(game) + ": nothing was changed.");
    EndChange();
    return kSysopNothingChanged;
  }
  PlayerRecord me = players[r - 1];
  if (slots[game - 1].Open && !slots[game - 1].InProgress) {
    Commit c;
    c.label = GameChangeLabel(game, "axsysop remove");
    const Refusal refusal = StageLeave(c, slots, game, me, PlayerListName(), PlayerListFor(game));
    if (refusal != Refusal::kNone) {
      Tell("- Game " + Num(game) + " has begun meanwhile: nothing was changed.");
      EndChange();
      return kSysopNothingChanged;
    }
    if (const int fail = CommitOrTell(c)) return fail;
    Tell(GameDigit(game) + " " + Shown(name) + " was taken out of game " + Num(game) + ".");
  } else {
    if (!ReadGame(game, g) || EmpireOfRecord(g, r) != empire) {
      Tell("- " + Shown(name) + "'s empire in game " + Num(game) + " is no longer in play: nothing was changed.");
      EndChange();
      return kSysopNothingChanged;
    }
    HoldGameAsTheNightDoes(game, slots, g, "axsysop remove");
    try {
      Abdicate(empire);
    } catch (const GameFileFailure& failure) {
      Tell("- " + ResolveFileName(failure.file) + ": Runtime error " + Num(failure.code) + ".  Nothing was changed.");
      EndChange();
      return failure.code;
    }
    if (const int failed = CommitAsTheNightDoes()) return failed;
    Tell(GameDigit(game) + " " + Shown(name) + " abdicated: empire " + Num(empire) + "'s worlds went to Fleet Admiral Null.");
  }
  EndChange();
  return kSysopDone;
}

namespace {
// The empires of g still in play.
std::vector<int> InPlay(const GameData& g) {
  std::vector<int> in;
  for (int e = 1; e <= EmpireCount(g); ++e)
    if (g.Empires[e].Active && !g.Empires[e].Finished) in.push_back(e);
  return in;
}

// Enters the game in the Hall of Fame's memory (AXFAME.DAT) when it has a
// winner, as the night enters one it finds won; the bulletin is redrawn by
// the next night. Logged; a failure does not undo the game's end.
void EnterInHallOfFame(int n, const GameData& g) {
  FameEntry entry;
  if (!FameEntryOf(n, g, DateNow(), entry)) return;
  std::string file;
  std::vector<FameEntry> entries;
  if (const uint16_t r = ReadWholeFile(kFameFileName, file); r == 0) {
    int bad = 0;
    entries = ParseFame(file, bad);
  } else if (r != kIoFileNotFound) {
    Tell("- Hall of Fame AXFAME.DAT could not be read (" + IoErrorText(r) + "): the next night enters the game.");
    return;
  }
  if (!AddFameEntry(entries, entry)) return;
  std::string error;
  if (!WriteWholeFile(ResolveFileName(kFameFileName), EncodeFame(entries), true, error))
    Tell("- Hall of Fame AXFAME.DAT not written: " + error + ": the next night enters the game.");
  else
    Tell(GameDigit(n) + " " + Shown(entry.Name) + " entered in the Hall of Fame.");
}
}  // namespace

int EndCommand(const std::vector<std::string>& args) {
  const int n = GameNumberOf(args[0]);
  if (n == 0) return Refuse(kSysopBadInput, "a game is a number from 1 to 8, not '" + Shown(args[0]) + "'.");
  GameSlot slots[kGameSlots];
  if (!ReadSlots(slots)) return Refuse(kIoAccessDenied, "the master file cannot be read.");
  const GameSlot& slot = slots[n - 1];
  if (slot.Completed) return Refuse(kSysopNothingChanged, "game " + Num(n) + " is already over: the night deletes its files five nights after its end.");
  if (!slot.InProgress && !slot.Open) return Refuse(kSysopBadInput, "game slot " + Num(n) + " is not in use.");
  if (LeagueSlot(n)) return Refuse(kSysopBadInput, "game " + Num(n) + " is a league game: it ends on the hub.");
  std::string plan;
  GameData g;
  if (slot.InProgress) {
    if (!ReadGame(n, g)) return Refuse(kIoReadPastEnd, "game " + Num(n) + "'s data file cannot be read.");
    const std::vector<int> in = InPlay(g);
    plan = "End game " + Num(n) + " on its turn " + Num(g.Turn) + ", as the night ends a conquered galaxy: ";
    if (in.size() == 1)
      plan += Shown(g.Empires[in[0]].Name) + ", the one admiral still in play, wins (entered in the Hall of Fame).\n";
    else
      plan += "the " + Num(static_cast<long>(in.size())) + " admirals still in play abdicate and Fleet Admiral Null conquers the galaxy.\n";
  } else {
    plan = "Close game " + Num(n) + ", still collecting players: its " + Num(CountPlayers(slot)) +
           " player(s) are taken out and the slot is freed.\n";
  }
  if (!Confirmed(plan)) return Refuse(kSysopNothingChanged, "nothing was changed.");

  if (!BeginChange("end " + Num(n))) return GuardHeld();
  const bool wasInProgress = slot.InProgress;
  if (!ReadSlots(slots) || slots[n - 1].InProgress != wasInProgress || slots[n - 1].Completed ||
      (!slots[n - 1].InProgress && !slots[n - 1].Open)) {
    Tell("- Game " + Num(n) + " has changed meanwhile: nothing was changed; look at it again.");
    EndChange();
    return kSysopNothingChanged;
  }
  if (!wasInProgress) {
    // Each player leaves as a caller leaves the lobby, the first entry first.
    Commit c;
    c.label = GameChangeLabel(n, "axsysop end");
    while (CountPlayers(slots[n - 1]) > 0) {
      std::string list;
      const uint16_t r = slots[n - 1].Players[1];
      PlayerRecord me;
      if (CommitRead(c, PlayerListName(), list) != 0 || r == 0 || static_cast<size_t>(r) * kPlayerRecordSize > list.size()) {
        // A record the list does not hold: its entry goes all the same.
        me.RecordNumber = r;
      } else {
        DecodePlayer(reinterpret_cast<const uint8_t*>(list.data()) + (r - 1u) * kPlayerRecordSize, me);
      }
      const int before = CountPlayers(slots[n - 1]);
      StageLeave(c, slots, n, me, PlayerListName(), PlayerListFor(n));
      if (CountPlayers(slots[n - 1]) >= before) slots[n - 1] = GameSlot{};  // an entry that names no record
    }
    slots[n - 1] = GameSlot{};
    StageMasterFile(c, slots);
    if (const int fail = CommitOrTell(c)) return fail;
    Tell(GameDigit(n) + " Game " + Num(n) + " was closed and its slot freed.");
    EndChange();
    return kSysopDone;
  }
  if (!ReadGame(n, g)) {
    Tell("- Game " + Num(n) + "'s data file cannot be read: nothing was changed.");
    EndChange();
    return kIoReadPastEnd;
  }
  HoldGameAsTheNightDoes(n, slots, g, "axsysop end");
  const std::vector<int> in = InPlay(Night.Game);
  try {
    if (in.size() >= 2)
      for (int e : in) Abdicate(e);
  } catch (const GameFileFailure& failure) {
    Tell("- " + ResolveFileName(failure.file) + ": Runtime error " + Num(failure.code) + ".  Nothing was changed.");
    EndChange();
    return failure.code;
  }
  // The count of empires left as the empires in play say (one, or none).
  Night.Game.EmpiresLeft = static_cast<uint8_t>(InPlay(Night.Game).size());
  CheckConquest();
  StageGameData(Night.GameChange, n, Night.Game);
  if (const int failed = CommitAsTheNightDoes()) return failed;
  int won = 0;
  for (int e = 1; e <= EmpireCount(Night.Game); ++e)
    if (Night.Game.Empires[e].Winner) won = e;
  Tell(GameDigit(n) + " Game " + Num(n) + " ended on turn " + Num(Night.Game.Turn) + ": " +
       (won != 0 ? Shown(Night.Game.Empires[won].Name) + " won." : std::string("Fleet Admiral Null conquered the galaxy.")));
  if (won != 0) EnterInHallOfFame(n, Night.Game);
  EndChange();
  return kSysopDone;
}
