#include "daily/bulletins.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "daily/daily_test_support.h"
#include "daily/turn_events.h"
#include "records/galaxy_geometry.h"
#include "testing/temp_dir.h"
#include "testing/run_program.h"
#include "testing/screen_reader.h"

using axtest::Terminal;

namespace {

// What the bulletin shows on a terminal of today: libvterm fed the file.
struct Shown {
  std::vector<std::string> lines;  // trailing spaces cut, trailing empty lines dropped
  int rows = 0;
};

#if AX_HAVE_VTERM
Shown ShowOnTerminal(const std::string& bytes, Terminal& vt, int rows) {
  vt.Feed(bytes);
  Shown s;
  s.rows = rows;
  for (int y = 1; y <= rows; ++y) {
    std::string t = vt.Text(y);
    t.erase(t.find_last_not_of(' ') + 1);
    s.lines.push_back(t);
  }
  while (!s.lines.empty() && s.lines.back().empty()) s.lines.pop_back();
  return s;
}
#endif

std::vector<std::string> Lines(const std::string& text) { return axtest::CrLfLines(text); }

// A plain bulletin holds printable characters and CR LF line ends only; an
// ANSI one besides only colour sequences (ESC [ digits and ; ... m).
void ExpectPlain(const std::string& text, const std::string& what) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << what << " at " << i;
      ++i;
      continue;
    }
    ASSERT_TRUE(c >= 32 && c != 127) << what << ": byte " << int(c) << " at " << i;
  }
  ASSERT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") << what;
}

void ExpectOnlyColourSequences(const std::string& ansi, const std::string& what) {
  std::string rest;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] != '\x1b') {
      rest += ansi[i];
      continue;
    }
    ASSERT_LT(i + 1, ansi.size());
    ASSERT_EQ(ansi[i + 1], '[') << what;
    size_t j = i + 2;
    while (j < ansi.size() && (isdigit(static_cast<unsigned char>(ansi[j])) || ansi[j] == ';')) ++j;
    ASSERT_LT(j, ansi.size());
    ASSERT_EQ(ansi[j], 'm') << what << ": a sequence other than a colour at " << i;
    i = j;
  }
  ExpectPlain(rest, what + " without its colours");
  for (const std::string& l : Lines(rest)) EXPECT_LE(l.size(), 79u) << what << ": " << l;
}

