// The night's web pages opened in a real browser: a scripted game played
// through the real programs by callers with hostile names, then the door
// visited by a caller who is not in the game, and what it shows that
// observer (the status screen's worlds, the player listing) and the
// standings bulletin written down as what the pages must show. The
// browser test (testing/browser/check_pages.mjs: headless Chromium from
// the system's packages, driven by Playwright) checks the pages against it
// and keeps a screenshot of each page at 375 and 1280 px wide in the build
// directory's Testing/pages/. Skipped, saying why, where Node.js, Chromium
// or playwright-core (npm ci in testing/browser) is missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "door/game_test_support.h"
#include "records/galaxy_geometry.h"
#include "records/game_records.h"
#include "testing/run_program.h"
#include "testing/screen_process.h"
#include "testing/temp_dir.h"

using screen_test::ScreenProcess;
using screen_test::TestDirectory;

namespace {

namespace fs = std::filesystem;

constexpr char kMovePrompt[] = "] enter your move > ";

// The callers' names: each would break the page, or run a script, were it
// written as markup.
const std::vector<std::string> kHostileNames = {
    "<script>alert(1)</script>",
    "\"><img src=x onerror=alert(1)>",
    "Tom & Jerry's \"Fleet\"",
    "</td></tr><b>Ann",
};

// A program found on PATH, "" when there is none.
std::string OnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string Chromium() {
  if (const char* set = getenv("AX_CHROMIUM"); set != nullptr && *set != '\0') return set;
  for (const char* name : {"chromium", "chromium-browser"})
    if (std::string found = OnPath(name); !found.empty()) return found;
  return "";
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 32) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

std::vector<std::string> Lines(const std::string& text) { return axtest::CrLfLines(text); }

// A world as the observer's status screen shows it.
struct SeenWorld {
  int owner = 0;
  int production = -1, ships = -1;  // -1: no figure shown
};

// An empire as the player listing shows it.
struct Listed {
  std::string name;
  std::string planets;  // the count, or "winner" / "dead"
};

// A row of the standings bulletin.
struct Ranked {
  int empire = 0;
  std::string name, planets, ships, status;
};

class WebPagesInABrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ScreenProcess::ScreenAvailable()) GTEST_SKIP() << "needs libvterm to read the door's screens";
    node_ = OnPath("node");
    chromium_ = Chromium();
    const std::string module = std::string(AX_SOURCE_DIR) + "/testing/browser/node_modules/playwright-core";
    if (node_.empty()) GTEST_SKIP() << "Node.js is not installed (node on PATH): the pages were not opened in a browser";
    if (chromium_.empty())
      GTEST_SKIP() << "no Chromium on PATH (Debian package chromium, or AX_CHROMIUM): the pages were not opened";
    if (!fs::exists(module))
      GTEST_SKIP() << "playwright-core is not installed: run `npm ci` in testing/browser (scripts/test.sh does)";
    web_ = d_.path + "/web";
    fs::create_directory(web_);
  }

  int Night(int seed) {
    axtest::Launch launch;
    launch.dir = d_.path;
    launch.argv = {d_.Program("axdaily"), "E"};
    launch.env = {"AXSEED=" + std::to_string(seed), "AXWEBDIR=" + web_};
    return axtest::RunProgram(launch, 120000);
  }

  std::string Bulletin(const std::string& name) {
    const std::vector<uint8_t> b = d_.Bytes(name);
    return std::string(b.begin(), b.end());
  }

  GameData Game() {
    const std::vector<uint8_t> b = d_.Bytes("AXGAME1.DAT");
    GameData g;
    EXPECT_EQ(b.size(), kGameDataSize);
    if (b.size() == kGameDataSize) DecodeGameData(b.data(), g);
    return g;
  }

  // Each empire sends half the ships of its home world at the nearest world
  // it does not hold, as the door would launch them.
  void LaunchFleets() {
    SetDataDirectory(d_.path + "/");
    GameData g;
    LoadGameData(1, g);
    for (int e = 1; e <= EmpireCount(g); ++e) {
      g.Empires[e].LastPlayedTurn = g.Turn;
      int home = 0, target = 0;
      for (int p = 1; p <= kPlanetCount; ++p)
        if (g.Planets[p].Owner == e && (home == 0 || g.Planets[p].Ships > g.Planets[home].Ships)) home = p;
      if (home == 0 || g.Planets[home].Ships < 2) continue;
      for (int p = 1; p <= kPlanetCount; ++p)
        if (g.Planets[p].Owner != e &&
            (target == 0 || PlanetDistanceSquared(g, home, p) < PlanetDistanceSquared(g, home, target)))
          target = p;
      FleetRecord f;
      f.From = static_cast<uint8_t>(home);
      f.To = static_cast<uint8_t>(target);
      f.Empire = static_cast<uint8_t>(e);
      f.Ships = g.Planets[home].Ships / 2;
      AppendFleet(1, f, g);
    }
    SaveGameData(1, g);
    SetDataDirectory("");
  }

  // The worlds attacked last night, as AXLAST1.ASC's battles name them.
  std::set<int> Attacked() {
    std::set<int> worlds;
    bool battles = false;
    for (const std::string& l : Lines(Bulletin("AXLAST1.ASC"))) {
      if (l == "Battles") battles = true;
      if (l == "Battles won and lost") break;
      if (battles && l.rfind("  World ", 0) == 0) worlds.insert(std::stoi(l.substr(8)));
    }
    return worlds;
  }

  // The observer's visit: the 45 worlds of the status screen and the
  // player listing, read off the terminal.
  void VisitAsObserver(std::map<int, SeenWorld>& worlds, std::map<int, Listed>& listing) {
    ScreenProcess p;
    ASSERT_TRUE(p.Start(d_.path, {d_.Program("axbbs"), "/N:Dee", "/C:1"}, ScreenProcess::kRemote));
    ASSERT_TRUE(p.SendAfter("pick a display mode", "1")) << p.screen.Dump();
    ASSERT_TRUE(p.SendAfter("Press almost any key to begin. ", "x")) << p.screen.Dump();
    ASSERT_TRUE(p.SendAfter("Your Selection : ", "1")) << p.screen.Dump();
    ASSERT_TRUE(p.WaitForText(kMovePrompt)) << p.screen.Dump();
    ASSERT_EQ(p.screen.TrimmedLine(19), "Fleet Admiral Null [0] enter your move >");  // an observer
    for (int w = 1; w <= kPlanetCount; ++w) {
      const int column = w <= 15 ? 1 : w <= 30 ? 27 : 53;
      const int line = w <= 15 ? w + 2 : w <= 30 ? w - 13 : w - 28;
      const std::string cell = p.screen.Line(line).substr(static_cast<size_t>(column - 1), 22);
      ASSERT_EQ(std::stoi(cell.substr(0, 6)), w) << p.screen.Dump();
      SeenWorld s;
      s.owner = std::stoi(cell.substr(6, 5));
      if (!Trimmed(cell.substr(11)).empty()) {
        s.production = std::stoi(cell.substr(11, 5));
        s.ships = std::stoi(cell.substr(16, 6));
      }
      worlds[w] = s;
    }
    p.screen.ClearRaw();
    p.Send("p");
    ASSERT_TRUE(p.WaitForText("Press almost any key to continue. ")) << p.screen.Dump();
    const int heading = p.screen.FindLine("Number   Player");
    ASSERT_GT(heading, 0) << p.screen.Dump();
    for (int y = heading + 1; y <= axtest::Terminal::kRows; ++y) {
      const std::string l = p.screen.TrimmedLine(y);
      if (l.size() < 23 || l.substr(5, 18) != "    Fleet Admiral ") break;
      const size_t last = l.find_last_of(' ');
      listing[std::stoi(l.substr(0, 5))] = {Trimmed(l.substr(23, last - 23)), l.substr(last + 1)};
    }
    p.screen.ClearRaw();
    p.Send("x");
    ASSERT_TRUE(p.WaitForBytes(kMovePrompt)) << p.screen.Dump();
    p.Send("qy");
    ASSERT_TRUE(p.WaitForText("Your Selection : ")) << p.screen.Dump();
    p.Send("q");
    EXPECT_EQ(p.WaitExit(), 0);
  }

  // The rows of the standings bulletin, best first.
  std::vector<Ranked> StandingsBulletin() {
    std::vector<Ranked> rows;
    for (const std::string& l : Lines(Bulletin("AXSTAND1.ASC"))) {
      if (l.size() < 6 + 2 + 39 + 8 + 11 + 2 || l.substr(0, 6).find_first_not_of(' ') == std::string::npos) continue;
      const std::string number = Trimmed(l.substr(0, 6));
      if (number.find_first_not_of("0123456789") != std::string::npos) continue;
      rows.push_back({std::stoi(number), Trimmed(l.substr(8, 39)), Trimmed(l.substr(47, 8)), Trimmed(l.substr(55, 11)),
                      Trimmed(l.substr(68))});
    }
    return rows;
  }

  TestDirectory d_;
  std::string web_, node_, chromium_;
};

