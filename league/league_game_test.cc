// A league game played through the real programs on three boards: a hub
// (HUB) and two members (NORTH, SOUTH), each a data directory with its
// league file and the door, the night and the league program in it, each
// with its binkd on 127.0.0.1. Callers on every board create and join one
// league game through the door; the members' orders travel to the hub by
// binkd, the hub's night runs between the polls and its state travels back;
// night after night every board's callers launch fleets, then they
// surrender one by one until one admiral has won. After every exchange each
// member's replica of the league's files equals the hub's byte for byte,
// and every fleet a caller launched on any board is in the hub's fleet file
// before the night that moves it. Every packet is of the format sent today
// (version 2: compressed, acknowledging), so every link is compressed; the
// winner is in every board's Hall of Fame.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "records/game_records.h"
#include "testing/binkd.h"
#include "testing/screen_process.h"
#include "testing/temp_dir.h"

using screen_test::Caller;
using screen_test::kMenuPrompt;
using screen_test::kMovePrompt;
using screen_test::QuitDoor;
using screen_test::TestDirectory;
using screen_test::ToMenu;

namespace {

namespace fs = std::filesystem;

constexpr int kGame = 1;  // the league's slot
constexpr char kHubAddress[] = "1:1/1";
// What the night and the exchange leave the same on hub and member.
const char* const kLeagueFiles[] = {"AXLEAGUE.LST", "AXGAME1.DAT", "AXGAME1.FLT", "AXGAME1.LOG", "AXGAME1.MAP"};


// One board: its data directory (the door, the night and the league
// program linked in), and beside it its binkd's work directory, its file
// boxes and its link keys.
struct Board {
  std::string tag;
  std::string address;
  TestDirectory data;
  axtest::TempDir work{"league"};
  std::unique_ptr<axtest::BinkdNode> binkd;

  Board(std::string t, std::string a) : tag(std::move(t)), address(std::move(a)) {
    binkd = std::make_unique<axtest::BinkdNode>(work.path() + "/binkd", address, tag);
    fs::create_directories(work.path() + "/binkd");
  }
  std::string Out(const std::string& peer) const { return work.path() + "/out-" + peer; }
  std::string In(const std::string& peer) const { return work.path() + "/in-" + peer; }
  std::string Key(const std::string& peer) const { return work.path() + "/" + peer + ".key"; }
  std::string Bytes(const std::string& name) const { return axtest::ReadAllBytes(data.File(name)); }

