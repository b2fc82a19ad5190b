// Hostile data directories driven through both programs: each row damages a
// working directory one way, runs the door (as a caller, or as the sysop at
// the console) or the daily event on it, and checks what the program says,
// how it ends, which files it left exactly as they were, and that no control
// sequence from a file reached anyone's terminal.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "door/game_test_support.h"
#include "kit/runtime.h"
#include "records/commit.h"
#include "records/data_guard.h"
#include "records/game_records.h"
#include "records/record_format.h"
#include "testing/run_program.h"
#include "testing/screen_process.h"
#include "testing/snapshot.h"
#include "testing/temp_dir.h"
#include "testing/test_user.h"

using screen_test::ScreenProcess;
using screen_test::TestDirectory;

namespace {

namespace fs = std::filesystem;

constexpr char kMovePrompt[] = "] enter your move > ";
constexpr char kTitleSequence[] = "\x1b]0;owned\x07";

void PutGame(const TestDirectory& d, int n, const GameData& g) { gametest::PutGameData(d.path, n, g); }

void PutPlayers(const TestDirectory& d, const std::vector<PlayerRecord>& players) {
  gametest::PutPlayerList(d.path, players);
}

using gametest::Player;

// The working directory every row starts from: game 1 in progress on turn 7
// (Ann, Bob and Cy), a short turn log, and game 2 open and ready with four
// players (Dee, Eve, Fay, Gus) for the night to start.
void WriteWorkingDirectory(const TestDirectory& d) {
  GameSlot slots[8];
  slots[0].InProgress = true;
  for (int e = 1; e <= 3; ++e) slots[0].Players[e] = static_cast<uint16_t>(e);
  slots[1].Open = true;
  slots[1].Ready = true;
  for (int e = 1; e <= 4; ++e) slots[1].Players[e] = static_cast<uint16_t>(3 + e);
  gametest::PutMasterFile(d.path, slots);
  PutPlayers(d, {Player("Ann", 1, 1, 1), Player("Bob", 2, 1, 2), Player("Cy", 3, 1, 3),
                 Player("Dee", 4, 2, 1), Player("Eve", 5, 2, 2), Player("Fay", 6, 2, 3),
                 Player("Gus", 7, 2, 4)});
  PutGame(d, 1, gametest::SmallGame());
  const std::string log = "---7\r\nmk1Production is up.\r\n";
  axtest::WriteAllBytes(d.File("AXGAME1.LOG"), std::vector<uint8_t>(log.begin(), log.end()));
}

// A regular file's bytes (nothing for anything else: a FIFO planted by a
// row is never read, by the test either), and the directory's regular files
// (links not followed) with their bytes.
using axtest::ReadRegularFile;
using axtest::Snapshot;

enum class Run { kCaller, kSysop, kNight };

struct Step {
  std::string waitFor;
  std::string send;
};

// The caller's way into game 1 and the move prompt, in display mode `mode`.
std::vector<Step> IntoGameOne(char mode = '1') {
  return {{"pick a display mode", std::string(1, mode)},
          {"Press almost any key to begin. ", "x"},
          {"Your Selection : ", "1"},
          {kMovePrompt, ""}};
}

// Out of the game and the door.
std::vector<Step> LeaveGame() { return {{kMovePrompt, "qy"}, {"Your Selection : ", "q"}}; }

std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Row {
  std::string damage;
  std::function<void(const TestDirectory&)> harm;
  Run run;
  std::vector<std::string> args;  // after the program's path; "{node}" is the node directory
  std::vector<Step> steps;        // the caller's or sysop's keys (door only)
  std::string says;               // on a screen, on standard error, or in a log
  int exitCode;
  std::vector<std::string> unchanged;  // files left byte for byte (or still missing)
  std::function<void(const TestDirectory&)> check = nullptr;  // anything more to hold after
};

void Link(const TestDirectory& d, const std::string& name, const std::string& to) {
  ASSERT_EQ(symlink(to.c_str(), d.File(name).c_str()), 0) << name;
}

void Fill(const std::string& path, size_t bytes, char c) {
  axtest::WriteAllBytes(path, std::vector<uint8_t>(bytes, static_cast<uint8_t>(c)));
}

GameData WithEmpireName(const std::string& name) {
  GameData g = gametest::SmallGame();
  g.Empires[2].Name = name;
  return g;
}

void GameTwoStartedWithDeeCleaned(const TestDirectory& d) {
  std::vector<uint8_t> b = d.Bytes("AXGAME2.DAT");
  ASSERT_EQ(b.size(), kGameDataSize);
  GameData g;
  DecodeGameData(b.data(), g);
  bool found = false;
  for (int e = 1; e <= 4; ++e) found = found || g.Empires[e].Name == "Dee ]0;owned ";
  EXPECT_TRUE(found);
  // On disk too: the empire's name field holds no control byte.
  for (int e = 0; e <= 10; ++e)
    for (char c : g.Empires[e].Name) EXPECT_GE(static_cast<unsigned char>(c), 32);
}

// The night started game 2 for its four players.
void GameTwoStarted(const TestDirectory& d) {
  std::vector<uint8_t> m = d.Bytes("AXGAMES.DAT");
  ASSERT_EQ(m.size(), kMasterFileSize);
  GameSlot slots[8];
  DecodeSlots(m.data(), slots);
  EXPECT_TRUE(slots[1].InProgress);
  EXPECT_EQ(d.Bytes("AXGAME2.DAT").size(), kGameDataSize);
}

// A directory outside the data directory, the files in it of no concern
// to the programs (root's, in a usual installation): no row may change it.
const std::string& Outside() {
  static axtest::TempDir* dir = new axtest::TempDir("outside");
  return dir->path();
}
std::string Victim() { return Outside() + "/victim"; }

// Every file of the outside directory with its bytes.
std::map<std::string, std::string> OutsideFiles() {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(Outside())) {
    const std::string name = fs::relative(e.path(), Outside()).string();
    files[name] = e.is_regular_file() ? ReadRegularFile(e.path().string()) : std::string("(not a file)");
  }
  return files;
}

