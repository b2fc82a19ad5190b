// The one rule book through both of its callers: each change to a league
// game is made once by the hub's door for its caller and once by the hub
// for an order naming the same caller, from the same files. Both refuse
// alike, with the same words where both have them, and when they make the
// change they leave every file of the data directory byte for byte alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "door/door_state.h"
#include "door/fleet_launch.h"
#include "door/game_test_support.h"
#include "door/league_play.h"
#include "door/lobby.h"
#include "door/main_menu.h"
#include "records/data_guard.h"
#include "records/league_orders.h"
#include "records/league_test_support.h"
#include "records/records_state.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The hub of a league of slots 7 and 8: game 8 in progress on turn 20 (Ann
// with 30 ships on planet 1, Bob on planet 2, planet 3 neutral with 5),
// game 7 collecting players (Cy, then Dee), and Eve in the roster in no
// game. Each caller also has a record of the board's own.
class RulePaths : public gametest::GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    ASSERT_TRUE(axtest::WriteAllBytes(Path("AXLEAGUE.CFG"), "Board HUB\nHub HUB\nSlots 7 8\nLink NORTH /o /i /k\n"));
    std::string error;
    ASSERT_TRUE(LoadLeague(error)) << error;
    PutLeagueGame(8, 20, {"Ann@HUB", "Bob@HUB"});
    Commit c;
    GameSlot slots[8];
    LoadMasterFile(slots);
    slots[6].Open = true;
    for (const char* name : {"Cy@HUB", "Dee@HUB", "Eve@HUB"}) {
      PlayerRecord p;
      const uint16_t r = RosterRecord(c, name, p, true);
      if (name[0] == 'E') continue;
      p.Game = 7;
      p.PlayerNumber = static_cast<uint8_t>(CountPlayers(slots[6]) + 1);
      slots[6].Players[p.PlayerNumber] = r;
      StagePlayerIn(c, RosterName(), r, p);
    }
    StageMasterFile(c, slots);
    RunCommit(c);
    for (const char* name : {"Ann", "Bob", "Cy", "Dee", "Eve"}) Visit(name);
  }
  void TearDown() override {
    Records.League = LeagueConfig{};
    GameScreenTest::TearDown();
  }

  // A door start-up for the caller (the board's record, then the roster's).
  void Visit(const std::string& name) {
    Door = DoorState{};
    Kit.session.UserName = name;
    ASSERT_TRUE(IdentifyCaller());
    IdentifyLeagueCaller();
  }

  // The data directory's files, but the guard's lock, which only the
  // door's cycle takes here, and the screen the test captures.
  Files Snapshot() {
    Files files;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && Path(name) != DataGuardName() && name != "local.out")
        files[name] = axtest::ReadAllBytes(e.path().string());
    }
    return files;
  }
  void Restore(const Files& files) {
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.is_regular_file()) fs::remove(e.path());
    }
    for (const auto& [name, bytes] : files) ASSERT_TRUE(axtest::WriteAllBytes(Path(name), bytes));
  }

  // The names of the files that differ between a and b, "" when none does.
  static std::string Differences(const Files& a, const Files& b) {
    std::string names;
    for (const auto& [name, bytes] : a) {
      if (!b.count(name) || b.at(name) != bytes) names += " " + name;
    }
    for (const auto& [name, bytes] : b) {
      if (!a.count(name)) names += " " + name;
    }
    return names;
  }

  // The hub applies o, a member's caller's order: "" or the notice's words.
  std::string Hub(const LeagueOrder& o) {
    Commit c;
    const std::string refusal = ApplyLeagueOrder(c, Records.League, o);
    RunCommit(c);
    return refusal;
  }

  static LeagueOrder Order(OrderKind kind, const std::string& caller, int game) {
    LeagueOrder o;
    o.Kind = kind;
    o.Caller = caller + "@HUB";
    o.Game = static_cast<uint8_t>(game);
    o.Turn = 20;
    return o;
  }

};

// Changes game 8's data file, or the master file.
void ChangeGame(const std::function<void(GameData&)>& change) {
  GameData g;
  LoadGameData(8, g);
  change(g);
  SaveGameData(8, g);
}
void ChangeSlots(const std::function<void(GameSlot*)>& change) {
  GameSlot slots[8];
  LoadMasterFile(slots);
  change(slots);
  SaveMasterFile(slots);
}