  int Run(const std::vector<std::string>& argv) const { return data.RunQuietly(argv); }
  int League(const std::string& command) const { return Run({data.Program("axleague"), command, data.path}); }
};

// One caller of a board, named in failures as in the league.
Caller CallerOf(const Board& b, const std::string& name) { return Caller(b.data, name, name + "@" + b.tag); }

GameData GameIn(const Board& b) {
  const std::string bytes = b.Bytes("AXGAME1.DAT");
  GameData g;
  EXPECT_EQ(bytes.size(), kGameDataSize) << b.tag;
  if (bytes.size() == kGameDataSize) DecodeGameData(reinterpret_cast<const uint8_t*>(bytes.data()), g);
  return g;
}

GameSlot SlotIn(const Board& b) {
  const std::string bytes = b.Bytes("AXGAMES.DAT");
  GameSlot slots[8];
  EXPECT_EQ(bytes.size(), kMasterFileSize) << b.tag;
  if (bytes.size() == kMasterFileSize) DecodeSlots(reinterpret_cast<const uint8_t*>(bytes.data()), slots);
  return slots[kGame - 1];
}

std::vector<FleetRecord> FleetsIn(const Board& b) {
  const std::string bytes = b.Bytes("AXGAME1.FLT");
  std::vector<FleetRecord> out(bytes.size() / kFleetRecordSize);
  for (size_t i = 0; i < out.size(); ++i)
    DecodeFleet(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kFleetRecordSize, out[i]);
  return out;
}

// The roster's record r: its league name "Name@TAG".
std::string RosterName(const Board& b, int r) {
  const std::string all = b.Bytes("AXLEAGUE.LST");
  PlayerRecord p;
  if (r < 1 || all.size() < static_cast<size_t>(r) * kPlayerRecordSize) return "";
  DecodePlayer(reinterpret_cast<const uint8_t*>(all.data()) + (r - 1) * kPlayerRecordSize, p);
  return p.Name;
}

bool SameFleet(const FleetRecord& a, const FleetRecord& b) {
  return a.From == b.From && a.To == b.To && a.LaunchTurn == b.LaunchTurn && a.Empire == b.Empire &&
         a.Ships == b.Ships;
}

// An admiral's orders for the day, from the galaxy as its board shows it:
// half the ships of every planet it owns go to the first neutral planet,
// so that fleets from every board are in flight and planets change hands,
// while no empire attacks another.
std::vector<FleetRecord> Orders(const GameData& g, int e) {
  std::vector<FleetRecord> out;
  int target = 0;
  for (int p = 1; p <= 45 && target == 0; ++p)
    if (g.Planets[p].Owner == 0) target = p;
  if (target == 0) return out;
  for (int p = 1; p <= 45; ++p) {
    if (g.Planets[p].Owner != e || g.Planets[p].Ships < 2) continue;
    FleetRecord f;
    f.From = static_cast<uint8_t>(p);
    f.To = static_cast<uint8_t>(target);
    f.LaunchTurn = g.Turn;
    f.Empire = static_cast<uint8_t>(e);
    f.Ships = g.Planets[p].Ships / 2;
    out.push_back(f);
  }
  return out;
}

class LeagueGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (axtest::BinkdProgram().empty()) GTEST_SKIP() << "binkd is not installed (Debian package binkd): not run";
    if (!fs::exists(std::string(AX_BINARY_DIR) + "/axleague")) GTEST_SKIP() << "axleague is not built";
    hub_ = std::make_unique<Board>("HUB", kHubAddress);
    north_ = std::make_unique<Board>("NORTH", "1:1/2");
    south_ = std::make_unique<Board>("SOUTH", "1:1/3");
    boards_ = {hub_.get(), north_.get(), south_.get()};
    members_ = {north_.get(), south_.get()};
    // Every port is known before any configuration is written.
    std::string hubLinks;
    for (Board* m : members_) {
      const std::string password = "pw-" + m->tag;
      const std::string secret = "the league key of " + m->tag + " and HUB\n";
      Link(*hub_, *m, password, secret);
      Link(*m, *hub_, password, secret);
      hubLinks += "Link " + m->tag + " " + hub_->Out(m->tag) + " " + hub_->In(m->tag) + " " + hub_->Key(m->tag) + "\n";
    }
    WriteLeagueFile(*hub_, hubLinks);
    for (Board* m : members_)
      WriteLeagueFile(*m, "Link HUB " + m->Out("HUB") + " " + m->In("HUB") + " " + m->Key("HUB") + "\n");
    for (Board* b : boards_) {
      std::string error;
      ASSERT_TRUE(b->binkd->Start(error)) << b->tag << ": " << error;
    }
  }

  void Link(Board& from, const Board& to, const std::string& password, const std::string& secret) {
    from.binkd->AddLink({to.address, to.binkd->port(), password, from.Out(to.tag), from.In(to.tag)});
    ASSERT_TRUE(axtest::WriteAllBytes(from.Key(to.tag), secret));
    ASSERT_EQ(chmod(from.Key(to.tag).c_str(), 0600), 0);
  }

  void WriteLeagueFile(const Board& b, const std::string& links) {
    const std::string text = "League Orion        ; the test league\nBoard " + b.tag + "\nHub HUB\nSlots " +
                             std::to_string(kGame) + "\n" + links;
    ASSERT_TRUE(axtest::WriteAllBytes(b.data.File("AXLEAGUE.CFG"), text));
  }

  // The exchange around the hub's night, as the boards' schedulers run it:
  // the members put out their orders and poll the hub; the hub takes them
  // in, runs its night (when night > 0) and puts out the state; the members
  // poll again, take it in and run their own nights, which leave the
  // league's slot alone. `launched`, when given, are the fleets the
  // callers launched since the last exchange: each must be in the hub's
  // fleet file before its night.
  void Exchange(int night, const std::vector<FleetRecord>* launched = nullptr) {
    for (Board* m : members_) ASSERT_EQ(m->League("send"), 0) << m->tag;
    for (Board* m : members_) ASSERT_TRUE(m->binkd->Poll(kHubAddress)) << m->tag << m->binkd->LastPollLog();
    for (Board* m : members_) EXPECT_TRUE(fs::is_empty(m->Out("HUB"))) << m->tag << ": orders left behind";
    ASSERT_EQ(hub_->League("receive"), 0);
    if (launched != nullptr) {
      std::vector<FleetRecord> left = FleetsIn(*hub_);
      for (const FleetRecord& f : *launched) {
        auto at = std::find_if(left.begin(), left.end(), [&](const FleetRecord& x) { return SameFleet(x, f); });
        ASSERT_NE(at, left.end()) << "empire " << int(f.Empire) << "'s fleet " << int(f.From) << "->"
                                  << int(f.To) << " of " << f.Ships << " is not in the hub's fleet file";
        left.erase(at);
      }
    }
    if (night > 0) {
      setenv("AXSEED", std::to_string(night).c_str(), 1);
      ASSERT_EQ(hub_->Run({hub_->data.Program("axdaily"), "E"}), 0);
    }
    ASSERT_EQ(hub_->League("send"), 0);
    for (Board* m : members_) ASSERT_TRUE(m->binkd->Poll(kHubAddress)) << m->tag << m->binkd->LastPollLog();
    for (Board* m : members_) ASSERT_EQ(m->League("receive"), 0) << m->tag;
    // The members' own nights come after: they must leave the replica be.
    if (night > 0) {
      for (Board* m : members_) ASSERT_EQ(m->Run({m->data.Program("axdaily"), "E"}), 0) << m->tag;
    }
    ExpectReplicas();
  }

  // Every member's replica equals the hub's files: the league's slot in
  // the master file, the roster and the game's files (or the lack of one).
  void ExpectReplicas() {
    ASSERT_TRUE(hub_->data.Exists("AXLEAGUE.LST"));
    for (Board* m : members_) {
      SCOPED_TRACE(m->tag);
      const std::string hubMaster = hub_->Bytes("AXGAMES.DAT"), master = m->Bytes("AXGAMES.DAT");
      ASSERT_EQ(master.size(), kMasterFileSize);
      ASSERT_EQ(hubMaster.size(), kMasterFileSize);
      const size_t slot = (kGame - 1) * kSlotSize;
      EXPECT_EQ(master.substr(slot, kSlotSize), hubMaster.substr(slot, kSlotSize));
      for (const char* name : kLeagueFiles) {
        ASSERT_EQ(m->data.Exists(name), hub_->data.Exists(name)) << name;
        EXPECT_TRUE(m->Bytes(name) == hub_->Bytes(name)) << name << " differs from the hub's";
      }
      EXPECT_TRUE(fs::is_empty(m->In("HUB"))) << "packets not taken in";
      EXPECT_FALSE(fs::exists(m->data.File("AXLEAGUE.BAD"))) << "a packet was refused";
    }
    EXPECT_FALSE(fs::exists(hub_->data.File("AXLEAGUE.BAD"))) << "a packet was refused";
  }

  // The board and caller of game's empire e, from the roster's "Name@TAG".
  std::pair<Board*, std::string> Admiral(const GameData& g, int e) {
    const std::string name = RosterName(*hub_, g.Empires[e].PlayerRecordNumber);
    const size_t at = name.rfind('@');
    for (Board* b : boards_)
      if (at != std::string::npos && name.substr(at + 1) == b->tag) return {b, name.substr(0, at)};
    ADD_FAILURE() << "empire " << e << " has no league caller: \"" << name << "\"";
    return {nullptr, ""};
  }

  // A caller's day in the game: the fleets of Orders, or a surrender, then
  // out of the door. The fleets launched are added to launched.
  ::testing::AssertionResult PlayDay(Board& b, const std::string& name, int e, bool surrender,
                                     std::vector<FleetRecord>& launched) {
    const GameData g = GameIn(b);
    Caller c = CallerOf(b, name);
    if (auto r = ToMenu(c); !r) return r;
    c.Send(std::to_string(kGame));
    if (!c.Await(kMovePrompt)) return c.Fail("no move prompt");
    int prompts = 1;
    const std::vector<FleetRecord> orders = surrender ? std::vector<FleetRecord>() : Orders(g, e);
    if (!orders.empty()) {
      std::string keys;
      for (const FleetRecord& f : orders)
        keys += "s" + std::to_string(f.From) + "\r" + std::to_string(f.To) + "\r" + std::to_string(f.Ships) + "\r";
      c.Send(keys);
      prompts += static_cast<int>(orders.size());
      if (!c.Await(kMovePrompt, prompts)) return c.Fail("launches not taken");
      launched.insert(launched.end(), orders.begin(), orders.end());
    }
    if (surrender) {
      c.Send("x");
      if (!c.Then("Do you really want surrender? [Y/N] ", "y")) return c.Fail("no surrender question");
      if (!c.Then("Press almost any key to continue. ", "x")) return c.Fail("surrender not taken");
      if (!c.Await(kMovePrompt, ++prompts)) return c.Fail("no move prompt after the surrender");
    }
    c.Send("q");
    if (!c.Then("Do you really want to quit? [Y/N] ", "y")) return c.Fail("no quit question");
    return QuitDoor(c, 2);
  }

  std::unique_ptr<Board> hub_, north_, south_;
  std::vector<Board*> boards_, members_;
};