void PutVictim() {
  fs::remove_all(Outside());
  fs::create_directories(Outside());
  // Another user may look in, and read, but not write.
  fs::permissions(Outside(), fs::perms(0755));
  const std::string own = "root's own file\n";
  axtest::WriteAllBytes(Victim(), std::vector<uint8_t>(own.begin(), own.end()));
  fs::create_directory(Outside() + "/dir");
}

void Le(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A complete commit journal, checksums right, whose one change writes name
// whole, and whose second deletes the second name (when given).
std::string JournalNaming(const std::string& name, const std::string& deleted = "") {
  std::string j = std::string("AXJRNL1") + '\x1a';
  const std::string label = "Game 1, turn 7";
  j += static_cast<char>(label.size());
  j += label;
  Le(j, Crc32(j), 4);
  Le(j, deleted.empty() ? 1 : 2, 2);
  j += static_cast<char>(1);
  j += static_cast<char>(name.size());
  j += name;
  const std::string bytes = "owned";
  Le(j, 0, 4);
  j += static_cast<char>(1);
  Le(j, static_cast<uint32_t>(bytes.size()), 4);
  j += bytes;
  if (!deleted.empty()) {
    j += static_cast<char>(2);
    j += static_cast<char>(deleted.size());
    j += deleted;
  }
  Le(j, Crc32(j), 4);
  return j;
}

void PutJournal(const TestDirectory& d, const std::string& bytes) {
  axtest::WriteAllBytes(d.File("AXCOMMIT.JNL"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Game 1 counting fleets in flight, so that its night reads its fleet file.
GameData WithFleetsInFlight(uint16_t fleets) {
  GameData g = gametest::SmallGame();
  g.FleetCount = fleets;
  g.Empires[1].FleetsInSpace = fleets;
  g.Empires[1].ShipsInSpace = 37 * fleets;
  return g;
}

// Game 1 with one fleet of Ann's far from its goal, and its fleet file.
void PutFleetInFlight(const TestDirectory& d) {
  PutGame(d, 1, WithFleetsInFlight(1));
  FleetRecord f;
  f.From = 1;
  f.To = 45;
  f.LaunchTurn = 7;
  f.Empire = 1;
  f.Ships = 37;
  std::vector<uint8_t> b(kFleetRecordSize);
  EncodeFleet(f, b.data());
  axtest::WriteAllBytes(d.File("AXGAME1.FLT"), b);
}

// A name the program reads or writes given to something else: a link to
// the outside file, a link to nowhere (in the outside directory), a FIFO,
// a link to /dev/zero.
enum class Planted { kLinkOut, kDangling, kFifo, kZero };

void Plant(const TestDirectory& d, const std::string& name, Planted what) {
  fs::remove(d.File(name));
  switch (what) {
    case Planted::kLinkOut: Link(d, name, Victim()); break;
    case Planted::kDangling: Link(d, name, Outside() + "/made-through-a-link"); break;
    case Planted::kFifo: ASSERT_EQ(mkfifo(d.File(name).c_str(), 0666), 0); break;
    case Planted::kZero: Link(d, name, "/dev/zero"); break;
  }
}

const char* PlantedName(Planted what) {
  switch (what) {
    case Planted::kLinkOut: return "a link to a file outside";
    case Planted::kDangling: return "a link to nowhere";
    case Planted::kFifo: return "a FIFO";
    case Planted::kZero: return "a link to /dev/zero";
  }
  return "";
}

const std::vector<Row>& Rows() {
  static const std::vector<Row>* rows = nullptr;
  if (rows) return *rows;
  static const std::string evil = std::string("Evil") + kTitleSequence + "Bob";
  const std::vector<std::string> gameFiles = {"AXGAMES.DAT", "AXPLAYER.LST", "AXGAME1.DAT",
                                              "AXGAME1.LOG"};
  // A visit to game 1 marks the game data with the caller's last turn played.
  const std::vector<std::string> visited = {"AXGAMES.DAT", "AXPLAYER.LST", "AXGAME1.LOG"};
  auto* built = new std::vector<Row>({
      {"AXGUARD.LCK a link to nowhere: a new caller", [&](const TestDirectory& d) {
         Link(d, "AXGUARD.LCK", d.File("gone/AXGUARD.LCK"));
       },
       Run::kCaller, {"/N:Zed", "/C:1"},
       {{"pick a display mode", "1"}, {"Press almost any key to begin. ", "x"}},
       "(not a regular file; a link is never followed): no other program could be kept out", 5, gameFiles},
      {"AXGUARD.LCK a link to nowhere: the night", [&](const TestDirectory& d) {
         Link(d, "AXGUARD.LCK", d.File("gone/AXGUARD.LCK"));
       },
       Run::kNight, {}, {}, "(not a regular file; a link is never followed): no other program could be kept out", 5,
       {"AXGAMES.DAT", "AXPLAYER.LST", "AXGAME1.DAT", "AXGAME1.LOG", "AXGAME2.DAT",
        "AXDAILY.LOG"}},
      {"AXGUARD.LCK a directory: the night stops before any change", [&](const TestDirectory& d) {
         fs::create_directory(d.File("AXGUARD.LCK"));
       },
       Run::kNight, {}, {}, "(not a regular file; a link is never followed): no other program could be kept out", 5,
       {"AXGAMES.DAT", "AXPLAYER.LST", "AXGAME1.DAT", "AXGAME1.LOG", "AXGAME2.DAT", "AXDAILY.LOG"}},
      {"AXGUARD.LCK read-only: a caller plays", [&](const TestDirectory& d) {
         Fill(d.File("AXGUARD.LCK"), 0, 0);
         chmod(d.File("AXGUARD.LCK").c_str(), 0444);
       },
       Run::kCaller, {"/N:Ann", "/C:1"}, Then(IntoGameOne(), LeaveGame()),
       "Fleet Admiral Ann [1] enter your move", 0, visited},
      {"the drop file a link to /dev/zero", [&](const TestDirectory& d) {
         fs::create_directory(d.File("node"));
         Link(d, "node/DOOR.SYS", "/dev/zero");
       },
       Run::kCaller, {"/S:{node}"}, {}, "Error in", 255, gameFiles},
      {"the drop file a FIFO", [&](const TestDirectory& d) {
         fs::create_directory(d.File("node"));
         ASSERT_EQ(mkfifo(d.File("node/DOOR.SYS").c_str(), 0666), 0);
       },
       Run::kCaller, {"/S:{node}"}, {}, "Error in", 255, gameFiles},
      {"the drop file 20 MB on one line", [&](const TestDirectory& d) {
         fs::create_directory(d.File("node"));
         Fill(d.File("node/DOOR.SYS"), 20u << 20, 'x');
       },
       Run::kCaller, {"/S:{node}"}, {}, "Error in", 255, gameFiles},
      {"the turn log a link to /dev/zero: refused as it is opened, nothing read", [&](const TestDirectory& d) {
         fs::remove(d.File("AXGAME1.LOG"));
         Link(d, "AXGAME1.LOG", "/dev/zero");
       },
       Run::kCaller, {"/N:Ann", "/C:1"},
       Then(IntoGameOne(), {{kMovePrompt, "l"}, {"[L,S,C,1..9,Q] ", "c"}}),
       "Runtime error 5", 5, gameFiles},
      {"the turn log one 8 MB line", [&](const TestDirectory& d) {
         Fill(d.File("AXGAME1.LOG"), 8u << 20, 'y');
       },
       Run::kCaller, {"/N:Ann", "/C:1"},
       Then(Then(IntoGameOne(), {{kMovePrompt, "l"}, {"[L,S,C,1..9,Q] ", "c"},
                                 {"End Report.", "x"}}),
            LeaveGame()),
       "End Report.", 0, visited},
      {"nested AVATAR repeats in the turn log, viewed at the console in AVATAR",
       [&](const TestDirectory& d) {
         const std::string bomb = "mk0\x16\x19\x0f\x16\x19\x0b\x16\x19\x07\x16\x19\x03"
                                  "\x19x\xff\xff\xff\xff\xff";
         const std::string log = "---7\r\n" + bomb + "\r\nmk1after the bomb\r\n";
         axtest::WriteAllBytes(d.File("AXGAME1.LOG"), std::vector<uint8_t>(log.begin(), log.end()));
       },
       Run::kSysop, {"/N:Ann", "A+"},
       Then(Then(IntoGameOne('3'), {{kMovePrompt, "l"}, {"[L,S,C,1..9,Q] ", "c"},
                                    {"End Report.", "x"}}),
            LeaveGame()),
       "after the bomb", 0, visited},
      {"an empire name holding a terminal-title sequence: the players screen",
       [&](const TestDirectory& d) { PutGame(d, 1, WithEmpireName(evil)); },
       Run::kCaller, {"/N:Ann", "/C:1"}, Then(Then(IntoGameOne(), {{kMovePrompt, "p"}, {"Press almost any key to continue. ", "x"}}), LeaveGame()),
       "Evil ]0;owned Bob", 0, visited},
      {"an empire name holding a terminal-title sequence: the sysop's console",
       [&](const TestDirectory& d) { PutGame(d, 1, WithEmpireName(evil)); },
       Run::kSysop, {"/N:Ann"}, Then(Then(IntoGameOne('1'), {{kMovePrompt, "p"}, {"Press almost any key to continue. ", "x"}}), LeaveGame()),
       "Evil ]0;owned Bob", 0, visited},
      {"the turn log's text holding a terminal-title sequence", [&](const TestDirectory& d) {
         const std::string log = std::string("---7\r\nmk1Bob") + kTitleSequence + "wins\r\n";
         axtest::WriteAllBytes(d.File("AXGAME1.LOG"), std::vector<uint8_t>(log.begin(), log.end()));
       },
       Run::kSysop, {"/N:Ann"},
       Then(Then(IntoGameOne('1'), {{kMovePrompt, "l"}, {"[L,S,C,1..9,Q] ", "c"},
                                    {"End Report.", "x"}}),
            LeaveGame()),
       "Bob ]0;owned wins", 0, visited},
      {"a player-list name holding a terminal-title sequence: the night starts game 2",
       [&](const TestDirectory& d) {
         PutPlayers(d, {Player("Ann", 1, 1, 1), Player("Bob", 2, 1, 2), Player("Cy", 3, 1, 3),
                        Player(std::string("Dee") + kTitleSequence, 4, 2, 1), Player("Eve", 5, 2, 2),
                        Player("Fay", 6, 2, 3), Player("Gus", 7, 2, 4)});
       },
       Run::kNight, {}, {}, "Astrarch Daily Event completed.", 0, {}, GameTwoStartedWithDeeCleaned},
      {"a directory named like a leftover fleet file: the night", [&](const TestDirectory& d) {
         fs::create_directory(d.File("FLEETS1.ABC"));
       },
       Run::kNight, {}, {}, "Astrarch Daily Event completed.", 0, {}, GameTwoStarted},
      {"AXGAME1.DAT a directory beside a leftover fleet file: game 2 still starts",
       [&](const TestDirectory& d) {
         fs::remove(d.File("AXGAME1.DAT"));
         fs::create_directory(d.File("AXGAME1.DAT"));
         Fill(d.File("FLEETS1.ABC"), 9, 0);
       },
       Run::kNight, {}, {}, "Game 1 left as it was.", 5, {"AXGAME1.LOG", "FLEETS1.ABC"},
       GameTwoStarted},
      {"AXGAME1.DAT cut short: game 2 still starts", [&](const TestDirectory& d) {
         Fill(d.File("AXGAME1.DAT"), kGameDataSize - 1, 0x5a);
       },
       Run::kNight, {}, {}, "1 AXGAME1.DAT: Runtime error 100.  Game 1 left as it was.", 100,
       {"AXGAME1.DAT", "AXGAME1.LOG"}, GameTwoStarted},
      {"AXGAMES.DAT a directory: the night", [&](const TestDirectory& d) {
         fs::remove(d.File("AXGAMES.DAT"));
         fs::create_directory(d.File("AXGAMES.DAT"));
       },
       Run::kNight, {}, {}, "AXGames.Dat is a directory", 5, {"AXPLAYER.LST", "AXGAME1.DAT", "AXGAME1.LOG"}},
      {"a fleet file the slot's last game left: the new game 2 starts without it",
       [&](const TestDirectory& d) {
         FleetRecord f;
         f.From = 1;
         f.To = 2;
         f.LaunchTurn = 40;
         f.Empire = 1;
         f.Ships = 29;
         std::vector<uint8_t> b(kFleetRecordSize);
         EncodeFleet(f, b.data());
         axtest::WriteAllBytes(d.File("AXGAME2.FLT"), b);
       },
       Run::kNight, {}, {}, "Astrarch Daily Event completed.", 0, {},
       [](const TestDirectory& d) {
         GameTwoStarted(d);
         EXPECT_FALSE(fs::exists(d.File("AXGAME2.FLT")));
       }},
  });
  std::vector<Row>& more = *built;

  // A journal the BBS's user wrote, naming a file outside the directory:
  // refused and discarded, never rolled forward; the night goes on.
  for (const std::string& name : {Victim(), std::string("../") + fs::path(Outside()).filename().string() + "/victim",
                                  std::string("AXGAME1.DAT/../../x"), std::string("AXGAME1.DAT\x1b]0;x\x07")}) {
    more.push_back({"a complete journal naming " + name, [name](const TestDirectory& d) {
                      PutJournal(d, JournalNaming(name, Victim()));
                    },
                    Run::kNight, {}, {}, "which is no file of the data directory: the journal was discarded", 0,
                    {}, [](const TestDirectory& d) {
                      EXPECT_FALSE(axtest::JournalHoldsChange(d.path));
                      GameTwoStarted(d);
                    }});
  }
  more.push_back({"a journal naming a file outside: a caller's first change", [](const TestDirectory& d) {
                    PutJournal(d, JournalNaming(Victim(), Victim()));
                  },
                  Run::kCaller, {"/N:Zed", "/C:1"},
                  {{"pick a display mode", "1"}, {"Press almost any key to begin. ", "x"}, {"Your Selection : ", "q"}},
                  "Returning to the BBS.", 0, {"AXGAMES.DAT", "AXGAME1.DAT", "AXGAME1.LOG"},
                  [](const TestDirectory& d) {
                    EXPECT_FALSE(axtest::JournalHoldsChange(d.path));
                    EXPECT_EQ(d.Bytes("AXPLAYER.LST").size(), 8 * kPlayerRecordSize);
                  }});

  // Something planted under each name the night writes or reads: refused at
  // once, the game it belongs to left as it was (the others go on), the
  // planted entry and everything outside untouched.
  const std::vector<std::string> allGames = {"AXGAMES.DAT", "AXPLAYER.LST", "AXGAME1.DAT", "AXGAME1.LOG"};
  struct Night {
    std::string name;     // the name planted
    std::string says;     // in the daily log or on standard error
    int exitCode;
    bool gameTwoStarts;   // the other game's night still happens
    std::vector<std::string> unchanged;
  };
  const std::vector<Night> nights = {
      {"AXDAILY.LOG", "Runtime error 5", 5, false, allGames},
      {"AXGAMES.DAT", "AXGames.Dat is a directory or other non-file", 5, false, {"AXPLAYER.LST", "AXGAME1.DAT"}},
      {"AXPLAYER.LST", "2 AXPLAYER.LST: Runtime error 5.  Game 2 left as it was.", 5, false, {}},
      {"AXGAME1.DAT", "1 AXGAME1.DAT: Runtime error 5.  Game 1 left as it was.", 5, true, {"AXGAME1.LOG"}},
      {"AXGAME1.FLT", "1 AXGAME1.FLT: Runtime error 5.  Game 1 left as it was.", 5, true,
       {"AXGAME1.DAT", "AXGAME1.LOG"}},
      {"AXGAME1.LOG", "1 AXGAME1.LOG: Runtime error 5.  Game 1 left as it was.", 5, true, {"AXGAME1.DAT"}},
      {"AXGAME2.DAT", "2 AXGAME2.DAT: Runtime error 5.  Game 2 left as it was.", 5, false, {}},
      {"AXGAME2.MAP", "2 AXGAME2.MAP: Runtime error 5.  Game 2 left as it was.", 5, false, {}},
      {"AXFAME.DAT", "- Hall of Fame not written: AXFAME.DAT could not be read (access denied).", 0, true, {}},
      {"AXCOMMIT.JNL", "unfinished change was undone (rolled back)", 0, true, {}},
  };
  for (const Night& n : nights) {
    for (Planted what : {Planted::kLinkOut, Planted::kDangling, Planted::kFifo, Planted::kZero}) {
      // A journal that is no file is removed: the night's own, empty, takes its name.
      const bool kept = n.name != "AXCOMMIT.JNL";
      more.push_back({n.name + " " + PlantedName(what) + ": the night",
                      [n, what](const TestDirectory& d) {
                        PutFleetInFlight(d);
                        Plant(d, n.name, what);
                      },
                      Run::kNight, {}, {}, n.says, n.exitCode, n.unchanged,
                      [n, what, kept](const TestDirectory& d) {
                        if (n.gameTwoStarts) GameTwoStarted(d);
                        const auto st = fs::symlink_status(d.File(n.name));
                        if (!kept) {
                          EXPECT_TRUE(fs::is_regular_file(st));
                          EXPECT_FALSE(axtest::JournalHoldsChange(d.path));
                        } else if (what == Planted::kFifo) {
                          EXPECT_TRUE(fs::is_fifo(st));
                        } else {
                          EXPECT_TRUE(fs::is_symlink(st));
                        }
                      }});
    }
  }
  // A bulletin's name holding a link: the bulletin replaces the link, and
  // nothing is written through it; the bulletins' directory a link: no
  // bulletin is written there.
  more.push_back({"AXSTAND1.ANS a link to a file outside: the night", [](const TestDirectory& d) {
                    Plant(d, "AXSTAND1.ANS", Planted::kLinkOut);
                    Plant(d, "AXLAST1.ASC.TMP", Planted::kLinkOut);
                  },
                  Run::kNight, {}, {}, "Astrarch Daily Event completed.", 0, {}, [](const TestDirectory& d) {
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d.File("AXSTAND1.ANS"))));
                    EXPECT_NE(ReadRegularFile(d.File("AXSTAND1.ANS")).find("Astrarch"), std::string::npos);
                    EXPECT_FALSE(fs::exists(fs::symlink_status(d.File("AXLAST1.ASC.TMP"))));
                  }});
  more.push_back({"the bulletins' directory a link to a directory outside", [](const TestDirectory& d) {
                    ASSERT_EQ(symlink((Outside() + "/dir").c_str(), d.File("bulletins").c_str()), 0);
                  },
                  Run::kNight, {"E", "{dir}/bulletins"}, {}, "is a link: name the directory itself", 0, {},
                  [](const TestDirectory& d) {
                    GameTwoStarted(d);
                    EXPECT_TRUE(fs::is_empty(Outside() + "/dir"));
                  }});

  // The door reads the master file, the player list and a game's data: the
  // same, for a caller.
  struct Door {
    std::string name;
    std::vector<Step> steps;
  };
  const std::vector<Door> doors = {
      {"AXPLAYER.LST", {{"pick a display mode", "1"}, {"Press almost any key to begin. ", "x"}}},
      {"AXGAMES.DAT", {{"pick a display mode", "1"}, {"Press almost any key to begin. ", "x"}}},
      {"AXGAME1.DAT", {{"pick a display mode", "1"}, {"Press almost any key to begin. ", "x"},
                       {"Your Selection : ", "1"}}},
  };
  for (const Door& door : doors) {
    for (Planted what : {Planted::kLinkOut, Planted::kFifo, Planted::kZero}) {
      more.push_back({door.name + " " + PlantedName(what) + ": a caller",
                      [door, what](const TestDirectory& d) { Plant(d, door.name, what); },
                      Run::kCaller, {"/N:Ann", "/C:1"}, door.steps, "Runtime error 5", 5, allGames});
    }
  }

  // A fleet file torn within a record, or holding fewer fleets than the
  // game counts: the game is bad, left as it was.
  for (size_t bytes : {size_t{1}, kFleetRecordSize, kFleetRecordSize + 4}) {
    more.push_back({"AXGAME1.FLT of " + std::to_string(bytes) + " bytes for 2 fleets in flight",
                    [bytes](const TestDirectory& d) {
                      PutGame(d, 1, WithFleetsInFlight(2));
                      Fill(d.File("AXGAME1.FLT"), bytes, 1);
                    },
                    Run::kNight, {}, {}, "1 AXGAME1.FLT: Runtime error 100.  Game 1 left as it was.", 100,
                    {"AXGAME1.DAT", "AXGAME1.FLT", "AXGAME1.LOG"}, GameTwoStarted});
  }
  rows = built;
  return *rows;
}

// Who runs the row's program: the test's own user (root, as a nightly event
// from root's crontab runs, in a directory root owns, so that no drop of
// rights protects it and only the file layer does), or an unprivileged
// user the test makes, owning the directory, as the BBS's user runs its
// doors and nights.
enum class Who { kTestsOwnUser, kAnotherUser };

class HostileDirectoryTest : public ::testing::TestWithParam<std::tuple<size_t, Who>> {
 protected:
  void SetUp() override {
    if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
    if (std::get<1>(GetParam()) == Who::kAnotherUser) {
      user_.emplace("hostile");
      if (!user_->Made()) GTEST_SKIP() << user_->Why();
    }
  }
  std::optional<axtest::TestUser> user_;
};

// The programs as copies of their own in the directory, owned by the user:
// the build may lie where another user cannot reach it.
void CopyProgramsIn(const TestDirectory& d) {
  for (const char* prog : {"axbbs", "axdaily"}) {
    fs::remove(d.File(prog));
    fs::copy_file(std::string(AX_BINARY_DIR) + "/" + prog, d.File(prog));
    fs::permissions(d.File(prog), fs::perms(0755));
  }
}

TEST_P(HostileDirectoryTest, TheDamageIsMetAsASysopWouldExpect) {
  const Row& row = Rows()[std::get<0>(GetParam())];
  {
    SCOPED_TRACE(row.damage + (user_ ? " (run as " + user_->Name() + ")" : ""));
    TestDirectory d;
    WriteWorkingDirectory(d);
    PutVictim();
    row.harm(d);
    if (user_) {
      CopyProgramsIn(d);
      ASSERT_TRUE(user_->Own(d.path));
    }
    const std::map<std::string, std::string> before = Snapshot(d.path);
    const std::map<std::string, std::string> outsideBefore = OutsideFiles();

    std::vector<std::string> argv = {d.Program(row.run == Run::kNight ? "axdaily" : "axbbs")};
    for (std::string a : row.args) {
      if (a.find("{node}") != std::string::npos) a.replace(a.find("{node}"), 6, d.File("node"));
      if (a.find("{dir}") != std::string::npos) a.replace(a.find("{dir}"), 5, d.path);
      argv.push_back(a);
    }
    ScreenProcess p;
    ASSERT_TRUE(p.Start(d.path, argv, row.run == Run::kSysop ? ScreenProcess::kLocal : ScreenProcess::kRemote,
                        user_ ? static_cast<int>(user_->Uid()) : -1, user_ ? static_cast<int>(user_->Gid()) : -1));
    // Each step waits for text written after the keys before it.
    std::string raw, shown;
    for (const Step& step : row.steps) {
      ASSERT_TRUE(p.WaitForText(step.waitFor)) << step.waitFor << p.screen.Dump();
      for (int y = 1; y <= screen_test::Terminal::kRows; ++y) shown += p.screen.Line(y) + "\n";
      raw += p.screen.Raw();
      p.screen.ClearRaw();
      if (!step.send.empty()) p.Send(step.send);
    }
    const int code = p.WaitExit(60000);
    EXPECT_EQ(code, row.exitCode) << p.screen.Dump();
    raw += p.screen.Raw();

    // What the program said: on the screen at its last key, at its end, on
    // standard error, or in the logs.
    for (int y = 1; y <= screen_test::Terminal::kRows; ++y) shown += p.screen.Line(y) + "\n";
    shown += ReadRegularFile(d.File("stderr.txt")) + ReadRegularFile(d.File("PTCERR.LOG")) +
             ReadRegularFile(d.File("AXDAILY.LOG"));
    EXPECT_NE(shown.find(row.says), std::string::npos) << row.says << "\n" << shown;

    // No terminal-title sequence reached a terminal or a file the program
    // wrote.
    EXPECT_EQ(raw.find("\x1b]"), std::string::npos);
    const std::map<std::string, std::string> after = Snapshot(d.path);
    for (const auto& [name, bytes] : after) {
      auto was = before.find(name);
      if (was == before.end() || was->second != bytes) {
        EXPECT_EQ(bytes.find(kTitleSequence), std::string::npos) << name;
      }
    }
    for (const std::string& name : row.unchanged) {
      SCOPED_TRACE(name);
      auto was = before.find(name);
      auto is = after.find(name);
      EXPECT_EQ(was == before.end(), is == after.end());
      if (was != before.end() && is != after.end()) {
        EXPECT_TRUE(was->second == is->second);
      }
    }
    // Nothing outside the directory was changed, made or removed, and no
    // change was left half made.
    EXPECT_TRUE(OutsideFiles() == outsideBefore);
    EXPECT_FALSE(axtest::JournalHoldsChange(d.path));
    if (row.check) row.check(d);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileDirectoryTest,
                         ::testing::Combine(::testing::Range<size_t>(0, Rows().size()),
                                            ::testing::Values(Who::kTestsOwnUser, Who::kAnotherUser)));

// Doors run as the BBS's user on a lock file a nightly event run as root
// left readable only (0644, root's): a door waits for another node's guard,
// tells the caller, and goes on once it is free.
TEST(HostileDirectoryTwoUsers, DoorsRunAsTheBbsUserExcludeEachOtherOnRootsLockFile) {
  axtest::TestUser bbs("door");
  if (!bbs.Made()) GTEST_SKIP() << bbs.Why();
  const std::string& user = bbs.Name();
  const uid_t uid = bbs.Uid();
  const gid_t gid = bbs.Gid();
  {
    TestDirectory d;
    WriteWorkingDirectory(d);
    ASSERT_EQ(chmod(d.path.c_str(), 01777), 0);
    for (const char* f : {"AXGAMES.DAT", "AXPLAYER.LST", "AXGAME1.DAT", "AXGAME1.LOG"})
      ASSERT_EQ(chmod(d.File(f).c_str(), 0666), 0);
    Fill(d.File("AXGUARD.LCK"), 0, 0);
    ASSERT_EQ(chmod(d.File("AXGUARD.LCK").c_str(), 0644), 0);
    // The door as a copy of its own in the directory: the build may lie where
    // the BBS's user cannot reach it (a checkout in a private directory).
    fs::remove(d.File("axbbs"));
    fs::copy_file(std::string(AX_BINARY_DIR) + "/axbbs", d.File("axbbs"));
    ASSERT_EQ(chmod(d.File("axbbs").c_str(), 0755), 0);
    signal(SIGPIPE, SIG_IGN);  // a door that died early fails the test, not the test program

    // Another node of the BBS's user in the middle of a change, holding the
    // guard until told to let go.
    int go[2], held[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(held), 0);
    pid_t node = fork();
    if (node == 0) {
      if (chdir(d.path.c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(gid) != 0 ||
          setuid(uid) != 0)
        _exit(120);
      SetDataDirectory(d.path + "/");
      TakeDataGuard();
      char c = 'y';
      if (write(held[1], &c, 1) != 1) _exit(121);
      if (read(go[0], &c, 1) != 1) _exit(122);
      _exit(0);
    }
    close(held[1]);
    close(go[0]);
    char c = 0;
    if (read(held[0], &c, 1) != 1) {
      int status = 0;
      waitpid(node, &status, 0);
      FAIL() << "the other node could not take the guard as " << user << " (status " << status << ")";
    }

    axtest::Launch launch;
    launch.dir = d.path;
    launch.argv = {d.Program("axbbs"), "/N:Zed", "/C:1"};
    launch.uid = static_cast<int>(uid);
    launch.gid = static_cast<int>(gid);
    launch.closeOthers = true;
    const axtest::PipedProgram door = axtest::StartOnPipes(launch, true);
    ASSERT_GE(door.toProgram, 0);
    const pid_t pid = door.pid;
    fcntl(door.fromProgram, F_SETFL, O_NONBLOCK);
    std::string said;
    // Types key every 50 ms until text has been said (the door drops keys
    // typed before it waits); false after 20 seconds.
    auto typeUntil = [&](char key, const std::string& text) {
      for (int i = 0; i < 400; ++i) {
        if (said.find(text) != std::string::npos) return true;
        if (key != 0 && write(door.toProgram, &key, 1) != 1) return false;
        pollfd p{door.fromProgram, POLLIN, 0};
        poll(&p, 1, 50);
        char buf[4096];
        ssize_t n;
        while ((n = read(door.fromProgram, buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
      }
      return said.find(text) != std::string::npos;
    };
    EXPECT_TRUE(typeUntil('1', "Press almost any key to begin.")) << said;
    EXPECT_TRUE(typeUntil('x', "The galaxy is being updated.  Please wait...")) << said;
    const std::vector<uint8_t> listWhileHeld = d.Bytes("AXPLAYER.LST");
    ASSERT_EQ(write(go[1], "g", 1), 1);
    waitpid(node, nullptr, 0);
    EXPECT_TRUE(typeUntil(0, "Your Selection : ")) << said;
    EXPECT_TRUE(typeUntil('q', "Returning to the BBS.")) << said;
    int status = 0;
    for (int i = 0; i < 400 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50 * 1000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    for (int fd : {door.toProgram, door.fromProgram, go[1], held[0]}) close(fd);
    // The new caller was added only once the other node had let go.
    EXPECT_EQ(listWhileHeld.size(), 7 * kPlayerRecordSize);
    EXPECT_EQ(d.Bytes("AXPLAYER.LST").size(), 8 * kPlayerRecordSize);
  }
  EXPECT_TRUE(bbs.Remove());
}

// A door started as root (some BBS packages run their doors so) in a data
// directory the BBS's user owns takes on that user once the caller's line
// is open: the new caller's record goes into a player list the user owns,
// and so does the guard's lock file, each made with the mode the umask
// leaves.
TEST(HostileDirectoryTwoUsers, ADoorStartedAsRootMakesItsFilesAsTheDirectorysOwner) {
  axtest::TestUser bbs("rootdoor");
  if (!bbs.Made()) GTEST_SKIP() << bbs.Why();
  const mode_t mask = umask(022);
  umask(mask);
  {
    TestDirectory d;
    ASSERT_TRUE(bbs.Own(d.path));
    {
      screen_test::Caller newcomer(d, "Newcomer");
      ASSERT_TRUE(screen_test::ToMenu(newcomer));
      ASSERT_TRUE(screen_test::QuitDoor(newcomer, 1));
    }
    EXPECT_EQ(d.Bytes("AXPLAYER.LST").size(), kPlayerRecordSize);
    for (const auto& [name, mode] : {std::pair<const char*, mode_t>{"AXPLAYER.LST", 0666 & ~mask},
                                     {"AXGUARD.LCK", 0660}}) {
      SCOPED_TRACE(name);
      struct stat st{};
      ASSERT_EQ(lstat(d.File(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, bbs.Uid());
      EXPECT_EQ(st.st_gid, bbs.Gid());
      EXPECT_EQ(st.st_mode & 07777, mode);
    }
  }
  EXPECT_TRUE(bbs.Remove());
}

}  // namespace

namespace {

// Another program keeps the data directory's guard beyond the bound: the
// night ends, logged, with its own exit code; a caller is told to call
// again and returned to the BBS; nothing is changed.
TEST(HostileDirectoryGuard, AGuardKeptBeyondItsBoundEndsTheNightAndSendsTheCallerAway) {
  if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm";
  TestDirectory d;
  WriteWorkingDirectory(d);
  const std::map<std::string, std::string> before = Snapshot(d.path);
  int go[2], held[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(held), 0);
  pid_t holder = fork();
  if (holder == 0) {
    close(go[1]);
    close(held[0]);
    int fd = open(d.File("AXGUARD.LCK").c_str(), O_RDONLY | O_CREAT, 0660);
    char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (write(held[1], &c, 1) != 1) _exit(1);
    (void)!read(go[0], &c, 1);
    _exit(0);
  }
  close(held[1]);
  close(go[0]);
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  setenv("AXGUARDWAIT", "1", 1);

  EXPECT_EQ(d.RunQuietly({d.Program("axdaily"), "E"}), kIoLockViolation);
  const std::string log = ReadRegularFile(d.File("AXDAILY.LOG"));
  EXPECT_NE(log.find("- AXGUARD.LCK: another program has held the data directory's guard for 1 second."),
            std::string::npos) << log;
  EXPECT_NE(log.find("No game was processed"), std::string::npos) << log;

  ScreenProcess p;
  ASSERT_TRUE(p.Start(d.path, {d.Program("axbbs"), "/N:Zed", "/C:1"}, ScreenProcess::kRemote));
  ASSERT_TRUE(p.WaitForText("pick a display mode")) << p.screen.Dump();
  p.Send("1");
  ASSERT_TRUE(p.WaitForText("Press almost any key to begin. ")) << p.screen.Dump();
  p.Send("x");
  ASSERT_TRUE(p.WaitForText("The galaxy is still being updated.  Please try again later.")) << p.screen.Dump();
  ASSERT_TRUE(p.WaitForText("Press almost any key to return to the BBS. ")) << p.screen.Dump();
  p.Send("x");
  EXPECT_EQ(p.WaitExit(20000), 0);
  unsetenv("AXGUARDWAIT");

  ASSERT_EQ(write(go[1], "g", 1), 1);
  waitpid(holder, nullptr, 0);
  close(go[1]);
  close(held[0]);
  std::map<std::string, std::string> after = Snapshot(d.path);
  after.erase("AXDAILY.LOG");
  after.erase("stderr.txt");
  after.erase("AXGUARD.LCK");
  std::map<std::string, std::string> was = before;
  was.erase("AXGUARD.LCK");
  EXPECT_TRUE(after == was);
}

}  // namespace