class BulletinTest : public DailyDirTest {
 protected:
  // The real program, one night, with the bulletins in bulletins/.
  int RunNight(int seed, const std::string& bulletins = "bulletins") {
    std::string cmd = "AXSEED=" + std::to_string(seed) + " '" AX_BINARY_DIR "/axdaily' E";
    if (!bulletins.empty()) cmd += " '" + bulletins + "'";
    cmd += " >stdout.txt 2>stderr.txt";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(ReadFile("stdout.txt"), "");
    std::remove("stdout.txt");
    std::remove("stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The last run's lines of the daily log.
  std::vector<std::string> LastRunLog() {
    auto lines = ReadLines("AXDAILY.LOG");
    size_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("Astrarch Daily Event started.", 0) == 0) start = i;
    return std::vector<std::string>(lines.begin() + static_cast<long>(start), lines.end());
  }

  static void StartFourPlayerGame() {
    WritePlayers({"Ann", "Ben", "Cat", "Dan"}, 1);
    Night.Slots[0] = GameSlot{};
    Night.Slots[0].Open = Night.Slots[0].Ready = true;
    for (uint16_t i = 1; i <= 4; ++i) Night.Slots[0].Players[i] = i;
    SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  }
};

// A whole game, as the daily event's whole-game test plays it: Ann's home
// builds a great fleet and sends a million ships at each other home and a
// few at the nearest neutral world; Ben sends one ship at Ann.
TEST_F(BulletinTest, AScriptedGameShowsItsStandingsItsNightsAndTheHallOfFame) {
  ASSERT_EQ(mkdir("bulletins", 0755), 0);
  StartFourPlayerGame();
  int night = 0;
  ASSERT_EQ(RunNight(++night), 0);  // the game starts
  EXPECT_EQ(Lines(ReadFile("bulletins/AXLAST1.ASC"))[0], "Astrarch  Game 1  Last night: turn 1");
  EXPECT_EQ(Lines(ReadFile("bulletins/AXSTAND1.ASC"))[0], "Astrarch  Game 1  Standings after turn 1");

  GameData g;
  LoadGameData(1, g);
  LaunchTheWholeGamesFleets(g);

  GameSlot slots[8];
  int victories = 0, repulses = 0, eliminations = 0, worldsTaken = 0;
  for (int turns = 0; turns < 12; ++turns) {
    LoadGameData(1, g);
    for (int e = 1; e <= 4; ++e) g.Empires[e].LastPlayedTurn = g.Turn;
    SaveGameData(1, g);
    ASSERT_EQ(RunNight(++night), 0);
    for (const std::string& l : Lines(ReadFile("bulletins/AXLAST1.ASC"))) {
      victories += l.find("Attackers") != std::string::npos;  // one word is never wrapped
      repulses += l.find("Defenders") != std::string::npos;
      eliminations += l.find("'s empire has been ") != std::string::npos;
      worldsTaken += l.rfind("  World ", 0) == 0 && l.find(": from Fleet Admiral ") != std::string::npos;
    }
    LoadMasterFile(slots);
    if (slots[0].Completed) break;
  }
  ASSERT_TRUE(slots[0].Completed);
  LoadGameData(1, g);
  ASSERT_TRUE(g.Empires[1].Winner);

  for (const char* name : {"AXSTAND1", "AXLAST1", "AXMAP1", "AXFAME"}) {
    const std::string ans = ReadFile(std::string("bulletins/") + name + ".ANS");
    const std::string asc = ReadFile(std::string("bulletins/") + name + ".ASC");
    ExpectOnlyColourSequences(ans, name);
    ExpectPlain(asc, name);
#if AX_HAVE_VTERM
    // The ANSI file shows on the terminal exactly what the plain one says.
    Terminal vt(40);
    Shown shown = ShowOnTerminal(ans, vt, 40);
    std::vector<std::string> plain = Lines(asc);
    while (!plain.empty() && plain.back().empty()) plain.pop_back();
    EXPECT_EQ(shown.lines, plain) << name;
#endif
  }

  // The final standings: Ann first as the winner with every world she holds
  // and the ships on them, the others dead.
  int annWorlds = 0, neutral = 0;
  long annShips = 0;
  for (int p = 1; p <= 45; ++p) {
    if (g.Planets[p].Owner == 1) ++annWorlds, annShips += g.Planets[p].ReportedShips;
    if (g.Planets[p].Owner == 0) ++neutral;
  }
  auto row = [](int e, const std::string& name, int worlds, long ships, const std::string& status) {
    std::string r = std::string(5, ' ') + std::to_string(e) + "  " + name + std::string(39 - name.size(), ' ');
    std::string w = std::to_string(worlds), s = std::to_string(ships);
    return r + std::string(8 - w.size(), ' ') + w + std::string(11 - s.size(), ' ') + s + "  " + status;
  };
  std::vector<std::string> standings = {
      "Astrarch  Game 1  Final standings, turn " + std::to_string(g.EndTurn),
      "",
      "Empire  Fleet Admiral                           Planets      Ships  Status",
      row(1, "Ann", annWorlds, annShips, "winner"),
      row(2, "Ben", 0, 0, "dead"),
      row(3, "Cat", 0, 0, "dead"),
      row(4, "Dan", 0, 0, "dead"),
      "",
      "Fleet Admiral Ann has conquered this galaxy.",
      "Worlds held by Fleet Admiral Null: " + std::to_string(neutral) + " of 45.",
  };
#if AX_HAVE_VTERM
  {
    Terminal vt;
    Shown shown = ShowOnTerminal(ReadFile("bulletins/AXSTAND1.ANS"), vt, 25);
    EXPECT_EQ(shown.lines, standings);
    EXPECT_EQ(vt.Attr(9, 4), 11);   // Ann in her empire's light cyan
    EXPECT_EQ(vt.Attr(9, 5), 10);   // Ben light green
    EXPECT_EQ(vt.Attr(69, 4), 15);  // "winner" white
    EXPECT_EQ(vt.Attr(69, 5), 4);   // "dead" red
    EXPECT_EQ(vt.Attr(1, 1), 14);   // the title in the game's yellow
    EXPECT_EQ(vt.Attr(10, 1), 6);   // and brown
  }
#endif
  EXPECT_EQ(Lines(ReadFile("bulletins/AXSTAND1.ASC")), standings);

  // The last night: the conquest, in the game's words.
  std::vector<std::string> last = Lines(ReadFile("bulletins/AXLAST1.ASC"));
  EXPECT_EQ(last[0], "Astrarch  Game 1  The last turn: " + std::to_string(g.EndTurn));
  ASSERT_GE(last.size(), 3u);
  EXPECT_EQ(last[last.size() - 2], "  Fleet Admiral Ann has conquered this galaxy, and was last seen moving to");
  EXPECT_EQ(last.back(), "    another one.");
  // Over the nights, as the turn log tells them: four battles won, one lost,
  // three empires eliminated, each world taken listed.
  EXPECT_EQ(victories, 4);
  EXPECT_EQ(repulses, 1);
  EXPECT_EQ(eliminations, 3);
  EXPECT_EQ(worldsTaken, 4);

  // The Hall of Fame: Ann, once, through the five nights of waiting.
  const std::string fameRow = [&] {
    std::string r = "     1" + std::string(6 - std::to_string(g.EndTurn).size(), ' ') +
                    std::to_string(g.EndTurn) + "        4  Ann";
    return r;
  }();
  for (int wait = 1; wait <= 6; ++wait) {
    ASSERT_EQ(RunNight(++night), 0);
    std::vector<std::string> fame = Lines(ReadFile("bulletins/AXFAME.ASC"));
    ASSERT_EQ(fame.size(), 4u) << wait;
    EXPECT_EQ(fame[2], "Date        Game  Turn  Empires  Fleet Admiral");
    EXPECT_EQ(fame[3].substr(10), fameRow) << wait;
    int entries = 0;
    for (const std::string& l : ReadLines(kFameFileName)) entries += !l.empty();
    EXPECT_EQ(entries, 2) << wait;  // the header and Ann
  }
  // The sixth night deleted the game, and with it its bulletins and page.
  LoadMasterFile(slots);
  EXPECT_FALSE(slots[0].Completed);
  for (const char* name : {"AXSTAND1.ANS", "AXSTAND1.ASC", "AXLAST1.ANS", "AXLAST1.ASC", "AXMAP1.ANS", "AXMAP1.ASC",
                           "astrarch-game1.html"})
    EXPECT_FALSE(Exists(std::string("bulletins/") + name)) << name;
  EXPECT_TRUE(Exists("bulletins/AXFAME.ANS"));
  EXPECT_TRUE(Exists("bulletins/astrarch.html"));
  // No temporary file is left anywhere.
  for (const char* d : {".", "bulletins"})
    for (const auto& e : std::filesystem::directory_iterator(d))
      EXPECT_EQ(e.path().string().find(".TMP"), std::string::npos) << e.path();
}

// One night's section with every kind of event, read back as the summary.
TEST_F(BulletinTest, TheLastNightSummaryTellsBattlesWorldsAndNews) {
  MakeRunningGame(4, 9);
  Night.Game.Empires[2].Name = "Ben\x1b[2J";  // a control character in a name never reaches the terminal
  const std::vector<std::string> section = {
      "---9",
      // Galaxy-wide strike.
      "lk1                            Subspace Communication ",
      "mk0           Galaxy-NEWS: ",
      "nl1Galaxy-Wide workers strike by the United",
      "nl1           Galactic Ship Builders Union (UGSBU) has halted all inter-",
      "nl1           steller fleet construction.  The union pledges to return",
      "nl1           to the docks next year, but will not hesitate to strike",
      "nl1           again if conditions do not improve.",
      "nl1",
      // Rebellion with the shipyards destroyed.
      "lk1                            Subspace Communication ",
      "mk0           Galaxy-NEWS: ",
      "nl0Rebel forces at world ",
      "ck07",
      "nl1 have overthrown the",
      "nl0           government of ",
      "ck0Cat",
      "nl1.  The mutineers have pledged",
      "nl0           their full support to",
      "mk0 Admiral Null",
      "nl1.  The admirals were",
      "nl1           both unavailable for comment; however, informed sources",
      "nl1           have revealed that the fleet above the planet has in fact",
      "nl0           joined the forces of ",
      "mk0Fleet Admiral Null",
      "nl1.",
      "nl1           In further developements, the rebels have announced the",
      "nl1           destruction of the shipyards, vowing that the planet will",
      "nl1           never again be utilized as a tool for violence.",
      "nl1",
      // Abdication.
      "lk1                            Subspace Communication ",
      "mk0           Galaxy-NEWS: ",
      "mk0Fleet Admiral ",
      "dk0Dan",
      "nl1 has abdicated the",
      "nl0           remaining forces of their empire to ",
      "mk0Fleet Admiral Null",
      "nl1.",
      "nl1           The news comes as little surprise considering the admiral has",
      "nl1           not been sighted in a long time.  In a press release, ",
      "mk0           Null",
      "nl1 's reply was,",
      "nl1           \"I have no time for fools.\"",
      // A reinforcement, a won battle with an elimination, a lost one, an
      // unopposed capture.
      "mk0Fleet Admiral ", "ak0Ann", "nl1 has reinforced", "mk0   World ", "ak01", "nl0 with ", "mk012", "nl1 ships.",
      "mk0Fleet Admiral ", "ak0Ann", "nl0 is attacking", "mk0 World ", "bk02", "nl0 with ", "mk0500",
      "nl1 ships.  ", "mk0   Fleet Admiral ", "bk0Ben\x1b[2J", "nl0 is defending with ", "mk0100", "nl1 ships.",
      "kk1   The Attackers are Victorious.", "nl0   They have ", "mk0321", "nl1 ships left.",
      "bk0Ben\x1b[2J's", "kl1 empire has been crushed!!!",
      "mk0Fleet Admiral ", "ck0Cat", "nl0 is attacking", "mk0 World ", "ak01", "nl0 with ", "mk01",
      "nl1 ships.  ", "mk0   Fleet Admiral ", "ak0Ann", "nl0 is defending with ", "mk0112", "nl1 ships.",
      "kk1   The Defenders have fought off the Aggressors.", "mk0   111", "nl1 ships have survived.",
      "mk0Fleet Admiral ", "ak0Ann", "nl0 is attacking", "mk0 World ", "mk020", "nl0 with ", "mk05000",
      "nl1 ships.  ", "mk0   Fleet Admiral ", "mk0Null", "nl0 is defending with ", "mk00", "nl1 ships.",
      "mk0   Fleet Admiral ", "ak0Ann", "nl1 has won without a fight!",
      "nl1",
  };
  Bulletin b = LastNightBulletin(3, Night.Game, section);
  const std::vector<std::string> expected = {
      "Astrarch  Game 3  Last night: turn 9",
      "",
      "Battles",
      "  World 2  Ann (500 ships) against Ben?[2J (100 ships): The Attackers are",
      "    Victorious, 321 ships left.",
      "  World 1  Cat (1 ship) against Ann (112 ships): The Defenders have fought off",
      "    the Aggressors, 111 ships survived.",
      "  World 20  Ann (5000 ships) against Null: won without a fight!",
      "",
      "Battles won and lost",
      "  Ann                                      won 3, lost 0",
      "  Ben?[2J                                  won 0, lost 1",
      "  Cat                                      won 0, lost 1",
      "  Null                                     won 0, lost 1",
      "",
      "Planets that changed hands",
      "  World 7: from Fleet Admiral Cat to Fleet Admiral Null (rebels)",
      "  Every world of Fleet Admiral Dan: to Fleet Admiral Null",
      "  World 2: from Fleet Admiral Ben?[2J to Fleet Admiral Ann",
      "  World 20: from Fleet Admiral Null to Fleet Admiral Ann",
      "",
      "Galaxy news",
      "  Galaxy-Wide workers strike by the United Galactic Ship Builders Union (UGSBU)",
      "    has halted all inter-steller fleet construction.",
      "  Rebel forces at world 7 have overthrown the government of Cat.",
      "  In further developements, the rebels have announced the destruction of the",
      "    shipyards, vowing that the planet will never again be utilized as a tool",
      "    for violence.",
      "  Fleet Admiral Dan has abdicated the remaining forces of their empire to Fleet",
      "    Admiral Null.",
      "  Ben?[2J's empire has been crushed!!!",
  };
  EXPECT_EQ(Lines(RenderPlain(b)), expected);
  ExpectOnlyColourSequences(RenderAnsi(b), "last night");
#if AX_HAVE_VTERM
  Terminal vt(40);
  Shown shown = ShowOnTerminal(RenderAnsi(b), vt, 40);
  EXPECT_EQ(shown.lines, expected);
  EXPECT_EQ(vt.Attr(9, 4), 10);   // world 2 in its owner's (Ben's) light green
  EXPECT_EQ(vt.Attr(12, 4), 11);  // Ann light cyan
  EXPECT_EQ(vt.Attr(18, 4), 14);  // the ship count yellow
  EXPECT_EQ(vt.Attr(61, 4), 15);  // the result white
  EXPECT_EQ(vt.Attr(3, 4), 6);    // running text brown
  EXPECT_EQ(vt.Attr(61, 25), 12);  // Cat in light red
#endif

  // A section without events, and a log without any.
  Bulletin quiet = LastNightBulletin(3, Night.Game, {"---4", "nl1"});
  const std::vector<std::string> none = {"Astrarch  Game 3  Last night: turn 4", "", "Battles", "  None.", "",
                                         "Battles won and lost", "  None.", "", "Planets that changed hands",
                                         "  None.", "", "Galaxy news", "  None."};
  EXPECT_EQ(Lines(RenderPlain(quiet)), none);
  EXPECT_EQ(Lines(RenderPlain(LastNightBulletin(3, Night.Game, {}))),
            std::vector<std::string>{"Astrarch  Game 3  No turn has been reported yet."});
}

// The items under each heading of a last-night bulletin, by heading.
std::map<std::string, int> ItemsByHeading(const std::string& plain) {
  std::map<std::string, int> items;
  std::string heading;
  for (const std::string& l : Lines(plain)) {
    if (!l.empty() && l[0] != ' ') heading = l;
    if (l.rfind("  ", 0) == 0 && l.rfind("    ", 0) != 0 && l != "  None.") ++items[heading];
  }
  return items;
}

// Every kind of happening, told by the night as an event and read back from
// the lines it wrote, makes the same bulletin, byte for byte.
TEST_F(BulletinTest, EachEventTellsWhatItsLinesReadBackTell) {
  MakeRunningGame(4, 9);
  const char* names[] = {"Null", "  Ann  ", "Ben-", "Cat. Jr.", "Fleet Admiral"};
  for (int e = 0; e <= 4; ++e) Night.Game.Empires[e].Name = names[e];
  auto event = [](TurnEventKind kind, int e, int world = 0, std::string drawn = "") {
    TurnEvent t;
    t.Kind = kind;
    t.Empire = e;
    t.Name = Night.Game.Empires[e].Name;
    t.World = world;
    t.Drawn = std::move(drawn);
    return t;
  };
  auto battle = [&](int e, int defender, int world, BattleOutcome outcome, int32_t ships, int32_t left) {
    TurnEvent t = event(TurnEventKind::kBattle, e, world);
    t.Defender = defender;
    t.DefenderName = Night.Game.Empires[defender].Name;
    t.Ships = ships;
    t.Defenders = outcome == BattleOutcome::kUnopposed ? 0 : 100;
    t.Outcome = outcome;
    t.Left = left;
    return t;
  };
  auto rebellion = [&](int e, int world, RebelAftermath aftermath, std::string hideout = "") {
    TurnEvent t = event(TurnEventKind::kRebellion, e, world, std::move(hideout));
    t.Aftermath = aftermath;
    return t;
  };
  TurnEvent reinforcement = event(TurnEventKind::kReinforcement, 1, 1);
  reinforcement.Ships = 12;
  SectionEvents told;
  told.Turn = 9;
  told.Events = {event(TurnEventKind::kStrike, 0),
                 event(TurnEventKind::kAbdication, 4, 0, "I have no time for fools."),
                 rebellion(3, 7, RebelAftermath::kNone),
                 rebellion(3, 8, RebelAftermath::kShipyards),
                 rebellion(2, 9, RebelAftermath::kAlienFleet, "Wolfe 359"),
                 event(TurnEventKind::kSurrender, 2, 0, "Only one of many more to come."),
                 reinforcement,
                 battle(1, 0, 20, BattleOutcome::kUnopposed, 5000, 0),
                 battle(1, 2, 2, BattleOutcome::kWon, 500, 1),
                 battle(3, 1, 1, BattleOutcome::kLost, 1, 111),
                 battle(0, 1, 5, BattleOutcome::kLost, 7, 99),
                 event(TurnEventKind::kElimination, 2, 0, "crushed"),
                 event(TurnEventKind::kConquest, 1),
                 event(TurnEventKind::kConquest, 0)};
  std::vector<std::string> section = {SectionHeader(told.Turn)};
  for (const TurnEvent& e : told.Events)
    for (const LogLine& l : EventLines(e)) section.push_back(MarkupLine(l.Markup, l.Text));
  section.push_back(MarkupLine(kLogTextEnd, ""));

  const Bulletin fromEvents = LastNightBulletinFromEvents(3, Night.Game, told);
  const Bulletin readBack = LastNightBulletin(3, Night.Game, section);
  // The worlds the pages and the map mark as attacked, read back too.
  EXPECT_EQ(LastNightOfEvents(Night.Game, told).Battlefields, (std::vector<int>{20, 2, 1, 5}));
  EXPECT_EQ(LastNightOfSection(Night.Game, section).Battlefields, (std::vector<int>{20, 2, 1, 5}));
  EXPECT_EQ(RenderAnsi(fromEvents), RenderAnsi(readBack));
  EXPECT_EQ(RenderPlain(fromEvents), RenderPlain(readBack));
  // Each heading holds what the events told: 4 battles; Ann, Null, Ben and
  // Cat's tallies; 3 rebels' worlds, 2 admirals' worlds handed over and 2
  // worlds taken; the news of the strike, the abdication, each rebellion (the
  // destroyed shipyards and the alien fleet as sentences of their own), the
  // surrender, the elimination and both conquests.
  const std::map<std::string, int> expected = {{"Battles", 4},
                                               {"Battles won and lost", 4},
                                               {"Planets that changed hands", 7},
                                               {"Galaxy news", 11}};
  EXPECT_EQ(ItemsByHeading(RenderPlain(fromEvents)), expected) << RenderPlain(fromEvents);
  EXPECT_EQ(Lines(RenderPlain(LastNightBulletinFromEvents(3, Night.Game, SectionEvents{}))),
            std::vector<std::string>{"Astrarch  Game 3  No turn has been reported yet."});
}

// On real nights the last-night bulletin the night draws from its events is
// the one the turn log reads back: a game begun at turn 30 where Cat
// surrenders at once, Dan is long away (and abdicates when the draw says
// so) and the whole-game fleets fly, night after night until its end.
TEST_F(BulletinTest, TonightsEventsAndTheTurnLogReadBackMakeTheSameBulletins) {
  ASSERT_EQ(mkdir("bulletins", 0755), 0);
  ASSERT_EQ(mkdir("readback", 0755), 0);
  StartFourPlayerGame();
  ASSERT_EQ(RunNight(1), 0);
  GameData g;
  LoadGameData(1, g);
  g.Turn = 30;
  for (int e = 1; e <= 4; ++e) g.Empires[e].LastPlayedTurn = e == 4 ? 10 : 30;
  g.Empires[3].SurrenderPending = true;
  SaveGameData(1, g);
  LaunchTheWholeGamesFleets(g);
  std::string told;
  GameSlot slots[8];
  for (int night = 2; night < 20; ++night) {
    LoadGameData(1, g);
    for (int e = 1; e <= 2; ++e) g.Empires[e].LastPlayedTurn = g.Turn;
    SaveGameData(1, g);
    ASSERT_EQ(RunNight(night), 0);
    WriteBulletins("readback", "1/1/2027");
    for (const std::string name : {"AXLAST1.ANS", "AXLAST1.ASC", "AXSTAND1.ANS", "AXSTAND1.ASC"})
      ASSERT_EQ(ReadFile("bulletins/" + name), ReadFile("readback/" + name)) << name << " night " << night;
    told += ReadFile("bulletins/AXLAST1.ASC");
    LoadMasterFile(slots);
    if (!slots[0].InProgress) break;
  }
  ASSERT_TRUE(slots[0].Completed);
  for (const char* what : {"has surrendered", "Attackers are", "Defenders have", ": from Fleet Admiral",
                           "'s empire has been ", "has conquered this galaxy"})
    EXPECT_NE(told.find(what), std::string::npos) << what;
}

// The standings: the winner first, then the empires in play by planets and
// ships, the dead last; an admiral away for more than five turns is idle.
TEST(Bulletins, TheStandingsRankTheEmpires) {
  GameData g;
  g.Turn = 30;
  g.EndTurn = 1;
  g.PlayerCount = 4;
  g.EmpiresLeft = 3;
  const char* names[] = {"Null", "Ann", "Ben", "Cat", "Dan"};
  for (int e = 0; e <= 4; ++e) {
    g.Empires[e].Name = names[e];
    g.Empires[e].LastPlayedTurn = 28;
  }
  g.Empires[2].LastPlayedTurn = 24;  // away six turns
  g.Empires[3].Finished = true;
  for (int p = 1; p <= 45; ++p) g.Planets[p].ReportedShips = 10;
  g.Planets[1].Owner = 1;  // Ann: 1 world, 10 ships
  g.Planets[2].Owner = g.Planets[3].Owner = 2;  // Ben: 2 worlds
  g.Planets[4].Owner = g.Planets[5].Owner = 4;  // Dan: 2 worlds and more ships
  g.Planets[4].ReportedShips = 500;
  g.Planets[5].Ships = 999999;  // not shown: the door shows others the reported ships
  const std::vector<std::string> expected = {
      "Astrarch  Game 2  Standings after turn 30",
      "",
      "Empire  Fleet Admiral                           Planets      Ships  Status",
      "     4  Dan                                           2        510  active",
      "     2  Ben                                           2         20  idle",
      "     1  Ann                                           1         10  active",
      "     3  Cat                                           0          0  dead",
      "",
      "Empires in play: 3 of 4.",
      "Worlds held by Fleet Admiral Null: 40 of 45.",
  };
  EXPECT_EQ(Lines(RenderPlain(StandingsBulletin(2, g))), expected);
  g.EndTurn = 30;
  g.EmpiresLeft = 0;  // nobody left: Fleet Admiral Null has conquered it
  std::vector<std::string> over = Lines(RenderPlain(StandingsBulletin(2, g)));
  EXPECT_EQ(over[0], "Astrarch  Game 2  Final standings, turn 30");
  EXPECT_EQ(over[8], "Fleet Admiral Null has conquered this galaxy.");
}

TEST(Bulletins, TheNewestSectionIsTheLastHeaderOn) {
  EXPECT_EQ(NewestSection("---1\r\nmk1 Map\r\nnl1\r\n---2\r\nnl1a\r\nnl1\r\n"),
            (std::vector<std::string>{"---2", "nl1a", "nl1"}));
  EXPECT_EQ(NewestSection("---7\nnl1x"), (std::vector<std::string>{"---7", "nl1x"}));
  EXPECT_TRUE(NewestSection("nl1 no header\r\n").empty());
  EXPECT_TRUE(NewestSection("").empty());
}

TEST(Bulletins, TheHallOfFameKeepsTwentyNewestFirstEachGameOnce) {
  std::vector<FameEntry> fame;
  for (int i = 1; i <= 25; ++i) {
    FameEntry e;
    e.Key = "1-" + std::to_string(i) + "-0000abcd";
    e.Date = "12/" + std::to_string(i) + "/2026";
    e.Game = 1 + i % 8;
    e.Turn = 10 + i;
    e.Empires = 4;
    e.Name = "Admiral " + std::to_string(i);
    EXPECT_TRUE(AddFameEntry(fame, e));
    EXPECT_FALSE(AddFameEntry(fame, e)) << "the same game twice";
  }
  ASSERT_EQ(fame.size(), kFameLimit);
  EXPECT_EQ(fame.front().Name, "Admiral 25");
  EXPECT_EQ(fame.back().Name, "Admiral 6");

  // The memory reads back as written; a name's TAB and escape are made
  // printable; a line not understood is dropped and counted.
  fame[0].Name = "Tab\tand\x1b escape";
  std::string file = EncodeFame(fame);
  int bad = -1;
  std::vector<FameEntry> back = ParseFame(file, bad);
  EXPECT_EQ(bad, 0);
  ASSERT_EQ(back.size(), kFameLimit);
  EXPECT_EQ(back[0].Name, "Tab?and? escape");
  for (size_t i = 1; i < back.size(); ++i) {
    EXPECT_EQ(back[i].Key, fame[i].Key);
    EXPECT_EQ(back[i].Date, fame[i].Date);
    EXPECT_EQ(back[i].Game, fame[i].Game);
    EXPECT_EQ(back[i].Turn, fame[i].Turn);
    EXPECT_EQ(back[i].Empires, fame[i].Empires);
    EXPECT_EQ(back[i].Name, fame[i].Name);
  }
  back = ParseFame(file + "garbage\r\n1-2-3\t1/1/2026\tx\t5\t4\tName\r\n", bad);
  EXPECT_EQ(bad, 2);
  EXPECT_EQ(back.size(), kFameLimit);
  ParseFame("AXFAME 9\r\n", bad);
  EXPECT_EQ(bad, 1);

  // The bulletin: newest first, one line each.
  std::vector<std::string> lines = Lines(RenderPlain(FameBulletin(back)));
  ASSERT_EQ(lines.size(), 3 + kFameLimit);
  EXPECT_EQ(lines[3], "12/25/2026     2    35        4  Tab?and? escape");
  EXPECT_EQ(lines[4], "12/24/2026     1    34        4  Admiral 24");
  ExpectPlain(RenderPlain(FameBulletin(back)), "fame");
  EXPECT_EQ(Lines(RenderPlain(FameBulletin({})))[2], "No admiral has conquered a galaxy yet.");

  // A game won by nobody (the Null empire conquered it) makes no entry.
  GameData g;
  g.PlayerCount = 4;
  g.EndTurn = 9;
  FameEntry e;
  EXPECT_FALSE(FameEntryOf(1, g, "1/2/2027", e));
  g.Empires[3].Winner = true;
  g.Empires[3].Name = "Cat";
  ASSERT_TRUE(FameEntryOf(1, g, "1/2/2027", e));
  EXPECT_EQ(e.Name, "Cat");
  EXPECT_EQ(e.Turn, 9);
  EXPECT_EQ(e.Empires, 4);
  // Another galaxy in the same slot, ending on the same turn, is another game.
  FameEntry other;
  g.Grid[1][1] = 7;
  ASSERT_TRUE(FameEntryOf(1, g, "1/2/2027", other));
  EXPECT_NE(other.Key, e.Key);
}

// A bulletin that cannot be written is logged; the night goes on and ends
// as it would have.
TEST_F(BulletinTest, AFailedBulletinIsLoggedAndTheNightSucceeds) {
  struct Case {
    const char* name;
    std::string directory;
    std::function<void()> setup;
    std::string logged;  // the start of the first failure line
  } cases[] = {
      {"missing directory", "missing", [] {}, "- Bulletin missing/AXSTAND1.ANS not written: "},
      {"a directory in the bulletin's place", "", [] { mkdir("AXLAST1.ASC", 0755); },
       "- Bulletin AXLAST1.ASC not written: "},
      {"unwritable directory", "locked", [] { mkdir("locked", 0555); }, "- Bulletin locked/AXSTAND1.ANS not written: "},
      {"an unreadable Hall of Fame", "", [] { mkdir("AXFAME.DAT", 0755); },
       "- Hall of Fame not written: AXFAME.DAT could not be read ("},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "unwritable directory" && geteuid() == 0) continue;  // root writes anyway
    ClearDirectory();
    for (GameSlot& s : Night.Slots) s = GameSlot{};
    StartFourPlayerGame();
    c.setup();
    ASSERT_EQ(RunNight(1, c.directory), 0) << c.name;
    ASSERT_EQ(RunNight(2, c.directory), 0) << c.name;
    GameData g;
    LoadGameData(1, g);
    EXPECT_EQ(g.Turn, 2) << c.name << ": the turn was played";
    auto log = LastRunLog();
    bool found = false;
    for (const std::string& l : log) found = found || l.rfind(c.logged, 0) == 0;
    EXPECT_TRUE(found) << c.name;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].rfind("Astrarch Daily Event completed.", 0), 0u) << c.name;
    if (c.directory.empty()) {
      EXPECT_TRUE(Exists("AXSTAND1.ANS")) << c.name << ": the other bulletins are written";
    }
  }
  chmod("locked", 0755);
}