TEST_F(LeagueGame, ThreeBoardsPlayOneGameToItsEndByBinkd) {
  // Day 0: Bob on NORTH creates the league's game; once the exchange has
  // carried it, Ann on the hub, Dee on SOUTH and Cy on NORTH join.
  {
    Caller c = CallerOf(*north_, "Bob");
    ASSERT_TRUE(ToMenu(c));
    c.Send("s");
    ASSERT_TRUE(c.Then("Please press almost any key to return to main menu. ", "x")) << "no new game";
    ASSERT_TRUE(QuitDoor(c, 2));
  }
  ASSERT_TRUE(SlotIn(*north_).Open) << "the create is not in NORTH's replica";
  Exchange(0);
  ASSERT_TRUE(SlotIn(*hub_).Open) << "the hub has not made the game";
  ASSERT_TRUE(SlotIn(*south_).Open);
  for (auto [board, name] : {std::pair<Board*, const char*>{hub_.get(), "Ann"}, {south_.get(), "Dee"},
                             {north_.get(), "Cy"}}) {
    Caller c = CallerOf(*board, name);
    ASSERT_TRUE(ToMenu(c));
    c.Send(std::to_string(kGame));
    ASSERT_TRUE(c.Await("Your have been added to this game.")) << name;
    ASSERT_TRUE(c.Then("Please press almost any key to return to main menu. ", "x"));
    ASSERT_TRUE(QuitDoor(c, 2));
  }
  Exchange(0);
  EXPECT_EQ(CountPlayers(SlotIn(*hub_)), 4);
  Exchange(101);  // four players: ready
  ASSERT_TRUE(SlotIn(*hub_).Ready);
  Exchange(102);  // the game starts on the hub
  ASSERT_TRUE(SlotIn(*hub_).InProgress);
  ASSERT_EQ(GameIn(*hub_).Turn, 1);
  ASSERT_EQ(GameIn(*north_).Turn, 1);
  {
    const GameData g = GameIn(*hub_);
    ASSERT_EQ(g.PlayerCount, 4);
    std::map<std::string, int> perBoard;
    for (int e = 1; e <= 4; ++e) ++perBoard[Admiral(g, e).first ? Admiral(g, e).first->tag : ""];
    EXPECT_EQ(perBoard, (std::map<std::string, int>{{"HUB", 1}, {"NORTH", 2}, {"SOUTH", 1}}));
  }

  // Night after night of launches from every board until an admiral may
  // surrender (after turn 15), then one surrender a night, the last
  // empire's first, until one admiral is left.
  constexpr int kLastTurnBeforeSurrenders = 15;
  int night = 0, launchNights = 0;
  for (; night < 25 && SlotIn(*hub_).InProgress; ++night) {
    const GameData g = GameIn(*hub_);
    SCOPED_TRACE("turn " + std::to_string(g.Turn));
    int surrendering = 0;
    if (g.Turn > kLastTurnBeforeSurrenders)
      for (int e = g.PlayerCount; e >= 2 && surrendering == 0; --e)
        if (g.Empires[e].Active && !g.Empires[e].Finished) surrendering = e;
    std::vector<FleetRecord> launched;
    std::map<std::string, int> boardsLaunching;
    for (int e = 1; e <= g.PlayerCount; ++e) {
      if (!g.Empires[e].Active || g.Empires[e].Finished) continue;
      auto [board, name] = Admiral(g, e);
      ASSERT_NE(board, nullptr);
      const size_t before = launched.size();
      ASSERT_TRUE(PlayDay(*board, name, e, e == surrendering, launched));
      if (launched.size() > before) ++boardsLaunching[board->tag];
      EXPECT_EQ(GameIn(*board).Empires[e].SurrenderPending, e == surrendering);
    }
    if (boardsLaunching.size() == boards_.size()) ++launchNights;
    Exchange(1000 + night, &launched);
    if (HasFatalFailure()) return;
    const GameData after = GameIn(*hub_);
    EXPECT_EQ(after.Turn, g.Turn + 1);
    if (surrendering != 0) {
      EXPECT_TRUE(after.Empires[surrendering].Finished) << "empire " << surrendering;
    }
  }
  EXPECT_GE(launchNights, 10) << "nights with launches from every board";
  ASSERT_TRUE(SlotIn(*hub_).Completed) << "no winner after " << night << " nights";
  const GameData end = GameIn(*hub_);
  EXPECT_EQ(end.EmpiresLeft, 1);
  int winner = 0;
  for (int e = 1; e <= end.PlayerCount; ++e)
    if (end.Empires[e].Winner) winner = e;
  ASSERT_NE(winner, 0);
  EXPECT_TRUE(GameIn(*south_).Empires[winner].Winner);
  // Every board's own night has put the game in its Hall of Fame, the
  // members' from their replicas.
  for (Board* b : boards_) {
    const std::string name = RosterName(*hub_, end.Empires[winner].PlayerRecordNumber);
    EXPECT_NE(b->Bytes("AXFAME.ASC").find(name), std::string::npos) << b->tag << ": " << b->Bytes("AXFAME.ASC");
  }

  // The winner hears it on the next visit, on its own board; that it was
  // told travels to the hub, which frees its roster record, and back.
  auto [board, name] = Admiral(end, winner);
  ASSERT_NE(board, nullptr);
  {
    Caller c = CallerOf(*board, name);
    ASSERT_TRUE(ToMenu(c));
    c.Send(std::to_string(kGame));
    ASSERT_TRUE(c.Await("You have won this game.  The empire is yours to command and rule.")) << name;
    ASSERT_TRUE(c.Then("Press almost any key to continue. ", "x"));
    ASSERT_TRUE(c.Then(kMovePrompt, "q"));
    ASSERT_TRUE(c.Then("Do you really want to quit? [Y/N] ", "y"));
    ASSERT_TRUE(QuitDoor(c, 2));
  }
  Exchange(0);
  EXPECT_FALSE(GameIn(*hub_).Empires[winner].Active);
  EXPECT_EQ(GameIn(*hub_).EmpiresLeft, 0);
  const std::string roster = hub_->Bytes("AXLEAGUE.LST");
  const int record = end.Empires[winner].PlayerRecordNumber;
  ASSERT_GE(roster.size(), record * kPlayerRecordSize);
  PlayerRecord told;
  DecodePlayer(reinterpret_cast<const uint8_t*>(roster.data()) + (record - 1) * kPlayerRecordSize, told);
  EXPECT_EQ(told.Name, name + "@" + board->tag);
  EXPECT_EQ(told.Game, 0);
}

}  // namespace