TEST_F(RulePaths, TheLobbysRulesRefuseAndChangeAlike) {
  const struct {
    const char* what;
    std::function<void()> setup;
    const char* caller;
    OrderKind kind;
    int game;
    const char* refusal;  // the hub's notice; "" made
  } rows[] = {
      {"a caller in no game joins", nullptr, "Eve", OrderKind::Join, 7, ""},
      {"an admiral joins no second game", nullptr, "Ann", OrderKind::Join, 7, "You were already in a game."},
      {"a full game takes no one",
       [] {
         ChangeSlots([](GameSlot* s) {
           for (int i = 3; i <= 9; ++i) s[6].Players[i] = static_cast<uint16_t>(100 + i);
           s[6].Full = true;
         });
       },
       "Eve", OrderKind::Join, 7, "Game 7 had no room for any more players."},
      {"a game in progress takes no one", nullptr, "Eve", OrderKind::Join, 8,
       "Game 8 had no room for any more players."},
      {"a caller in no game creates one",
       [] { ChangeSlots([](GameSlot* s) { s[6] = GameSlot{}; }); }, "Eve", OrderKind::Create, 7, ""},
      {"an admiral creates no second game",
       [] { ChangeSlots([](GameSlot* s) { s[6] = GameSlot{}; }); }, "Ann", OrderKind::Create, 7,
       "You were already in a game."},
      {"no slot is free",
       [] {
         ChangeSlots([](GameSlot* s) {
           for (int i = 0; i < 6; ++i) s[i].Completed = true;
         });
       },
       "Eve", OrderKind::Create, 7, "All the league's games were in use."},
      {"a player leaves and the last moves into the gap", nullptr, "Cy", OrderKind::Leave, 7, ""},
      {"a game begun is not left", nullptr, "Ann", OrderKind::Leave, 8, "Game 8 had begun before you left it."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Files start = Snapshot();
    if (row.setup) row.setup();
    const Files before = Snapshot();
    Visit(row.caller);
    bool made = false;
    switch (row.kind) {
      case OrderKind::Create:
        made = CreateGame() == row.game;
        break;
      case OrderKind::Join:
        made = JoinGame(row.game) != 0;
        break;
      default:
        made = LeaveOpenGame(row.game);
        break;
    }
    const Files door = Snapshot();
    Restore(before);
    EXPECT_EQ(Hub(Order(row.kind, row.caller, row.game)), row.refusal);
    EXPECT_EQ(made, *row.refusal == '\0');
    EXPECT_EQ(Differences(Snapshot(), door), "") << "the door and the hub left different files";
    if (made) {
      EXPECT_NE(Differences(door, before), "");
    } else {
      EXPECT_EQ(Differences(door, before), "") << "a refused change wrote";
    }
    Restore(start);
  }
}

TEST_F(RulePaths, TheLaunchsRulesRefuseAndChangeAlike) {
  const auto pending = [] { ChangeGame([](GameData& g) { g.Empires[1].SurrenderPending = true; }); };
  const struct {
    const char* what;
    std::function<void()> setup;      // before Ann's visit
    std::function<void()> meanwhile;  // during it, before the launch
    int from, to, ships;
    const char* door;  // what the door's screen says; "" launched
    const char* hub;   // the words of the hub's notice
  } rows[] = {
      {"a launch", nullptr, nullptr, 1, 3, 20, "", ""},
      {"another's planet", nullptr, nullptr, 2, 3, 5, "You do not control that planet.",
       "You do not control that planet."},
      {"a neutral planet", nullptr, nullptr, 3, 1, 1, "You do not control that planet.",
       "You do not control that planet."},
      {"more ships than the planet has", nullptr, nullptr, 1, 3, 31, "You don't have that many ships.",
       "You don't have that many ships."},
      {"no ship at all", nullptr, nullptr, 1, 3, 0, "You don't have that many ships.",
       "You don't have that many ships."},
      {"an empty planet", [] { ChangeGame([](GameData& g) { g.Planets[1].Ships = 0; }); }, nullptr, 1,
       3, 1, "You have no ships on that planet.", "You have no ships on that planet."},
      {"a surrender pending", pending, nullptr, 1, 3, 5, "You are now powerless.",
       "Your ships in game 8 no longer responded to your controls: you were powerless."},
      {"a surrender asked on another node meanwhile", nullptr, pending, 1, 3, 5, "You are now powerless.",
       "you were powerless."},
      {"a night meanwhile", nullptr, [] { ChangeGame([](GameData& g) { g.Turn = 21; }); }, 1, 3, 5,
       "The galaxy has moved on to turn 21 meanwhile.",
       "Game 8 had moved on to turn 21 before your orders for turn 20 arrived."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Files start = Snapshot();
    if (row.setup) row.setup();
    const Files before = Snapshot();
    Visit("Ann");
    Door.InGameNumber = 8;
    LoadGameData(8, Door.InGameData, kModeReadDenyNone);
    Door.StoredData = Door.InGameData;
    Door.InGameMember = true;
    Door.ViewerEmpire = 1;
    if (row.meanwhile) row.meanwhile();
    const Files shown = Snapshot();
    Type(std::to_string(row.from) + "\r" + std::to_string(row.to) + "\r" + std::to_string(row.ships) + "\r");
    const std::string screen = Plain(CaptureLocal("x", [] { SendFleetCommand(); }));
    if (*row.door != '\0') {
      EXPECT_NE(screen.find(row.door), std::string::npos) << screen;
    }
    const Files door = Snapshot();

    Restore(before);
    if (row.meanwhile) row.meanwhile();
    LeagueOrder o = Order(OrderKind::Launch, "Ann", 8);
    o.From = static_cast<uint8_t>(row.from);
    o.To = static_cast<uint8_t>(row.to);
    o.Ships = row.ships;
    const std::string refusal = Hub(o);
    if (*row.hub == '\0') {
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(door.at("AXGAME8.FLT").size(), kFleetRecordSize);
    } else {
      EXPECT_NE(refusal.find(row.hub), std::string::npos) << refusal;
      EXPECT_EQ(Differences(door, shown), "") << "a refused launch wrote";
    }
    EXPECT_EQ(Differences(Snapshot(), door), "") << "the door and the hub left different files";
    Restore(start);
  }
}

}  // namespace
