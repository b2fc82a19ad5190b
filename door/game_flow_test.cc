// A whole game, played through the real programs: four callers on the
// door's standard input and output create and join a game, the daily event
// starts it, and day after day the callers launch fleets and read the turn
// log while the nights fight the battles, until one empire is left; then
// the notices, the five nights of waiting and the deletion. After every
// night the records are checked against the fleet file and the turn log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "records/galaxy_geometry.h"
#include "records/game_records.h"
#include "records/data_dir_test_support.h"
#include "testing/screen_process.h"

using screen_test::Caller;
using screen_test::Count;
using screen_test::kMenuPrompt;
using screen_test::kMovePrompt;
using screen_test::QuitDoor;
using screen_test::ScreenProcess;
using screen_test::TestDirectory;
using screen_test::ToMenu;

namespace {

const char* const kNames[] = {"", "Ann", "Bob", "Cy", "Dee"};

GameData GameOf(const TestDirectory& d) { return GameDataIn(d.path); }

GameSlot SlotOne(const TestDirectory& d) { return SlotIn(d.path); }

PlayerRecord PlayerOf(const TestDirectory& d, int r) {
  std::vector<uint8_t> all = d.Bytes("AXPLAYER.LST");
  PlayerRecord p;
  if (all.size() >= static_cast<size_t>(r) * kPlayerRecordSize) DecodePlayer(&all[(r - 1) * kPlayerRecordSize], p);
  return p;
}

std::vector<FleetRecord> FleetsOf(const TestDirectory& d) { return FleetsIn(d.path); }

bool SameFleet(const FleetRecord& a, const FleetRecord& b) {
  return a.From == b.From && a.To == b.To && a.LaunchTurn == b.LaunchTurn && a.Empire == b.Empire &&
         a.Ships == b.Ships;
}

// The lines of the turn log section of turn t.
std::vector<std::string> Section(const TestDirectory& d, int t) {
  std::vector<uint8_t> b = d.Bytes("AXGAME1.LOG");
  std::string text(b.begin(), b.end());
  std::vector<std::string> lines, out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  bool in = false;
  for (const std::string& l : lines) {
    if (l.compare(0, 3, "---") == 0) {
      in = l == "---" + std::to_string(t);
      continue;
    }
    if (in) out.push_back(l);
  }
  return out;
}

// Arrivals a section reports: admiral's name, planet, ships.
struct Arrival {
  std::string name;
  int planet;
  int32_t ships;
};
std::vector<Arrival> ArrivalsIn(const std::vector<std::string>& s) {
  std::vector<Arrival> out;
  for (size_t i = 0; i + 6 < s.size(); ++i) {
    if (s[i] != "mk0Fleet Admiral ") continue;
    if (s[i + 2] != "nl1 has reinforced" && s[i + 2] != "nl0 is attacking") continue;
    if (s[i + 1].size() < 3 || s[i + 4].size() < 3 || s[i + 6].compare(0, 3, "mk0") != 0) continue;
    out.push_back({s[i + 1].substr(3), std::stoi(s[i + 4].substr(3)), std::stoi(s[i + 6].substr(3))});
  }
  return out;
}

// The callers' orders. Ann gathers her fleets at her home planet and sends
// a strike force from there once it clearly outnumbers the weakest planet
// of Bob or Cy; Bob sends everything at Ann's home, Cy at Bob's home until
// Bob is beaten and then at Ann's, and Dee keeps hers circling at home.
std::vector<FleetRecord> Orders(const GameData& g, int e) {
  std::vector<FleetRecord> out;
  auto add = [&](int from, int to, int32_t ships) {
    FleetRecord f;
    f.From = static_cast<uint8_t>(from);
    f.To = static_cast<uint8_t>(to);
    f.LaunchTurn = g.Turn;
    f.Empire = static_cast<uint8_t>(e);
    f.Ships = ships;
    out.push_back(f);
  };
  if (e == 1) {
    if (g.Planets[1].Owner != 1) return out;
    for (int p = 2; p <= 45; ++p)
      if (g.Planets[p].Owner == 1 && g.Planets[p].Ships > 0) add(p, 1, g.Planets[p].Ships);
    const int32_t have = g.Planets[1].Ships;
    if (have < 350) return out;
    int best = 0;
    for (int c = 1; c <= 45; ++c) {
      const int owner = g.Planets[c].Owner;
      if (owner < 2 || owner > 3 || g.Empires[owner].Finished) continue;
      if (best == 0 || g.Planets[c].Ships < g.Planets[best].Ships) best = c;
    }
    if (best != 0 && g.Planets[best].Ships * 1.6 + 20 < have - 150) add(1, best, have - 150);
    return out;
  }
  const int target = e == 2 ? 1 : e == 3 ? (g.Empires[2].Finished ? 1 : 2) : 4;
  for (int p = 1; p <= 45; ++p)
    if (g.Planets[p].Owner == e && g.Planets[p].Ships > 0) add(p, target, g.Planets[p].Ships);
  return out;
}

// A member's day: enter the game, carry out the orders (or surrender),
// read the last turn's log and leave. Returns the fleets launched.
::testing::AssertionResult PlayDay(const TestDirectory& d, int e, bool surrender,
                                   std::vector<FleetRecord>& launched) {
  const GameData g = GameOf(d);
  Caller c(d, kNames[e]);
  if (auto r = ToMenu(c); !r) return r;
  c.Send("1");
  if (!c.Await(kMovePrompt)) return ::testing::AssertionFailure() << kNames[e] << c.Raw();
  int prompts = 1;
  launched = surrender ? std::vector<FleetRecord>() : Orders(g, e);
  if (!launched.empty()) {
    std::string keys;
    for (const FleetRecord& f : launched)
      keys += "s" + std::to_string(f.From) + "\r" + std::to_string(f.To) + "\r" + std::to_string(f.Ships) + "\r";
    c.Send(keys);
    prompts += static_cast<int>(launched.size());
    if (!c.Await(kMovePrompt, prompts)) return ::testing::AssertionFailure() << "launch" << c.Raw();
  }
  if (surrender) {
    c.Send("x");
    if (!c.Then("Do you really want surrender? [Y/N] ", "y")) return ::testing::AssertionFailure() << c.Raw();
    if (!c.Then("Press almost any key to continue. ", "x")) return ::testing::AssertionFailure() << c.Raw();
    if (!c.Await(kMovePrompt, ++prompts)) return ::testing::AssertionFailure() << c.Raw();
  }
  // The log of the last night, page by page.
  c.Send("l");
  if (!c.Then("[L,S,C,1..9,Q] ", "l")) return ::testing::AssertionFailure() << "log" << c.Raw();
  const std::string head = "Daily Log for turn ";
  if (!c.ReadReport()) return ::testing::AssertionFailure() << "no end of report" << c.Raw();
  if (c.Raw().find(head) == std::string::npos) return ::testing::AssertionFailure() << "no log section";
  c.Send("x");
  if (!c.Then(kMovePrompt, "q", ++prompts)) return ::testing::AssertionFailure() << c.Raw();
  if (!c.Then("Do you really want to quit? [Y/N] ", "y")) return ::testing::AssertionFailure() << c.Raw();
  return QuitDoor(c, 2);
}

// The checks after a night that raised the turn to t.
void CheckNight(const TestDirectory& d, const GameData& before, const std::vector<FleetRecord>& fleetsBefore,
                int t) {
  SCOPED_TRACE("night that made turn " + std::to_string(t));
  const GameData g = GameOf(d);
  ASSERT_EQ(g.Turn, t);
  const std::vector<FleetRecord> fleets = FleetsOf(d);
  EXPECT_EQ(g.FleetCount, fleets.size());
  for (int e = 1; e <= g.PlayerCount; ++e) {
    if (!g.Empires[e].Active) continue;
    int n = 0;
    int32_t ships = 0;
    for (const FleetRecord& f : fleets)
      if (f.Empire == e) ++n, ships += f.Ships;
    EXPECT_EQ(g.Empires[e].FleetsInSpace, n) << "empire " << e;
    EXPECT_EQ(g.Empires[e].ShipsInSpace, ships) << "empire " << e;
  }
  if (!fleetsBefore.empty()) {  // the fleet step ran: the counts follow the owners
    for (int e = 1; e <= g.PlayerCount; ++e) {
      if (g.Empires[e].Finished) continue;
      int owned = 0;
      for (int p = 1; p <= 45; ++p) owned += g.Planets[p].Owner == e;
      EXPECT_EQ(g.Empires[e].PlanetCount, owned) << "empire " << e;
    }
  }
  // Each fleet stays in the file until the night whose section reports its
  // arrival, and the night it arrives is the one the travel rule gives.
  std::vector<Arrival> arrivals = ArrivalsIn(Section(d, t));
  std::vector<FleetRecord> left = fleets;
  for (const FleetRecord& f : fleetsBefore) {
    auto still = std::find_if(left.begin(), left.end(), [&](const FleetRecord& x) { return SameFleet(x, f); });
    const bool arrived = FleetArrived(before, f, t);
    if (still != left.end()) {
      EXPECT_FALSE(arrived) << "fleet " << int(f.From) << "->" << int(f.To) << " kept after its arrival";
      left.erase(still);
      continue;
    }
    EXPECT_TRUE(arrived) << "fleet " << int(f.From) << "->" << int(f.To) << " gone before its arrival";
    const std::string owner = before.Empires[f.Empire].Active ? before.Empires[f.Empire].Name : "Null";
    auto report = std::find_if(arrivals.begin(), arrivals.end(), [&](const Arrival& a) {
      return (a.name == owner || a.name == "Null") && a.planet == f.To && a.ships == f.Ships;
    });
    if (report == arrivals.end()) {
      ADD_FAILURE() << "no arrival report for fleet " << int(f.From) << "->" << int(f.To) << " of "
                    << f.Ships;
    } else {
      arrivals.erase(report);
    }
  }
  EXPECT_TRUE(left.empty()) << "fleets in the file that nobody launched";
}

TEST(GameFlow, FourCallersPlayAGameToItsEndAndItsDeletion) {
  TestDirectory d;
  // Day 0: Ann starts game 1, the others join it.
  {
    Caller c(d, "Ann");
    ASSERT_TRUE(ToMenu(c));
    c.Send("s");
    ASSERT_TRUE(c.Then("Please press almost any key to return to main menu. ", "x")) << c.Raw();
    ASSERT_TRUE(QuitDoor(c, 2));
  }
  for (int e = 2; e <= 4; ++e) {
    Caller c(d, kNames[e]);
    ASSERT_TRUE(ToMenu(c));
    c.Send("1");
    ASSERT_TRUE(c.Await("Your have been added to this game.")) << c.Raw();
    ASSERT_TRUE(c.Then("Please press almost any key to return to main menu. ", "x"));
    ASSERT_TRUE(QuitDoor(c, 2));
  }
  ASSERT_EQ(d.RunNight(11), 0);  // four players: ready
  EXPECT_TRUE(SlotOne(d).Ready);
  ASSERT_EQ(d.RunNight(11), 0);  // the game starts
  ASSERT_TRUE(SlotOne(d).InProgress);
  ASSERT_EQ(GameOf(d).Turn, 1);
  for (int e = 1; e <= 4; ++e) ASSERT_EQ(PlayerOf(d, e).PlayerNumber, e);

  bool surrendered = false;
  int night = 0;
  for (; night < 40 && SlotOne(d).InProgress; ++night) {
    const int turn = GameOf(d).Turn;
    SCOPED_TRACE("turn " + std::to_string(turn));
    std::vector<FleetRecord> expected = FleetsOf(d);
    for (int e = 1; e <= 4; ++e) {
      const EmpireRecord empire = GameOf(d).Empires[e];
      if (empire.Finished || !empire.Active) continue;
      const bool surrender = e == 4 && turn == 16;
      std::vector<FleetRecord> launched;
      ASSERT_TRUE(PlayDay(d, e, surrender, launched));
      surrendered = surrendered || surrender;
      expected.insert(expected.end(), launched.begin(), launched.end());
      const std::vector<FleetRecord> fleets = FleetsOf(d);
      ASSERT_EQ(fleets.size(), expected.size());
      for (size_t i = 0; i < fleets.size(); ++i) ASSERT_TRUE(SameFleet(fleets[i], expected[i])) << i;
      const GameData g = GameOf(d);
      EXPECT_EQ(g.Empires[e].LastPlayedTurn, turn);
      EXPECT_EQ(g.Empires[e].SurrenderPending, surrender);
      EXPECT_EQ(g.FleetCount, fleets.size());
    }
    const GameData before = GameOf(d);
    ASSERT_EQ(d.RunNight(1100 + night), 0);
    CheckNight(d, before, expected, turn + 1);
    if (HasFatalFailure()) return;
    if (surrendered && turn == 16) {
      // The surrender is carried out overnight: out of play, released.
      EXPECT_TRUE(GameOf(d).Empires[4].Finished);
      EXPECT_FALSE(GameOf(d).Empires[4].Active);
      EXPECT_EQ(PlayerOf(d, 4).Game, 0);
    }
  }
  ASSERT_TRUE(SlotOne(d).Completed) << "no winner after " << night << " nights";
  ASSERT_TRUE(surrendered);
  const GameData end = GameOf(d);
  ASSERT_EQ(end.EmpiresLeft, 1);
  int winner = 0;
  for (int e = 1; e <= 4; ++e)
    if (end.Empires[e].Winner) winner = e;
  ASSERT_NE(winner, 0);

  // Each admiral still to be told hears it on the next visit, once.
  for (int e = 1; e <= 3; ++e) {
    const GameData g = GameOf(d);
    ASSERT_TRUE(g.Empires[e].Finished);
    if (!g.Empires[e].Active) continue;
    Caller c(d, kNames[e]);
    ASSERT_TRUE(ToMenu(c));
    c.Send("1");
    const std::string notice = e == winner ? "You have won this game.  The empire is yours to command and rule."
                                           : "You have been eliminated from this game.  Your empire has been destroyed.";
    ASSERT_TRUE(c.Await(notice)) << kNames[e] << c.Raw();
    ASSERT_TRUE(c.Then("Press almost any key to continue. ", "x"));
    ASSERT_TRUE(c.Await(kMovePrompt));
    // The rest of the visit is an observer's: the top line stops after the turn.
    EXPECT_NE(c.Raw().find(".  \r\n", c.Raw().find(notice)), std::string::npos);
    c.Send("q");
    ASSERT_TRUE(c.Then("Do you really want to quit? [Y/N] ", "y"));
    ASSERT_TRUE(c.Await(kMenuPrompt, 2));
    EXPECT_EQ(Count(c.Raw(), "tart New Game"), 2) << "S offered again";
    ASSERT_TRUE(QuitDoor(c, 2));
    EXPECT_EQ(PlayerOf(d, e).Game, 0);
    EXPECT_EQ(PlayerOf(d, e).PlayerNumber, 0);
    // Only the victory is written to the game file.
    EXPECT_EQ(GameOf(d).Empires[e].Active, e != winner);
  }
  // Told once: a second visit of the first admiral is an observer's.
  {
    Caller c(d, kNames[1]);
    ASSERT_TRUE(ToMenu(c));
    c.Send("1");
    ASSERT_TRUE(c.Await(kMovePrompt)) << c.Raw();
    EXPECT_EQ(c.Raw().find("You are now free"), std::string::npos);
    EXPECT_NE(c.Raw().find("Fleet Admiral Null"), std::string::npos);
    c.Send("q");
    ASSERT_TRUE(c.Then("Do you really want to quit? [Y/N] ", "y"));
    ASSERT_TRUE(QuitDoor(c, 2));
  }
  EXPECT_EQ(GameOf(d).EmpiresLeft, 0);

  // Five nights of waiting, then the game's files go and the slot is free.
  for (int wait = 1; wait <= 5; ++wait) {
    ASSERT_EQ(d.RunNight(2000 + wait), 0);
    ASSERT_TRUE(d.Exists("AXGAME1.DAT")) << "night " << wait;
    ASSERT_TRUE(SlotOne(d).Completed);
  }
  ASSERT_EQ(d.RunNight(2006), 0);
  EXPECT_FALSE(d.Exists("AXGAME1.DAT"));
  EXPECT_FALSE(d.Exists("AXGAME1.LOG"));
  EXPECT_FALSE(d.Exists("AXGAME1.FLT"));
  const std::vector<uint8_t> master = d.Bytes("AXGAMES.DAT");
  ASSERT_EQ(master.size(), kMasterFileSize);
  EXPECT_EQ(std::vector<uint8_t>(master.begin(), master.begin() + kSlotSize), std::vector<uint8_t>(kSlotSize, 0));
}

}  // namespace