// A bulletin is replaced whole or not at all: a write cut short (here by a
// file size limit, as by a full disk) leaves the old bulletin as it was and
// no temporary file.
TEST_F(BulletinTest, AWriteCutShortLeavesTheOldBulletinWhole) {
  std::string error;
  ASSERT_TRUE(WriteWholeFile("AXSTAND1.ASC", "old standings\r\n", false, error)) << error;
  const int code = axtest::RunChild([] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    bool written = WriteWholeFile("AXSTAND1.ASC", std::string(10000, 'x'), true, why);
    _exit(written ? 1 : why.empty() ? 2 : 0);
  });
  ASSERT_NE(code, -1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile("AXSTAND1.ASC"), "old standings\r\n");
  EXPECT_FALSE(Exists("AXSTAND1.ASC.TMP"));
  // A link left under the temporary name is replaced, never written through.
  ASSERT_EQ(symlink("victim", "AXSTAND1.ASC.TMP"), 0);
  std::ofstream("victim") << "keep";
  ASSERT_TRUE(WriteWholeFile("AXSTAND1.ASC", "new\r\n", false, error)) << error;
  EXPECT_EQ(ReadFile("victim"), "keep");
  EXPECT_EQ(ReadFile("AXSTAND1.ASC"), "new\r\n");
}

