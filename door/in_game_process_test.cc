// The game screens as a caller meets them: the real axbbs on its standard
// input and output, its screens read back from a terminal emulator, the
// files checked after each action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/game_test_support.h"
#include "records/game_records.h"
#include "records/data_dir_test_support.h"
#include "testing/screen_process.h"

using screen_test::ScreenProcess;
using screen_test::TestDirectory;

namespace {

constexpr char kMovePrompt[] = "] enter your move > ";

// A data directory with game 1 in progress: Ann (empire 1) and Bob (2) play.
void WriteGame(const TestDirectory& d, const GameData& g) {
  GameSlot slots[8];
  slots[0].InProgress = true;
  slots[0].Players[1] = 1;
  slots[0].Players[2] = 2;
  gametest::PutMasterFile(d.path, slots);
  gametest::PutPlayerList(d.path, {gametest::Player("Ann", 1, 1, 1), gametest::Player("Bob", 2, 1, 2)});
  gametest::PutGameData(d.path, 1, g);
}

GameData GameOf(const TestDirectory& d, int n = 1) { return GameDataIn(d.path, n); }

// The caller's run up to the first prompt in game 1 (display mode 1: ANSI
// in colour, 2: monochrome).
::testing::AssertionResult EnterGameOne(ScreenProcess& p, const TestDirectory& d,
                                        const std::string& name, char mode = '1') {
  if (!p.Start(d.path, {d.Program("axbbs"), "/N:" + name, "/C:1"}, ScreenProcess::kRemote))
    return ::testing::AssertionFailure() << "start";
  if (!p.SendAfter("pick a display mode", std::string(1, mode)))
    return ::testing::AssertionFailure() << "no display-mode menu" << p.screen.Dump();
  if (!p.SendAfter("Press almost any key to begin. ", "x"))
    return ::testing::AssertionFailure() << "no title" << p.screen.Dump();
  if (!p.SendAfter("Your Selection : ", "1")) return ::testing::AssertionFailure() << p.screen.Dump();
  if (!p.WaitForText(kMovePrompt)) return ::testing::AssertionFailure() << "no prompt" << p.screen.Dump();
  return ::testing::AssertionSuccess();
}

// Sends keys and waits for the next move prompt written after them.
::testing::AssertionResult Command(ScreenProcess& p, const std::string& keys,
                                   const std::string& prompt = kMovePrompt) {
  p.screen.ClearRaw();
  p.Send(keys);
  if (!p.WaitForBytes(prompt)) return ::testing::AssertionFailure() << keys << p.screen.Dump();
  return ::testing::AssertionSuccess();
}

// Leaves the game and the door.
::testing::AssertionResult QuitAll(ScreenProcess& p) {
  p.screen.ClearRaw();
  p.Send("qy");
  if (!p.WaitForBytes("Your Selection : ")) return ::testing::AssertionFailure() << p.screen.Dump();
  p.Send("q");
  if (p.WaitExit() != 0) return ::testing::AssertionFailure() << "exit";
  return ::testing::AssertionSuccess();
}

class InGameProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  }
};

