/*
 * Connects the door's caller to a league. LoadLeague must fill Records.League first, because the
 * other functions decide by it. IdentifyLeagueCaller then sets Door.LeagueName, the key for later
 * roster lookups, queued orders and notices. Door.CurrentPlayer and Door.CallerList change
 * together, so that the record in memory is matched with the list it came from.
 */
#include "door/league_play.h"

#include "door/door_guard.h"
#include "door/door_state.h"
#include "door/key_input.h"
#include "kit/output.h"
#include "kit/session.h"
#include "kit/shared_files.h"
#include "records/game_rules.h"
#include "records/league_file.h"
#include "records/records_state.h"

bool LoadLeague(std::string& error) { return ReadLeagueFile(Records.League, error); }

int SlotForNewGame(const GameSlot slots[kGameSlots]) {
  const int league = FirstFreeLeagueSlot(Records.League, slots);
  return league != 0 ? league : FirstFreeSlot(slots);
}

bool QueuesOrders(int game) { return Records.League.IsMember() && Records.League.IsLeagueSlot(game); }

// The order is taken by value, so the game and caller set here leave the sender's copy as it was.
void QueueForHub(Commit& c, int game, LeagueOrder o) {
  if (!QueuesOrders(game)) return;
  o.Game = static_cast<uint8_t>(game);
  o.Caller = Door.LeagueName;
  QueueOrder(c, o);
}

// When the roster is full, list is already set, but me and the Door fields keep their old values.
bool CallerRecordFor(Commit& c, int game, PlayerRecord& me, std::string& list) {
  list = PlayerListFor(game);
  if (list == CallerListName()) return true;
  PlayerRecord other;
  if (list == RosterName()) {
    if (RosterRecord(c, Door.LeagueName, other, true) == 0) return false;  // the roster is full
  } else {
    other = FreshRecord(PlayerListName(), Door.LocalPlayer);
  }
  // The other record becomes the caller's either way: when it ties the
  // caller to a game (made on another node meanwhile), that is the game.
  me = other;
  Door.CurrentPlayer = other;
  Door.CallerList = list;
  return true;
}

void CallerRecordForVisit(int game) {
  if (!Records.League.Present || Door.CurrentPlayer.Game != 0) return;
  const std::string list = PlayerListFor(game);
  if (list == CallerListName()) return;
  GalaxyGuard guard;
  PlayerRecord other;
  if (list == RosterName()) {
    // This commit is never run: the lookup only reads, and a caller missing from the roster keeps
    // the present record.
    Commit none;
    if (RosterRecord(none, Door.LeagueName, other, false) == 0) return;
  } else {
    other = FreshRecord(PlayerListName(), Door.LocalPlayer);
  }
  // A game over or gone counts as none, in memory, as at start-up.
  if (LiveGame(other, Door.DoorSlots) == 0) FreeFromGame(other);
  Door.CurrentPlayer = other;
  Door.CallerList = list;
}

static void ShowNotices(const std::vector<Notice>& mine) {
  ClearScreen();
  SetColourPair(Colour::Yellow, Colour::White);
  WriteText("News from the league's hub", true);
  WriteText("", true);
  SetColourPair(Colour::LightCyan, Colour::LightGrey);
  for (const Notice& n : mine) WriteText(n.Text, true);
  WriteText("", true);
  SetColourPair(Colour::LightGreen, Colour::LightGrey);
  ContinuePrompt();
}

void IdentifyLeagueCaller() {
  if (!Records.League.Present) return;
  // The name is cut to kNameMax before the board's tag is added, so the cut cannot remove the tag.
  Door.LeagueName = LeagueCallerName(Kit.session.UserName.substr(0, kNameMax), Records.League.Board);
  std::vector<Notice> mine;
  {
    // The inner block releases the guard before ShowNotices waits for a key, so a slow reader does
    // not hold up other nodes.
    GalaxyGuard guard;
    Commit c;
    c.label = "League: a caller's notices";
    PlayerRecord league;
    // A live game in the caller's present record wins; the roster is then not searched.
    if (LiveGame(Door.CurrentPlayer, Door.DoorSlots) == 0 && RosterRecord(c, Door.LeagueName, league, false) != 0 &&
        Records.League.IsLeagueSlot(league.Game) && LiveGame(league, Door.DoorSlots) != 0) {
      Door.CurrentPlayer = league;
      Door.CallerList = RosterName();
    }
    std::vector<Notice> notices, rest;
    if (ReadNotices(c, notices)) {
      // With notices for Ann, Bob and Ann, Ann's visit shows two and writes Bob's back. With none
      // for the caller, the file is not rewritten.
      for (const Notice& n : notices) (n.Caller == Door.LeagueName ? mine : rest).push_back(n);
      if (!mine.empty()) {
        StageNotices(c, rest);
        RunCommit(c);
      }
    }
  }
  if (!mine.empty()) ShowNotices(mine);
}

void ShowLeagueFileError(const std::string& error) {
  ClearScreen();
  SetColour(Colour::White);
  WriteText("Astrarch", true);
  SetColour(Colour::LightGrey);
  WriteText("", true);
  WriteText("This board's league file is wrong, so no game can be played now.", true);
  WriteText("Please tell the SysOp: " + error, true);
  WriteText("", true);
  WriteText("Press almost any key to return to the BBS. ", false);
  // Keys typed ahead are dropped, or one of them would dismiss the message unread.
  FlushInput();
  GetKey();
}
