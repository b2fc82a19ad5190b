// A game of one caller and three robot admirals, played through the real
// programs: the caller creates it in the door, the robots join it as the
// maintenance program adds them (records/robots.h), the night starts it
// two nights after the fourth joined, and day after day the caller
// launches through the door while the robots give their orders in the
// nights, until one empire is left; then the five nights of waiting and
// the deletion. After every night every fleet is accounted for: those in
// flight before it and those the robots launched in it either landed (the
// turn log tells it) or are in the fleet file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>
#include <vector>

#include "records/data_guard.h"
#include "records/galaxy_geometry.h"
#include "records/game_records.h"
#include "records/records_state.h"
#include "records/robots.h"
#include "records/data_dir_test_support.h"
#include "testing/screen_process.h"

using screen_test::Caller;
using screen_test::Count;
using screen_test::kMovePrompt;
using screen_test::QuitDoor;
using screen_test::TestDirectory;
using screen_test::ToMenu;

namespace {

GameData GameOf(const TestDirectory& d) { return GameDataIn(d.path); }

GameSlot SlotOne(const TestDirectory& d) { return SlotIn(d.path); }

std::vector<FleetRecord> FleetsOf(const TestDirectory& d) { return FleetsIn(d.path); }

std::string Text(const TestDirectory& d, const std::string& name) {
  const std::vector<uint8_t> b = d.Bytes(name);
  return std::string(b.begin(), b.end());
}

// The arrivals (reinforcements and battles) the turn log's section of turn
// t reports.
int ArrivalsIn(const TestDirectory& d, int t) {
  const std::string log = Text(d, "AXGAME1.LOG");
  const std::string head = "---" + std::to_string(t) + "\r\n";
  const size_t at = log.find(head);
  if (at == std::string::npos) return -1;
  const size_t end = log.find("\r\n---", at + head.size());
  const std::string section = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
  return Count(section, "nl1 has reinforced") + Count(section, "nl0 is attacking");
}

// The fleets the robots launched, as the night's log lines since `from` say.
int RobotLaunches(const std::string& log, size_t from) {
  static const std::regex line(R"(\(robot\) \[\d+\], (easy|fair|hard): (\d+) fleets? launched)");
  int n = 0;
  const std::string part = log.substr(from);
  for (std::sregex_iterator i(part.begin(), part.end(), line), e; i != e; ++i) n += std::stoi((*i)[2].str());
  return n;
}

// The caller's orders: half the ships of her strongest world at the
// nearest world she does not hold.
bool Order(const GameData& g, int e, FleetOrder& order) {
  int from = 0, to = 0;
  for (int p = 1; p <= kPlanetCount; ++p)
    if (g.Planets[p].Owner == e && (from == 0 || g.Planets[p].Ships > g.Planets[from].Ships)) from = p;
  if (from == 0 || g.Planets[from].Ships < 2) return false;
  for (int p = 1; p <= kPlanetCount; ++p)
    if (g.Planets[p].Owner != e && (to == 0 || PlanetDistanceSquared(g, from, p) < PlanetDistanceSquared(g, from, to)))
      to = p;
  order = {from, to, g.Planets[from].Ships / 2, g.Turn};
  return to != 0;
}

TEST(RobotGame, OneCallerAndThreeRobotsPlayAGameToItsEnd) {
  TestDirectory d;
  {
    Caller c(d, "Ann");
    ASSERT_TRUE(ToMenu(c));
    c.Send("s");
    ASSERT_TRUE(c.Then("Please press almost any key to return to main menu. ", "x")) << c.Raw();
    ASSERT_TRUE(QuitDoor(c, 2));
  }
  const std::vector<uint8_t> players = d.Bytes("AXPLAYER.LST");
  // The sysop adds three robots, as the maintenance program does.
  SetDataDirectory(d.path + "/");
  {
    DataGuardScope guard;
    for (RobotLevel level : {RobotLevel::kEasy, RobotLevel::kFair, RobotLevel::kHard}) {
      GameSlot slots[kGameSlots];
      LoadMasterFile(slots);
      Commit c;
      RobotRecord added;
      ASSERT_EQ(AddRobot(c, slots, 1, level, "", added), Refusal::kNone);
      RunCommit(c);
    }
  }
  SetDataDirectory("");
  EXPECT_EQ(d.Bytes("AXPLAYER.LST"), players);  // no robot enters the player list
  EXPECT_EQ(CountPlayers(SlotOne(d)), 4);
  ASSERT_EQ(d.RunNight(21), 0);
  EXPECT_TRUE(SlotOne(d).Ready);
  EXPECT_FALSE(SlotOne(d).InProgress);
  ASSERT_EQ(d.RunNight(22), 0);  // two nights after the fourth joined
  ASSERT_TRUE(SlotOne(d).InProgress);
  GameData g = GameOf(d);
  ASSERT_EQ(g.Turn, 1);
  EXPECT_EQ(g.Empires[1].Name, "Ann");
  for (int e = 2; e <= 4; ++e) {
    EXPECT_TRUE(WearsRobotMark(g.Empires[e].Name)) << g.Empires[e].Name;
    EXPECT_TRUE(IsRobotNumber(g.Empires[e].PlayerRecordNumber));
  }

  int callerFleets = 0, robotFleets = 0;
  bool listed = false;
  int night = 0;
  for (; night < 400 && SlotOne(d).InProgress; ++night) {
    g = GameOf(d);
    const int turn = g.Turn;
    SCOPED_TRACE("turn " + std::to_string(turn));
    FleetOrder order;
    if (g.Empires[1].Active && !g.Empires[1].Finished) {
      Caller c(d, "Ann");
      ASSERT_TRUE(ToMenu(c));
      c.Send("1");
      ASSERT_TRUE(c.Await(kMovePrompt)) << c.Raw();
      int prompts = 1;
      if (!listed) {
        // The player listing shows who is a robot.
        c.Send("p");
        ASSERT_TRUE(c.Then("Press almost any key to continue. ", "x")) << c.Raw();
        ASSERT_TRUE(c.Await(kMovePrompt, ++prompts));
        for (int e = 2; e <= 4; ++e)
          EXPECT_NE(c.Raw().find("Fleet Admiral " + g.Empires[e].Name), std::string::npos) << c.Raw();
        EXPECT_GE(Count(c.Raw(), " (robot)"), 3) << c.Raw();
        listed = true;
      }
      if (Order(g, 1, order)) {
        c.Send("s" + std::to_string(order.From) + "\r" + std::to_string(order.To) + "\r" + std::to_string(order.Ships) +
               "\r");
        ASSERT_TRUE(c.Await(kMovePrompt, ++prompts)) << c.Raw();
        ++callerFleets;
      }
      c.Send("q");
      ASSERT_TRUE(c.Then("Do you really want to quit? [Y/N] ", "y"));
      ASSERT_TRUE(QuitDoor(c, 2));
    }
    const std::vector<FleetRecord> before = FleetsOf(d);
    const GameData seen = GameOf(d);
    EXPECT_EQ(seen.FleetCount, before.size());
    const size_t logAt = Text(d, "AXDAILY.LOG").size();
    ASSERT_EQ(d.RunNight(1000 + night), 0);
    const int launched = RobotLaunches(Text(d, "AXDAILY.LOG"), logAt);
    robotFleets += launched;
    g = GameOf(d);
    ASSERT_EQ(g.Turn, turn + 1);
    const std::vector<FleetRecord> after = FleetsOf(d);
    const int arrived = ArrivalsIn(d, turn + 1);
    ASSERT_GE(arrived, 0);
    // Every fleet is counted: in flight before, or launched by a robot
    // tonight, it landed or it is still in flight.
    EXPECT_EQ(before.size() + static_cast<size_t>(launched), static_cast<size_t>(arrived) + after.size());
    EXPECT_EQ(g.FleetCount, after.size());
    for (int e = 1; e <= 4; ++e) {
      const EmpireRecord& empire = g.Empires[e];
      if (!empire.Active) continue;
      int n = 0;
      int32_t ships = 0;
      for (const FleetRecord& f : after)
        if (f.Empire == e) ++n, ships += f.Ships;
      EXPECT_EQ(empire.FleetsInSpace, n) << e;
      EXPECT_EQ(empire.ShipsInSpace, ships) << e;
      // A robot in play is never absent: it visited the turn it saw.
      if (e > 1 && !seen.Empires[e].Finished && !seen.Empires[e].SurrenderPending) {
        EXPECT_EQ(empire.LastPlayedTurn, turn) << empire.Name;
      }
    }
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(SlotOne(d).Completed) << "no end after " << night << " nights";
  EXPECT_GT(callerFleets, 0);
  EXPECT_GT(robotFleets, 0);
  // No robot ever abdicated for its absence.
  const std::string log = Text(d, "AXGAME1.LOG");
  EXPECT_EQ(log.find("(robot)\r\nnl1 has abdicated"), std::string::npos);
  const GameData end = GameOf(d);
  int winner = 0;
  for (int e = 1; e <= 4; ++e)
    if (end.Empires[e].Winner) winner = e;
  ASSERT_NE(winner, 0);
  // The bulletins and the Hall of Fame show the winner as the game does.
  EXPECT_NE(Text(d, "AXFAME.ASC").find(end.Empires[winner].Name), std::string::npos) << Text(d, "AXFAME.ASC");
  const std::string standings = Text(d, "AXSTAND1.ASC");
  for (int e = 2; e <= 4; ++e) EXPECT_NE(standings.find(end.Empires[e].Name), std::string::npos) << standings;

  // Five nights later the game is deleted and its robots are free again.
  for (int n = 0; n < 6 && d.Exists("AXGAME1.DAT"); ++n) ASSERT_EQ(d.RunNight(5000 + n), 0);
  EXPECT_FALSE(d.Exists("AXGAME1.DAT"));
  std::vector<RobotRecord> robots;
  const std::vector<uint8_t> list = d.Bytes("AXROBOTS.LST");
  ASSERT_TRUE(DecodeRobotList(std::string(list.begin(), list.end()), robots));
  ASSERT_EQ(robots.size(), 3u);
  for (const RobotRecord& r : robots) EXPECT_EQ(r.Player.Game, 0) << r.Player.Name;
  EXPECT_EQ(d.Bytes("AXPLAYER.LST").size(), kPlayerRecordSize);
}

}  // namespace