TEST_F(InGameProcessTest, StatusScreenPromptAndASpaceThatSkipsTheTable) {
  TestDirectory d;
  WriteGame(d, gametest::SmallGame());
  ScreenProcess p;
  ASSERT_TRUE(EnterGameOne(p, d, "Ann"));
  const auto& s = p.screen;
  EXPECT_EQ(s.TrimmedLine(1), "This is turn 7.  You have Zero ships in Zero fleets in deep space.");
  EXPECT_EQ(s.TrimmedLine(2), "Planet Cont Prod Ships    Planet Cont Prod Ships    Planet Cont Prod Ships");
  EXPECT_EQ(s.Line(3).substr(0, 22), "     1    1   10    25");
  EXPECT_EQ(s.Line(4).substr(0, 22), "     2    2   10     8");
  EXPECT_EQ(s.TrimmedLine(18),
            "[S]end Fleet [M]ap [P]layers [W]orld Data [T]ime [I]nstructions [L]og [Q]uit");
  EXPECT_EQ(s.TrimmedLine(19), "Fleet Admiral Ann [1] enter your move >");
  EXPECT_EQ(s.At(11, 3).Attribute(), 11);
  EXPECT_EQ(s.At(11, 4).Attribute(), 10);
  EXPECT_EQ(s.At(2, 18).Attribute(), 15);
  EXPECT_EQ(s.At(44, 18).Attribute(), 6);
  EXPECT_EQ(s.At(1, 19).Attribute(), 11);
  EXPECT_EQ(s.At(18, 19).Attribute(), 6);
  EXPECT_EQ(s.At(20, 19).Attribute(), 14);

  // A bad key rings and is not echoed; a space typed with W skips the table
  // but not the menu.
  const int bells = s.Bells();
  ASSERT_TRUE(Command(p, "z"
                         "W "));
  EXPECT_GT(s.Bells(), bells);
  EXPECT_EQ(s.TrimmedLine(1), "This is turn 7.  You have Zero ships in Zero fleets in deep space.");
  EXPECT_EQ(s.TrimmedLine(2), "");
  EXPECT_EQ(s.TrimmedLine(3), "");
  EXPECT_EQ(s.TrimmedLine(18),
            "[S]end Fleet [M]ap [P]layers [W]orld Data [T]ime [I]nstructions [L]og [Q]uit");
  ASSERT_TRUE(Command(p, "w"));
  EXPECT_EQ(s.Line(3).substr(0, 22), "     1    1   10    25");

  // C then W: the same screen in the other palette.
  ASSERT_TRUE(Command(p, "c"));
  ASSERT_TRUE(Command(p, "w"));
  EXPECT_EQ(s.At(11, 3).Attribute(), 15);
  EXPECT_EQ(s.At(11, 4).Attribute(), 7);
  ASSERT_TRUE(QuitAll(p));
  EXPECT_EQ(GameOf(d).Empires[1].LastPlayedTurn, 7);
}

