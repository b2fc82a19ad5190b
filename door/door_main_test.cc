// The door as callers meet it: the real axbbs run as a caller on its
// standard input and output (or at the sysop's console on a terminal), its
// screens read back from a terminal emulator, the files checked after each
// action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/game_records.h"
#include "records/record_format.h"
#include "testing/screen_process.h"

using screen_test::TestDirectory;
using screen_test::ScreenProcess;
using screen_test::Terminal;

namespace {

constexpr char kMenuPrompt[] = "Your Selection : ";

GameSlot SlotOf(const TestDirectory& d, int n) {
  std::vector<uint8_t> m = d.Bytes("AXGAMES.DAT");
  GameSlot slots[8];
  EXPECT_EQ(m.size(), kMasterFileSize);
  if (m.size() == kMasterFileSize) DecodeSlots(m.data(), slots);
  return slots[n - 1];
}

PlayerRecord PlayerOf(const TestDirectory& d, int r) {
  std::vector<uint8_t> all = d.Bytes("AXPLAYER.LST");
  PlayerRecord p;
  EXPECT_GE(all.size(), static_cast<size_t>(r) * kPlayerRecordSize);
  if (all.size() >= static_cast<size_t>(r) * kPlayerRecordSize)
    DecodePlayer(&all[(r - 1) * kPlayerRecordSize], p);
  return p;
}

void PutSlots(const TestDirectory& d, const GameSlot slots[8]) {
  std::vector<uint8_t> buf(kMasterFileSize);
  EncodeSlots(slots, buf.data());
  axtest::WriteAllBytes(d.File("AXGAMES.DAT"), buf);
}

void PutPlayers(const TestDirectory& d, const std::vector<PlayerRecord>& players) {
  std::vector<uint8_t> buf(players.size() * kPlayerRecordSize);
  for (size_t i = 0; i < players.size(); ++i) EncodePlayer(players[i], &buf[i * kPlayerRecordSize]);
  axtest::WriteAllBytes(d.File("AXPLAYER.LST"), buf);
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Reads the program's output until done() holds (true) or 20 seconds pass.
template <typename F>
bool PumpUntil(ScreenProcess& p, F done) {
  for (int i = 0; i < 1000 && !done(); ++i) p.Pump(20);
  return done();
}

// A caller's run up to the main menu: display mode `mode`, title, menu.
::testing::AssertionResult EnterAsCaller(ScreenProcess& p, const TestDirectory& d,
                                         const std::string& name, char mode = '1',
                                         std::vector<std::string> extra = {}) {
  std::vector<std::string> argv = {d.Program("axbbs"), "/N:" + name, "/C:1"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  if (!p.Start(d.path, argv, ScreenProcess::kRemote)) return ::testing::AssertionFailure() << "start";
  if (!p.SendAfter("pick a display mode", std::string(1, mode)))
    return ::testing::AssertionFailure() << "no display-mode menu" << p.screen.Dump();
  if (!p.SendAfter("Press almost any key to begin. ", "x"))
    return ::testing::AssertionFailure() << "no title" << p.screen.Dump();
  if (!p.WaitForText(kMenuPrompt)) return ::testing::AssertionFailure() << "no menu" << p.screen.Dump();
  return ::testing::AssertionSuccess();
}

// Quits from the main menu and expects a normal end.
::testing::AssertionResult QuitToBbs(ScreenProcess& p) {
  if (!p.SendAfter(kMenuPrompt, "q")) return ::testing::AssertionFailure() << p.screen.Dump();
  if (!p.WaitForText("Please wait.  Returning to the BBS."))
    return ::testing::AssertionFailure() << p.screen.Dump();
  int rc = p.WaitExit();
  if (rc != 0) return ::testing::AssertionFailure() << "exit code " << rc;
  return ::testing::AssertionSuccess();
}

// One lobby action of one caller's visit: from the menu, key, wait for the
// answer text, return to the menu and quit.
::testing::AssertionResult Visit(const TestDirectory& d, const std::string& name,
                                 const std::string& keys, const std::string& answer,
                                 std::string* screenText = nullptr) {
  ScreenProcess p;
  ::testing::AssertionResult in = EnterAsCaller(p, d, name);
  if (!in) return in;
  p.Send(keys);
  if (!p.WaitForText(answer)) return ::testing::AssertionFailure() << name << ": " << p.screen.Dump();
  if (screenText) *screenText = p.screen.Dump();
  p.Send("x");
  return QuitToBbs(p);
}

TEST(DoorMainMenu, TitleAndMenuScreensInColourAndMonochrome) {
  TestDirectory d;
  struct Case {
    char mode;
    uint8_t title, version, list, none, key, rest, prompt;
  } cases[] = {
      {'1', 0x0E, 0x03, 0x0A, 0x0E, 0x0F, 0x09, 0x0B},
      {'2', 0x0F, 0x07, 0x07, 0x07, 0x0F, 0x07, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("display mode ") + c.mode);
    ScreenProcess p;
    ASSERT_TRUE(p.Start(d.path, {d.Program("axbbs"), "/N:Ann_Smith", "/C:1"}, ScreenProcess::kRemote));
    ASSERT_TRUE(p.WaitForText("pick a display mode")) << p.screen.Dump();
    // Without the A parameter the caller is offered Q, 1 and 2 only.
    EXPECT_TRUE(p.screen.Contains("       \"Q\" None - Exit game now"));
    EXPECT_TRUE(p.screen.Contains("       \"1\" ANSI Color"));
    EXPECT_TRUE(p.screen.Contains("       \"2\" ANSI Monochrome"));
    EXPECT_FALSE(p.screen.Contains("AVATAR"));
    EXPECT_FALSE(p.screen.Contains("Direct Video"));
    p.Send("3");  // not offered: ignored
    p.Send(std::string(1, c.mode));
    ASSERT_TRUE(p.WaitForText("Press almost any key to begin. ")) << p.screen.Dump();
    const Terminal& s = p.screen;
    EXPECT_EQ(s.TrimmedLine(1), "Astrarch version 1.05.");
    EXPECT_EQ(s.TrimmedLine(3), "Portico version 1.38.");
    EXPECT_EQ(s.FindLine("Press almost any key to begin."), 24);
    EXPECT_EQ(s.AttributeOf("Astrarch"), c.title);
    EXPECT_EQ(s.AttributeOf(" version 1.05."), c.version);
    EXPECT_EQ(s.AttributeOf("Portico"), 0x0F);
    p.Send("x");
    ASSERT_TRUE(p.WaitForText(kMenuPrompt)) << s.Dump();
    std::vector<std::string> expect = {
        "Astrarch main menu",
        "",
        "Game(s) in progress     : None",
        "Game(s) finished        : None",
        "Game(s) needing players : None",
        "Game involved in        : None",
        "",
        "",
        "Instructions and Rules",
        "Start New Game",
        "1..8 Go to Specific Game",
        "Quit back to the BBS.",
        "",
        "Your Selection :",
    };
    for (size_t i = 0; i < expect.size(); ++i)
      EXPECT_EQ(s.TrimmedLine(static_cast<int>(i) + 1), expect[i]) << "line " << i + 1;
    EXPECT_EQ(s.AttributeOf("Game(s) in progress"), c.list);
    EXPECT_EQ(s.At(26, 3).Attribute(), c.none);  // " None"
    EXPECT_EQ(s.At(27, 6).Attribute(), 0x0F);    // the caller's game: "None"
    EXPECT_EQ(s.At(1, 9).Attribute(), c.key);
    EXPECT_EQ(s.At(2, 9).Attribute(), c.rest);
    EXPECT_EQ(s.AttributeOf("1..8"), c.key);
    EXPECT_EQ(s.AttributeOf("Your Selection"), c.prompt);
    ASSERT_TRUE(QuitToBbs(p));
    EXPECT_EQ(s.AttributeOf("Quit"), 0x0F);
    EXPECT_EQ(s.AttributeOf("Please wait."), 0x07);
  }
  // The caller was added to the player list once.
  EXPECT_EQ(d.Bytes("AXPLAYER.LST").size(), kPlayerRecordSize);
  EXPECT_EQ(PlayerOf(d, 1).Name, "Ann Smith");
  EXPECT_FALSE(d.Exists("AXGAMES.DAT"));
}

// Several callers fill one game one after another, the daily event marks it
// ready and starts it, and the players find it in progress.
TEST(DoorLobby, CallersFillAGameAndTheDailyEventStartsIt) {
  TestDirectory d;
  std::string screen;
  ASSERT_TRUE(Visit(d, "Ann", "s", "The game's number is ", &screen));
  EXPECT_NE(screen.find("Your new game has been initialized.  As soon as 4 or more players have"),
            std::string::npos);
  EXPECT_EQ(d.Bytes("AXGAMES.DAT").size(), kMasterFileSize);
  GameSlot s = SlotOf(d, 1);
  EXPECT_TRUE(s.Open);
  EXPECT_EQ(s.Players[1], 1);
  EXPECT_EQ(PlayerOf(d, 1).Game, 1);
  EXPECT_EQ(PlayerOf(d, 1).PlayerNumber, 1);

  struct Join {
    const char* name;
    int entry;
    const char* when;
  } joins[] = {
      {"Bob", 2, "This game will start the two days after the fourth player has joined."},
      {"Cy", 3, "This game will start the two days after the fourth player has joined."},
      {"Dee", 4, "This game will start in two days."},
  };
  for (const Join& j : joins) {
    SCOPED_TRACE(j.name);
    ASSERT_TRUE(Visit(d, j.name, "1", j.when, &screen));
    EXPECT_NE(screen.find("Your have been added to this game.  You are player number " +
                          std::to_string(j.entry) + "."),
              std::string::npos)
        << screen;
    s = SlotOf(d, 1);
    EXPECT_EQ(s.Players[j.entry], j.entry);
    EXPECT_EQ(CountPlayers(s), j.entry);
    EXPECT_EQ(PlayerOf(d, j.entry).Game, 1);
    EXPECT_EQ(PlayerOf(d, j.entry).PlayerNumber, j.entry);
  }

  // First daily event: four players make the game ready.
  ASSERT_EQ(d.RunQuietly({d.Program("axdaily"), "E"}), 0);
  s = SlotOf(d, 1);
  EXPECT_TRUE(s.Open && s.Ready && !s.InProgress);

  ASSERT_TRUE(Visit(d, "Eve", "1", "This game should start tomorrow."));
  // A player asks about the game: ready, five players; then leaves, and Eve
  // (the last entry) takes Bob's place and number.
  {
    ScreenProcess p;
    ASSERT_TRUE(EnterAsCaller(p, d, "Bob"));
    p.Send("1");
    ASSERT_TRUE(p.WaitForText("[L,R] ")) << p.screen.Dump();
    EXPECT_TRUE(p.screen.Contains("You are already in this game."));
    EXPECT_TRUE(p.screen.Contains("This game will begin after the next Daily Event."));
    EXPECT_TRUE(p.screen.Contains("There are currently 5 players in this game."));
    p.Send("l");
    ASSERT_TRUE(p.WaitForText("You have been removed from this game.")) << p.screen.Dump();
    p.Send("x");
    ASSERT_TRUE(QuitToBbs(p));
  }
  s = SlotOf(d, 1);
  EXPECT_TRUE(s.Ready);  // five became four
  uint16_t entries[11] = {0, 1, 5, 3, 4, 0, 0, 0, 0, 0, 0};
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(s.Players[i], entries[i]) << "entry " << i;
  EXPECT_EQ(PlayerOf(d, 2).Game, 0);
  EXPECT_EQ(PlayerOf(d, 5).PlayerNumber, 2);

  // Second daily event: the game starts with the four listed players, the
  // empires numbered in the order of the entries.
  ASSERT_EQ(d.RunQuietly({d.Program("axdaily"), "E"}), 0);
  s = SlotOf(d, 1);
  EXPECT_TRUE(s.InProgress);
  EXPECT_FALSE(s.Open || s.Ready || s.Full);
  EXPECT_EQ(d.Bytes("AXGAME1.DAT").size(), kGameDataSize);
  struct Empire {
    int record;
    const char* name;
    int number;
  } empires[] = {{1, "Ann", 1}, {5, "Eve", 2}, {3, "Cy", 3}, {4, "Dee", 4}};
  GameData g;
  std::vector<uint8_t> data = d.Bytes("AXGAME1.DAT");
  ASSERT_EQ(data.size(), kGameDataSize);
  DecodeGameData(data.data(), g);
  for (const Empire& e : empires) {
    EXPECT_EQ(PlayerOf(d, e.record).Game, 1) << e.name;
    EXPECT_EQ(PlayerOf(d, e.record).PlayerNumber, e.number) << e.name;
    EXPECT_EQ(g.Empires[e.number].Name, e.name);
  }

  // The menu now lists the game in progress, bright for its players.
  ScreenProcess p;
  ASSERT_TRUE(EnterAsCaller(p, d, "Cy"));
  EXPECT_EQ(p.screen.TrimmedLine(3), "Game(s) in progress     : 1");
  EXPECT_EQ(p.screen.At(27, 3).Attribute(), 0x0F);
  EXPECT_EQ(p.screen.TrimmedLine(6), "Game involved in        : 1");
  EXPECT_FALSE(p.screen.Contains("Start New Game"));
  ASSERT_TRUE(QuitToBbs(p));
}

TEST(DoorMainMenu, SelectionsByTheStateOfEachSlot) {
  TestDirectory d;
  // Slot 1 open (Ann, Bob), 2 in progress, 3 finished (Cy's old game),
  // 4 open and full, 5-8 free.
  GameSlot slots[8];
  slots[0].Open = true;
  slots[0].Players[1] = 1;
  slots[0].Players[2] = 2;
  slots[1].InProgress = true;
  slots[2].Completed = true;
  slots[2].Players[1] = 3;
  slots[3].Open = slots[3].Full = true;
  for (int i = 1; i <= 9; ++i) slots[3].Players[i] = static_cast<uint16_t>(10 + i);
  PutSlots(d, slots);
  std::vector<PlayerRecord> players(3);
  players[0] = {"Ann", 1, 1, 1};
  players[1] = {"Bob", 2, 1, 2};
  players[2] = {"Cy", 3, 3, 1};
  PutPlayers(d, players);

  ScreenProcess p;
  ASSERT_TRUE(EnterAsCaller(p, d, "Cy"));
  const Terminal& s = p.screen;
  EXPECT_EQ(s.TrimmedLine(3), "Game(s) in progress     : 2");
  EXPECT_EQ(s.TrimmedLine(4), "Game(s) finished        : 3");
  EXPECT_EQ(s.TrimmedLine(5), "Game(s) needing players : 1 4");
  // The finished game is no longer Cy's: no game, and S is offered.
  EXPECT_EQ(s.TrimmedLine(6), "Game involved in        : None");
  EXPECT_TRUE(s.Contains("Start New Game"));
  EXPECT_EQ(s.At(27, 4).Attribute(), 0x0E);

  // A slot not in use only rings the bell, and the menu is drawn again: the
  // bell and the new menu reach the caller together, when the door next
  // waits for a key.
  int bells = s.Bells();
  size_t menus = Occurrences(s.Raw(), kMenuPrompt);
  p.Send("7");
  ASSERT_TRUE(PumpUntil(p, [&] { return Occurrences(s.Raw(), kMenuPrompt) > menus; })) << s.Dump();
  EXPECT_EQ(s.Bells(), bells + 1);
  EXPECT_EQ(Occurrences(s.Raw(), kMenuPrompt), menus + 1);

  // A full game has no room.
  p.Send("4");
  ASSERT_TRUE(p.WaitForText("This game has no room for any more players.")) << s.Dump();
  EXPECT_EQ(s.AttributeOf("This game has no room"), 0x0E);
  p.Send("x");
  // Open game 1: Cy joins as player 3 (game 1 has 2 players).
  ASSERT_TRUE(p.SendAfter(kMenuPrompt, "1"));
  ASSERT_TRUE(p.WaitForText("You are player number 3.")) << s.Dump();
  EXPECT_EQ(s.AttributeOf("Your have been added"), 0x09);
  p.Send("x");
  ASSERT_TRUE(p.WaitForText(kMenuPrompt));
  EXPECT_EQ(s.TrimmedLine(6), "Game involved in        : 1");
  EXPECT_FALSE(s.Contains("Start New Game"));
  EXPECT_EQ(PlayerOf(d, 3).Game, 1);
  // Now in game 1, S is refused and another open game shows its count only.
  p.Send("s");
  ASSERT_TRUE(p.WaitForText("Your are already in a game.")) << s.Dump();
  EXPECT_EQ(s.AttributeOf("Your are already"), 0x0A);
  p.Send("x");
  ASSERT_TRUE(p.SendAfter(kMenuPrompt, "4"));
  ASSERT_TRUE(p.WaitForText("There are currently 9 players in this game.")) << s.Dump();
  p.Send("x");
  // The leave question answered R changes nothing.
  ASSERT_TRUE(p.SendAfter(kMenuPrompt, "1"));
  ASSERT_TRUE(p.WaitForText("[L,R] ")) << s.Dump();
  EXPECT_TRUE(s.Contains("There are currently 3 players in this game."));
  EXPECT_EQ(s.AttributeOf("Would you like"), 0x0A);
  std::vector<uint8_t> before = d.Bytes("AXGAMES.DAT");
  p.Send("r");
  ASSERT_TRUE(p.WaitForText(kMenuPrompt)) << s.Dump();
  EXPECT_EQ(d.Bytes("AXGAMES.DAT"), before);
  ASSERT_TRUE(QuitToBbs(p));
}

TEST(DoorMainMenu, AllSlotsUsedAndTheOnlyPlayerLeaving) {
  TestDirectory d;
  GameSlot slots[8];
  for (int i = 1; i < 8; ++i) slots[i].Completed = true;
  slots[0].Open = true;
  slots[0].Players[1] = 1;
  PutSlots(d, slots);
  PutPlayers(d, {{"Ann", 1, 1, 1}, {"Bob", 2, 0, 0}});

  // All eight slots used: S is not offered, and pressing it says why.
  {
    ScreenProcess p;
    ASSERT_TRUE(EnterAsCaller(p, d, "Bob"));
    EXPECT_FALSE(p.screen.Contains("Start New Game"));
    p.Send("S");
    ASSERT_TRUE(p.WaitForText("All 8 games are currently being used.")) << p.screen.Dump();
    EXPECT_EQ(p.screen.AttributeOf("All 8 games"), 0x0D);
    p.Send("x");
    ASSERT_TRUE(QuitToBbs(p));
  }
  // The only player leaves: the slot is free, the list of open games shows
  // nothing (not even None), and the caller may start a game again.
  ScreenProcess p;
  ASSERT_TRUE(EnterAsCaller(p, d, "Ann"));
  p.Send("1");
  ASSERT_TRUE(p.WaitForText("You are the only player in this game")) << p.screen.Dump();
  p.Send("L");
  ASSERT_TRUE(p.WaitForText("You have been removed from this game.")) << p.screen.Dump();
  p.Send("x");
  ASSERT_TRUE(p.WaitForText(kMenuPrompt));
  EXPECT_EQ(p.screen.TrimmedLine(5), "Game(s) needing players :");
  EXPECT_EQ(p.screen.TrimmedLine(6), "Game involved in        : None");
  GameSlot s = SlotOf(d, 1);
  EXPECT_TRUE(SlotFree(s));
  EXPECT_EQ(CountPlayers(s), 0);
  EXPECT_EQ(PlayerOf(d, 1).Game, 0);
  ASSERT_TRUE(QuitToBbs(p));
}

TEST(DoorMainMenu, StartWithoutACallerName) {
  TestDirectory d;
  ScreenProcess p;
  ASSERT_TRUE(p.Start(d.path, {d.Program("axbbs"), "/C:1"}, ScreenProcess::kRemote));
  ASSERT_TRUE(p.WaitForText("Press almost any key to exit. ")) << p.screen.Dump();
  EXPECT_EQ(p.screen.TrimmedLine(1), "Astrarch");
  EXPECT_EQ(p.screen.TrimmedLine(3),
            "You must specify a BBS directive or use the /n:User_Name directive for this");
  EXPECT_EQ(p.screen.TrimmedLine(4),
            "game to work.  Please read BBSNotes.Doc for more complete installation notes.");
  p.Send("x");
  EXPECT_EQ(p.WaitExit(), 0);
  EXPECT_FALSE(d.Exists("AXPLAYER.LST"));
  EXPECT_FALSE(d.Exists("AXGAMES.DAT"));
}

// Names differing only in case are two callers; an existing but empty
// player list is a list without callers yet.
TEST(DoorMainMenu, CallersAreFoundByTheirExactName) {
  TestDirectory d;
  axtest::WriteAllBytes(d.File("AXPLAYER.LST"), std::string());
  for (const char* name : {"ann", "Ann", "ann"}) {
    ScreenProcess p;
    ASSERT_TRUE(EnterAsCaller(p, d, name));
    ASSERT_TRUE(QuitToBbs(p));
  }
  ASSERT_EQ(d.Bytes("AXPLAYER.LST").size(), 2 * kPlayerRecordSize);
  EXPECT_EQ(PlayerOf(d, 1).Name, "ann");
  EXPECT_EQ(PlayerOf(d, 2).Name, "Ann");
  EXPECT_EQ(PlayerOf(d, 2).RecordNumber, 2);
}

// A full player list (65,407 callers, as many as its numbers count below the
// robots'):
// a known caller plays on; a new one is told and returned to the BBS, and
// nothing is written.
TEST(DoorMainMenu, AFullPlayerListTurnsANewCallerAwayPlainly) {
  TestDirectory d;
  std::vector<PlayerRecord> players(kMaxCallerRecords);
  for (uint32_t i = 0; i < kMaxCallerRecords; ++i) {
    players[i].Name = "Caller " + std::to_string(i + 1);
    players[i].RecordNumber = static_cast<uint16_t>(i + 1);
  }
  PutPlayers(d, players);
  const std::vector<uint8_t> before = d.Bytes("AXPLAYER.LST");
  {
    ScreenProcess p;
    ASSERT_TRUE(EnterAsCaller(p, d, "Caller_65407"));
    EXPECT_NE(p.screen.Dump().find("Game involved in        : None"), std::string::npos);
    ASSERT_TRUE(QuitToBbs(p));
  }
  ScreenProcess p;
  ASSERT_TRUE(p.Start(d.path, {d.Program("axbbs"), "/N:Newcomer", "/C:1"}, ScreenProcess::kRemote));
  ASSERT_TRUE(p.SendAfter("pick a display mode", "1")) << p.screen.Dump();
  ASSERT_TRUE(p.SendAfter("Press almost any key to begin. ", "x")) << p.screen.Dump();
  ASSERT_TRUE(p.WaitForText("Press almost any key to return to the BBS. ")) << p.screen.Dump();
  const std::string shown = p.screen.Dump();
  EXPECT_NE(shown.find("Sorry, the player list is full."), std::string::npos) << shown;
  EXPECT_NE(shown.find("It holds 65407 callers"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(kMenuPrompt), std::string::npos);
  p.Send("x");
  EXPECT_EQ(p.WaitExit(), 0);
  EXPECT_EQ(d.Bytes("AXPLAYER.LST"), before);
}

// A caller whose name ends in the robots' mark is turned away, whatever its
// case and the blanks after it, and nothing is written; a name that only
// holds the word plays.
TEST(DoorMainMenu, ACallerWearingTheRobotsMarkIsTurnedAway) {
  TestDirectory d;
  for (const char* name : {"Bob_(robot)", "Bob_(ROBOT)__", "(robot)"}) {
    ScreenProcess p;
    ASSERT_TRUE(p.Start(d.path, {d.Program("axbbs"), std::string("/N:") + name, "/C:1"}, ScreenProcess::kRemote));
    ASSERT_TRUE(p.SendAfter("pick a display mode", "1")) << p.screen.Dump();
    ASSERT_TRUE(p.SendAfter("Press almost any key to begin. ", "x")) << p.screen.Dump();
    ASSERT_TRUE(p.WaitForText("Press almost any key to return to the BBS. ")) << name << p.screen.Dump();
    const std::string shown = p.screen.Dump();
    EXPECT_NE(shown.find("That is the mark of this board's robot admirals"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(kMenuPrompt), std::string::npos) << name;
    p.Send("x");
    EXPECT_EQ(p.WaitExit(), 0);
    EXPECT_FALSE(d.Exists("AXPLAYER.LST")) << name;
  }
  ScreenProcess p;
  ASSERT_TRUE(EnterAsCaller(p, d, "Robot_Bob"));
  ASSERT_TRUE(QuitToBbs(p));
  EXPECT_TRUE(d.Exists("AXPLAYER.LST"));
}

}  // namespace
