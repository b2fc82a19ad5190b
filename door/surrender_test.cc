// The surrender request and the end-of-game notices with their file effects.
#include "door/surrender.h"

#include <gtest/gtest.h>

#include "door/door_state.h"
#include "door/game_screen.h"
#include "door/game_test_support.h"
#include "testing/screen_reader.h"

using axtest::Terminal;

namespace {

using axtest::FileBytes;
using gametest::GameScreenTest;
using gametest::SmallGame;

class SurrenderTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    WritePlayers({"Ann", "Bob", "Cy"});
    Door.CurrentPlayer = PlayerOnDisk(1);
    Door.DoorSlots[0] = GameSlot();
    Door.DoorSlots[0].InProgress = true;
  }
};

TEST_F(SurrenderTest, XAsksAfterTurnFifteenAndRecordsTheRequest) {
  GameData g = SmallGame();
  g.Turn = 16;
  StartVisit(g, true, 1);
  ShowStatusScreen();
  ShowPrompt();
  Type("Xn");
  WithKeys('x', [] { DoCommand(); });
  EXPECT_EQ(Line(20), "Do you really want surrender? [Y/N] No") << Dump();
  EXPECT_EQ(Line(21), "Good choice.  Never say die!");
  EXPECT_EQ(Attr(1, 21), 11);
  EXPECT_EQ(Line(23), "Press almost any key to continue.");
  EXPECT_EQ(Attr(1, 23), 14);
  EXPECT_EQ(Encoded(OnDisk()), Encoded(g));

  ShowPrompt();
  Type("xzY");  // keys other than Y and N are passed over
  WithKeys('x', [] { DoCommand(); });
  EXPECT_EQ(Line(19).substr(Line(19).size() - 1), "x");
  EXPECT_EQ(Line(20), "Do you really want surrender? [Y/N] Yes.");
  EXPECT_EQ(Line(21), "Your surrender notice has been forwarded to Fleet Admiral Null.");
  EXPECT_EQ(Attr(44, 21), 14);
  EXPECT_EQ(Line(22), "As soon as the admiral takes over, you'l be free to find another galaxy.");
  EXPECT_EQ(Line(23), "Press almost any key to continue.");
  GameData expect = g;
  expect.Empires[1].SurrenderPending = true;
  EXPECT_EQ(Encoded(OnDisk()), Encoded(expect));

  // The menu no longer offers the launch, and S answers that it is powerless.
  ShowStatusScreen();
  EXPECT_EQ(Attr(2, 18), 6);
  ShowPrompt();
  Type("s");
  WithKeys('x', [] { DoCommand(); });
  EXPECT_EQ(Line(19), "Your ships and planets no longer respond to your controls.  They are waiting");
}

TEST_F(SurrenderTest, ARequestMadeBeforeANightIsNotCarriedIntoTheNewTurn) {
  GameData g = SmallGame();
  g.Turn = 16;
  StartVisit(g, true, 1);
  ShowStatusScreen();
  GameData night = g;  // the daily event runs turn 17 meanwhile
  night.Turn = 17;
  SaveGameData(1, night, kModeWriteDenyAll);
  ShowPrompt();
  Type("XY");
  const std::string shown = Plain(CaptureLocal("x", [] { DoCommand(); }));
  EXPECT_EQ(Encoded(OnDisk()), Encoded(night));  // nothing written
  EXPECT_FALSE(Door.InGameData.Empires[1].SurrenderPending);
  const size_t notice = shown.find("The galaxy has moved on to turn 17 meanwhile.");
  ASSERT_NE(notice, std::string::npos) << shown;
  EXPECT_EQ(shown.find("Your surrender notice has been forwarded"), std::string::npos);
  EXPECT_NE(shown.find("This is turn 17.", notice), std::string::npos);
}