TEST_F(InGameProcessTest, LaunchDialogueAndItsErrorScreen) {
  TestDirectory d;
  WriteGame(d, gametest::SmallGame());
  ScreenProcess p;
  ASSERT_TRUE(EnterGameOne(p, d, "Ann"));
  const auto& s = p.screen;
  const std::string row4 = s.Line(4);
  ASSERT_TRUE(p.SendAfter(kMovePrompt, "s"));
  ASSERT_TRUE(p.WaitForText("World to launch fleet from : ")) << s.Dump();
  EXPECT_EQ(s.TrimmedLine(19), "Launch Fleet");
  EXPECT_EQ(s.At(1, 19).Attribute(), 14);
  p.Send("1\r");
  ASSERT_TRUE(p.WaitForText("World to send fleet to : ")) << s.Dump();
  p.Send("16\r");
  ASSERT_TRUE(p.WaitForText("Number of ships to send in fleet : ")) << s.Dump();
  EXPECT_EQ(s.TrimmedLine(20), "World to launch fleet from : 1");
  EXPECT_EQ(s.At(30, 20).Attribute(), 15);
  ASSERT_TRUE(Command(p, "5\r"));
  EXPECT_EQ(s.TrimmedLine(1), "This is turn 7.  You have 5 ships in 1 fleet in deep space.");
  EXPECT_EQ(s.Line(3).substr(16, 6), "    20");
  EXPECT_EQ(s.At(22, 3).Attribute(), 11);
  EXPECT_EQ(s.Line(4), row4);
  EXPECT_EQ(d.Bytes("AXGAME1.FLT"), (std::vector<uint8_t>{1, 16, 7, 0, 1, 5, 0, 0, 0}));
  EXPECT_EQ(GameOf(d).Planets[1].Ships, 20);
  EXPECT_EQ(GameOf(d).FleetCount, 1);

  // An invalid answer: the error screen, a key, and nothing changed.
  ASSERT_TRUE(p.SendAfter(kMovePrompt, "S"));
  ASSERT_TRUE(p.SendAfter("World to launch fleet from : ", "abc\r"));
  ASSERT_TRUE(p.WaitForText("Press almost any key to continue. ")) << s.Dump();
  EXPECT_EQ(s.TrimmedLine(19), "Input Error - Fleet Launch Cancelled");
  EXPECT_EQ(s.TrimmedLine(20), "abc must be a number.");
  EXPECT_EQ(s.At(1, 19).Attribute(), 140);
  EXPECT_EQ(s.At(13, 19).Attribute(), 12);
  ASSERT_TRUE(Command(p, "x"));
  EXPECT_EQ(d.Bytes("AXGAME1.FLT").size(), 9u);

  // The distance calculator, and the singular "turn".
  ASSERT_TRUE(p.SendAfter(kMovePrompt, "d"));
  ASSERT_TRUE(p.SendAfter("World A : ", "1\r"));
  ASSERT_TRUE(p.SendAfter("World B : ", "1\r"));
  ASSERT_TRUE(p.WaitForText("Press almost any key to continue. ")) << s.Dump();
  EXPECT_EQ(s.TrimmedLine(22), "The planets are 0.00 spaces apart.  It would take 1 turn to travel that far.");
  EXPECT_EQ(s.At(51, 22).Attribute(), 11);
  ASSERT_TRUE(Command(p, "x"));
  ASSERT_TRUE(QuitAll(p));
  GameData g = GameOf(d);
  EXPECT_EQ(g.Planets[1].Ships, 20);
  EXPECT_EQ(g.Empires[1].ShipsInSpace, 5);
  EXPECT_EQ(g.Empires[1].LastPlayedTurn, 7);
}

TEST_F(InGameProcessTest, TurnLogStopsOnSpaceAndOnQAtThePause) {
  TestDirectory d;
  WriteGame(d, gametest::SmallGame());
  std::string log = "---1\r\nmk1 Map available in AXGAME1.MAP.\r\nnl1\r\n---7\r\n";
  for (int i = 1; i <= 40; ++i) log += "nl1news item " + std::to_string(i) + "\r\n";
  axtest::WriteAllBytes(d.File("AXGAME1.LOG"), log);
  ScreenProcess p;
  ASSERT_TRUE(EnterGameOne(p, d, "Ann"));
  const auto& s = p.screen;

  ASSERT_TRUE(p.SendAfter(kMovePrompt, "l"));
  ASSERT_TRUE(p.WaitForText("[L,S,C,1..9,Q] ")) << s.Dump();
  EXPECT_EQ(s.FindLine("Read L)ast turn, S)ince last played, or C)omplete log? [L,S,C,1..9,Q]"), 19);
  // C with a space right behind it: the listing ends at once, with no end
  // message and no key wait.
  p.screen.ClearRaw();
  p.Send("c ");
  ASSERT_TRUE(p.WaitForBytes(kMovePrompt)) << s.Dump();
  EXPECT_EQ(s.Raw().find("Daily Log for turn"), std::string::npos);
  EXPECT_EQ(s.Raw().find("End Report"), std::string::npos);

  // A full page pauses; Q there ends the listing and the status screen is
  // drawn again.
  ASSERT_TRUE(p.SendAfter(kMovePrompt, "L"));
  ASSERT_TRUE(p.SendAfter("[L,S,C,1..9,Q] ", "C"));
  ASSERT_TRUE(p.WaitForText("--- Pause ([Q]uit) ---")) << s.Dump();
  EXPECT_TRUE(s.Contains("news item 19"));
  EXPECT_FALSE(s.Contains("news item 20"));
  p.screen.ClearRaw();
  p.Send("q");
  ASSERT_TRUE(p.WaitForBytes(kMovePrompt)) << s.Dump();
  EXPECT_EQ(s.Raw().find("news item 20"), std::string::npos);
  EXPECT_EQ(s.Raw().find("End Report"), std::string::npos);
  EXPECT_EQ(s.TrimmedLine(2), "Planet Cont Prod Ships    Planet Cont Prod Ships    Planet Cont Prod Ships");

  // Any other key at the pause goes on; the report ends with its message.
  ASSERT_TRUE(p.SendAfter(kMovePrompt, "l"));
  ASSERT_TRUE(p.SendAfter("[L,S,C,1..9,Q] ", "1"));
  ASSERT_TRUE(p.SendAfter("--- Pause ([Q]uit) ---", "x"));
  ASSERT_TRUE(p.WaitForText("End Report.  Press almost any key to continue")) << s.Dump();
  EXPECT_TRUE(s.Contains("news item 40"));
  EXPECT_FALSE(s.Contains("--- Pause"));
  EXPECT_FALSE(s.Contains("Map available"));
  ASSERT_TRUE(Command(p, "x"));
  ASSERT_TRUE(QuitAll(p));
}