// The night's bulletins from the files, in-process: a long-running game's
// last section is found at the end of a long log, also when it is itself
// longer than the first piece of the log that is read.
TEST_F(BulletinTest, TheLastSectionOfALongLogIsFoundAtItsEnd) {
  for (int tail : {10, 4000}) {
    MakeRunningGame(4, 200);
    Night.Slots[0].InProgress = true;
    SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
    SaveGameData(1, Night.Game, kModeWriteDenyAll, 1);
    std::string log;
    for (int t = 1; t < 200; ++t)
      log += "---" + std::to_string(t) + "\r\nnl1Something happened in turn " + std::to_string(t) + ".\r\nnl1\r\n";
    log += "---200\r\nlk1                            Subspace Communication \r\nmk0           Galaxy-NEWS: \r\n"
           "nl1Galaxy-Wide workers strike by the United\r\n";
    for (int i = 0; i < tail; ++i) log += "nl1           again if conditions do not improve.\r\n";
    log += "nl1\r\n";
    std::ofstream("AXGAME1.LOG", std::ios::binary) << log;
    WriteBulletins("", "12/20/2026");
    std::vector<std::string> last = Lines(ReadFile("AXLAST1.ASC"));
    ASSERT_GE(last.size(), 13u) << tail;
    EXPECT_EQ(last[0], "Astrarch  Game 1  Last night: turn 200") << tail;
    EXPECT_EQ(last[12].substr(0, 45), "  Galaxy-Wide workers strike by the United ag") << tail;
    EXPECT_EQ(Lines(ReadFile("AXSTAND1.ASC"))[0], "Astrarch  Game 1  Standings after turn 200");
    EXPECT_EQ(Lines(ReadFile("AXFAME.ASC"))[2], "No admiral has conquered a galaxy yet.");
  }
}