TEST_F(SurrenderTest, XIsIgnoredUpToTurnFifteenAndForObservers) {
  GameData g = SmallGame();
  g.Turn = 15;
  StartVisit(g, true, 1);
  const std::vector<uint8_t> before = FileBytes(Path("AXGAME1.DAT"));
  ShowPrompt();
  Type("X");
  DoCommand();
  EXPECT_EQ(Line(19), "Fleet Admiral Ann [1] enter your move > X");
  EXPECT_EQ(Line(20), "");
  g.Turn = 16;
  StartVisit(g, false, 0);
  ShowPrompt();
  Type("x");
  DoCommand();
  EXPECT_EQ(Line(19), "Fleet Admiral Null [0] enter your move > x");
  EXPECT_EQ(Line(20), "");
  Type("s");
  DoCommand();
  EXPECT_EQ(Line(21), "");
  EXPECT_EQ(FileBytes(Path("AXGAME1.DAT")).size(), before.size());
  EXPECT_FALSE(OnDisk().Empires[1].SurrenderPending);
}

#if AX_HAVE_VTERM
TEST_F(SurrenderTest, VictoryNoticeFreesTheCallerAndTheVisitGoesOnAsObserver) {
  GameData g = SmallGame();
  g.Empires[1].Finished = g.Empires[1].Winner = true;
  g.EmpiresLeft = 1;
  g.Empires[1].LastPlayedTurn = 3;
  SaveGameData(1, g, kModeWriteDenyAll, 1);
  // Any key ends the notice; then Q Y leaves the game.
  const std::string stream = CaptureLocal("qy", [] { PlayGame(1); });
  const std::string text = Plain(stream);
  EXPECT_NE(text.find("Fleet Admiral Ann\r\n\r\nYou have won this game.  The empire is yours to "
                      "command and rule.\r\nYou are now free to find another galaxy to conquer.\r\n"
                      "\r\n\r\nPress almost any key to continue. "),
            std::string::npos)
      << text;
  GameData expect = g;
  expect.Empires[1].Active = false;
  expect.EmpiresLeft = 0;
  EXPECT_EQ(Encoded(OnDisk()), Encoded(expect));  // no save as a member at the end
  EXPECT_FALSE(Door.InGameMember);
  EXPECT_EQ(Door.CurrentPlayer.Game, 0);
  EXPECT_EQ(PlayerOnDisk(1).Game, 0);
  EXPECT_EQ(PlayerOnDisk(1).PlayerNumber, 0);
  EXPECT_EQ(PlayerOnDisk(1).Name, "Ann");
  EXPECT_EQ(PlayerOnDisk(2).Game, 1);
  EXPECT_EQ(PlayerOnDisk(2).PlayerNumber, 2);

  // After the notice the status screen's first line stops after the turn.
  const size_t notice = stream.find("Press almost any key to continue. ");
  Terminal vt;
  vt.Feed(stream.substr(stream.find("\x1b[2J", notice)));
  EXPECT_EQ(vt.Text(1).substr(0, 17), "This is turn 7.  ");
  EXPECT_EQ(vt.Text(1).substr(17, 3), "   ");

  // A count already at 0 is not taken below it.
  g.EmpiresLeft = 0;
  SaveGameData(1, g, kModeWriteDenyAll);
  WritePlayers({"Ann", "Bob", "Cy"});
  Door.CurrentPlayer = PlayerOnDisk(1);
  CaptureLocal("qy", [] { PlayGame(1); });
  EXPECT_EQ(OnDisk().EmpiresLeft, 0);
  EXPECT_FALSE(OnDisk().Empires[1].Active);
}