TEST_F(InGameProcessTest, MapBlinksTheChosenEmpireAndObserverSeesNullEmpire) {
  TestDirectory d;
  WriteGame(d, gametest::SmallGame());
  ScreenProcess p;
  ASSERT_TRUE(EnterGameOne(p, d, "Ann"));
  const auto& s = p.screen;
  ASSERT_TRUE(p.SendAfter(kMovePrompt, "m"));
  ASSERT_TRUE(p.WaitForText("Press player number or almost other any key to continue. ")) << s.Dump();
  EXPECT_EQ(s.FindLine("Press player number"), 23);
  EXPECT_EQ(s.At(6, 2).ch, '1');
  EXPECT_EQ(s.At(6, 2).Attribute(), 11);
  EXPECT_EQ(s.At(18, 2).Attribute(), 10);
  p.screen.ClearRaw();
  p.Send("2");
  ASSERT_TRUE(p.WaitForBytes("\x1b[u"));  // the cursor put back after the redraw
  EXPECT_EQ(s.At(18, 2).Attribute(), 138);
  EXPECT_EQ(s.At(6, 2).Attribute(), 11);
  ASSERT_TRUE(Command(p, "x"));
  EXPECT_TRUE(s.Contains("Planet Cont Prod Ships"));

  // The listing of the empires.
  ASSERT_TRUE(p.SendAfter(kMovePrompt, "p"));
  ASSERT_TRUE(p.WaitForText("Press almost any key to continue. ")) << s.Dump();
  EXPECT_EQ(s.TrimmedLine(9), "Player Listing");
  EXPECT_EQ(s.TrimmedLine(12), "    1    Fleet Admiral Ann" + std::string(39, ' ') + "    1");
  ASSERT_TRUE(Command(p, "x"));
  ASSERT_TRUE(QuitAll(p));

  // A caller outside the game visits as an observer: empire 0, S does
  // nothing, the game file is not written.
  const std::vector<uint8_t> before = d.Bytes("AXGAME1.DAT");
  ScreenProcess o;
  ASSERT_TRUE(EnterGameOne(o, d, "Dee"));
  EXPECT_EQ(o.screen.TrimmedLine(1), "This is turn 7.");
  EXPECT_EQ(o.screen.TrimmedLine(19), "Fleet Admiral Null [0] enter your move >");
  EXPECT_EQ(o.screen.At(1, 19).Attribute(), 14);
  ASSERT_TRUE(Command(o, "s"));
  EXPECT_EQ(o.screen.TrimmedLine(19), "Fleet Admiral Null [0] enter your move >");
  ASSERT_TRUE(QuitAll(o));
  EXPECT_EQ(d.Bytes("AXGAME1.DAT"), before);
}

}  // namespace