// The log is read backwards in blocks of 64 KiB: a header whose line break,
// dashes or both sit at either side of a block's start is found all the
// same, and a long log without one has no section.
TEST_F(BulletinTest, AHeaderAcrossTheLogsReadingBlocksIsFound) {
  MakeRunningGame(4, 200);
  Night.Slots[0].InProgress = true;
  SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  SaveGameData(1, Night.Game, kModeWriteDenyAll, 1);
  std::string before = "---199\r\n";
  while (before.size() < 70000) before += "nl1 filler of turn 199\r\n";
  auto body = [](size_t size) {  // plain lines of exactly size bytes
    std::string text;
    while (text.size() + 102 <= size) text += "nl1" + std::string(97, 'y') + "\r\n";
    if (text.size() < size) text += "nl1" + std::string(size - text.size() - 5, 'z') + "\r\n";
    return text;
  };
  for (int k = -4; k <= 4; ++k) {
    // The header's line begins k bytes after the start of the last block.
    const std::string tail = "---200\r\n" + body(static_cast<size_t>(65536 - k) - 8);
    ASSERT_EQ(tail.size(), static_cast<size_t>(65536 - k));
    std::ofstream("AXGAME1.LOG", std::ios::binary | std::ios::trunc) << before << tail;
    WriteBulletins("", "12/20/2026");
    EXPECT_EQ(Lines(ReadFile("AXLAST1.ASC"))[0], "Astrarch  Game 1  Last night: turn 200") << k;
  }
  std::ofstream("AXGAME1.LOG", std::ios::binary | std::ios::trunc) << body(200000);
  WriteBulletins("", "12/20/2026");
  EXPECT_EQ(Lines(ReadFile("AXLAST1.ASC"))[0], "Astrarch  Game 1  No turn has been reported yet.");
}

}  // namespace