TEST_F(SurrenderTest, EliminationNoticeLeavesTheGameFileAsItWas) {
  GameData g = SmallGame();
  g.Empires[2].Finished = true;
  g.Empires[2].PlanetCount = 0;
  g.Planets[2].Owner = 1;
  SaveGameData(1, g, kModeWriteDenyAll, 1);
  const std::vector<uint8_t> before = FileBytes(Path("AXGAME1.DAT"));
  Door.CurrentPlayer = PlayerOnDisk(2);
  const std::string text = Plain(CaptureLocal("qy", [] { PlayGame(1); }));
  EXPECT_NE(text.find("Fleet Admiral Bob\r\n\r\nYou have been eliminated from this game.  Your empire "
                      "has been destroyed.\r\nYou are now free to find another galaxy to hide in.\r\n"
                      "\r\n\r\nPress almost any key to continue. "),
            std::string::npos)
      << text;
  EXPECT_EQ(FileBytes(Path("AXGAME1.DAT")), before);
  EXPECT_EQ(PlayerOnDisk(2).Game, 0);
  EXPECT_EQ(PlayerOnDisk(2).PlayerNumber, 0);
  EXPECT_EQ(PlayerOnDisk(1).Game, 1);
  EXPECT_EQ(Door.CurrentPlayer.Game, 0);

  // A surrendered empire (Active cleared by the daily event) gets no notice.
  g.Empires[3].Finished = true;
  g.Empires[3].Active = false;
  SaveGameData(1, g, kModeWriteDenyAll);
  Door.CurrentPlayer = PlayerOnDisk(3);
  const std::string quiet = Plain(CaptureLocal("qy", [] { PlayGame(1); }));
  EXPECT_EQ(quiet.find("You are now free"), std::string::npos);
  EXPECT_EQ(PlayerOnDisk(3).Game, 1);
}
#endif

}  // namespace

namespace {

using gametest::SmallGame;

#if AX_HAVE_VTERM
TEST_F(SurrenderTest, NoticesAreDueAlsoOnceTheGameIsFinished) {
  // The night that decided the game also finished it: the slot is completed
  // and the start-up no longer counts the callers' records as naming it.
  Door.DoorSlots[0].InProgress = false;
  Door.DoorSlots[0].Completed = true;
  GameData g = SmallGame();
  g.Empires[1].Finished = g.Empires[1].Winner = true;
  g.Empires[2].Finished = true;
  g.EmpiresLeft = 1;
  SaveGameData(1, g, kModeWriteDenyAll, 1);
  Door.CurrentPlayer.Game = 0;
  std::string text = Plain(CaptureLocal("qy", [] { PlayGame(1); }));
  EXPECT_NE(text.find("You have won this game."), std::string::npos) << text;
  EXPECT_EQ(PlayerOnDisk(1).Game, 0);
  EXPECT_FALSE(OnDisk().Empires[1].Active);
  EXPECT_EQ(OnDisk().EmpiresLeft, 0);

  Door.CurrentPlayer = PlayerOnDisk(2);
  Door.CurrentPlayer.Game = 0;
  text = Plain(CaptureLocal("qy", [] { PlayGame(1); }));
  EXPECT_NE(text.find("You have been eliminated from this game."), std::string::npos) << text;
  EXPECT_EQ(PlayerOnDisk(2).Game, 0);

  // Told once: the records no longer name the game, so later visits are an
  // observer's even though the loser's empire is still marked active.
  Door.CurrentPlayer = PlayerOnDisk(2);
  text = Plain(CaptureLocal("qy", [] { PlayGame(1); }));
  EXPECT_EQ(text.find("You are now free"), std::string::npos);
  EXPECT_TRUE(OnDisk().Empires[2].Active);
  EXPECT_EQ(Door.ViewerEmpire, 0);

  // A caller who already plays in another game is not taken out of it.
  Door.CurrentPlayer = PlayerOnDisk(3);
  g.Empires[3].Finished = true;
  SaveGameData(1, g, kModeWriteDenyAll);
  Door.CurrentPlayer.Game = 2;
  text = Plain(CaptureLocal("qy", [] { PlayGame(1); }));
  EXPECT_EQ(text.find("You are now free"), std::string::npos);
  EXPECT_EQ(PlayerOnDisk(3).Game, 1);
}
#endif

}  // namespace