TEST_F(WebPagesInABrowser, ThePagesShowAnObserverWhatTheDoorShowsAndNoNameRunsAsMarkup) {
  // Four callers with hostile names in open game 1, ready to start, and an
  // observer, Dee, who plays in no game.
  std::vector<PlayerRecord> players;
  GameSlot slots[8];
  slots[0].Open = slots[0].Ready = true;
  for (uint16_t i = 1; i <= 4; ++i) {
    players.push_back(gametest::Player(kHostileNames[i - 1], i, 1, static_cast<uint8_t>(i)));
    slots[0].Players[i] = i;
  }
  players.push_back(gametest::Player("Dee", 5, 0, 0));
  gametest::PutMasterFile(d_.path, slots);
  gametest::PutPlayerList(d_.path, players);

  int seed = 0;
  ASSERT_EQ(Night(++seed), 0);  // the game starts
  std::set<int> attacked;
  for (int night = 0; night < 20 && attacked.empty(); ++night) {
    LaunchFleets();
    ASSERT_EQ(Night(++seed), 0);
    attacked = Attacked();
  }
  ASSERT_FALSE(attacked.empty()) << "no battle in twenty nights";
  const GameData g = Game();
  ASSERT_GE(g.EmpiresLeft, 2) << "the game should still be in play";

  std::map<int, SeenWorld> seen;
  std::map<int, Listed> listing;
  VisitAsObserver(seen, listing);
  if (HasFatalFailure()) return;
  ASSERT_EQ(seen.size(), 45u);

  // The standings as the door lists the empires and the bulletin ranks them.
  const std::vector<Ranked> ranked = StandingsBulletin();
  ASSERT_EQ(ranked.size(), 4u) << Bulletin("AXSTAND1.ASC");
  std::string standings;
  for (const Ranked& r : ranked) {
    ASSERT_TRUE(listing.count(r.empire)) << r.empire;
    const Listed& l = listing[r.empire];
    EXPECT_EQ(l.name, r.name) << "the door's listing and the standings bulletin name empire " << r.empire;
    EXPECT_TRUE(l.planets == r.planets || l.planets == r.status) << r.empire << ": " << l.planets;
    standings += std::string(standings.empty() ? "" : ",") + "{\"empire\":" + std::to_string(r.empire) +
                 ",\"name\":" + Json(l.name) + ",\"planets\":" + r.planets + ",\"ships\":" + r.ships +
                 ",\"status\":" + Json(r.status) + "}";
  }
  // Every world where the game data puts it, with what the observer saw.
  std::string worlds;
  for (int w = 1; w <= kPlanetCount; ++w) {
    const SeenWorld& s = seen[w];
    worlds += std::string(worlds.empty() ? "" : ",") + "{\"number\":" + std::to_string(w) +
              ",\"row\":" + std::to_string(g.Planets[w].Row) + ",\"column\":" + std::to_string(g.Planets[w].Column) +
              ",\"owner\":" + std::to_string(s.owner) +
              ",\"ships\":" + (s.ships < 0 ? std::string("null") : std::to_string(s.ships)) +
              ",\"attacked\":" + (attacked.count(w) ? "true" : "false") + "}";
  }
  std::string names;
  for (const std::string& n : kHostileNames) names += std::string(names.empty() ? "" : ",") + Json(n);
  const std::string shots = std::string(AX_BINARY_DIR) + "/Testing/pages";
  fs::create_directories(shots);
  const std::string expected = d_.path + "/expected.json";
  ASSERT_TRUE(axtest::WriteAllBytes(expected, "{\"pages\":" + Json(web_) + ",\"shots\":" + Json(shots) +
                                                  ",\"chromium\":" + Json(chromium_) + ",\"game\":1,\"worlds\":[" +
                                                  worlds + "],\"standings\":[" + standings + "],\"names\":[" + names +
                                                  "]}\n"));

  const std::string output = d_.path + "/browser.txt";
  axtest::Launch launch;
  launch.argv = {node_, std::string(AX_SOURCE_DIR) + "/testing/browser/check_pages.mjs", expected};
  launch.out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  launch.err = launch.out;
  const int code = axtest::RunProgram(launch, 120000);
  close(launch.out);
  const std::string said = axtest::ReadAllBytes(output);
  ASSERT_NE(code, 2) << "the browser could not be started:\n" << said;
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find(" passed, 0 failed"), std::string::npos) << said;
  std::printf("%s", said.c_str());
  std::printf("The pages' screenshots: %s/{game1,index}-{375,1280}.png\n", shots.c_str());
}

}  // namespace
