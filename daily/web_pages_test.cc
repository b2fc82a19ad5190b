// The web pages and the map bulletin: escaping, what a page may hold, where
// the night writes them, and the ANSI map read back on a terminal.
#include "daily/web_pages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>

#include "daily/daily_test_support.h"
#include "daily/galaxy_picture.h"
#include "testing/temp_dir.h"
#include "testing/run_program.h"
#include "testing/screen_reader.h"

namespace {

using axtest::Terminal;

std::vector<std::string> Lines(const std::string& text) { return axtest::CrLfLines(text); }

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(WebPages, EveryNameAndTextIsEscapedAsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"Tom & Jerry's", "Tom &amp; Jerry&#39;s"},
      {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},                   // an entity in a name stays text
      {"Ben\x1b[2J\x07\x7f!", "Ben [2J  !"},                // control characters as the screen cleans them
      {"J\x81rgen \xdb\xb0", "J\xc3\xbcrgen \xe2\x96\x88\xe2\x96\x91"},  // code page 437: "Jürgen █░"
      {"", ""},
  };
  for (const auto& [name, html] : cases) EXPECT_EQ(EscapeHtml(name), html) << name;
}

// What is wrong with a page's markup: a tag the writer never writes, an
// attribute it never gives, a link or resource anywhere but the pages
// themselves. Every '<' must open one of the writer's own tags.
std::vector<std::string> MarkupProblems(const std::string& html) {
  static const std::set<std::string> kTags = {
      "html", "head", "meta", "title", "link", "body", "div", "header", "p", "a", "h1", "h2", "h3", "main",
      "section", "figure", "svg", "desc", "rect", "g", "line", "text", "circle", "figcaption", "ul", "li", "span",
      "details", "summary", "table", "caption", "thead", "tbody", "tr", "th", "td", "b", "footer", "abbr"};
  static const std::regex kAttribute(R"re(^\s+([a-zA-Z][a-zA-Z0-9-]*)="([^"<>]*)")re");
  static const std::regex kHref(R"(^(astrarch\.css|astrarch\.html|astrarch-game[1-8]\.html)$)");
  static const std::regex kAllowedAttribute(
      R"(^(lang|charset|name|content|rel|href|class|id|role|viewBox|xmlns|x|y|x1|y1|x2|y2|cx|cy|r|rx|width|)"
      R"(height|fill|style|scope|title|aria-labelledby|aria-hidden|data-[a-z]+)$)");
  std::vector<std::string> problems;
  size_t at = 0;
  while ((at = html.find('<', at)) != std::string::npos) {
    const size_t end = html.find('>', at);
    if (end == std::string::npos) {
      problems.push_back("a '<' that opens no tag at " + std::to_string(at));
      break;
    }
    std::string tag = html.substr(at + 1, end - at - 1);
    at = end;
    if (tag == "!DOCTYPE html") continue;
    if (!tag.empty() && tag[0] == '/') tag.erase(0, 1);
    if (!tag.empty() && tag.back() == '/') tag.pop_back();
    const size_t nameEnd = std::min(tag.find(' '), tag.size());
    const std::string name = tag.substr(0, nameEnd);
    if (!kTags.count(name)) {
      problems.push_back("a tag the pages never write: <" + tag + ">");
      continue;
    }
    std::string rest = tag.substr(nameEnd);
    std::smatch m;
    while (std::regex_search(rest, m, kAttribute)) {
      if (!std::regex_match(m[1].str(), kAllowedAttribute)) problems.push_back("attribute " + m[1].str() + " in <" + tag + ">");
      if (m[1] == "href" && !std::regex_match(m[2].str(), kHref)) problems.push_back("a link to " + m[2].str());
      if (m[1] == "style" && !std::regex_match(m[2].str(), std::regex("^background:#[0-9a-f]{6}$")))
        problems.push_back("a style " + m[2].str());
      rest = m.suffix();
    }
    if (rest.find_first_not_of(' ') != std::string::npos) problems.push_back("not an attribute: <" + tag + ">");
  }
  return problems;
}

class WebPageTest : public DailyDirTest {
 protected:
  // The real program, one night, the pages where AXWEBDIR says ("" unset).
  int RunNight(int seed, const std::string& bulletins, const std::string& pages = "") {
    axtest::Launch launch;
    launch.argv = {AX_BINARY_DIR "/axdaily", "E", bulletins};
    launch.env = {"AXSEED=" + std::to_string(seed), pages.empty() ? "AXWEBDIR" : "AXWEBDIR=" + pages};
    return axtest::RunProgram(launch, 120000);
  }

  static void StartFourPlayerGame() {
    WritePlayers({"Ann", "Ben", "Cat", "Dan"}, 1);
    Night.Slots[0] = GameSlot{};
    Night.Slots[0].Open = Night.Slots[0].Ready = true;
    for (uint16_t i = 1; i <= 4; ++i) Night.Slots[0].Players[i] = i;
    SaveMasterFile(Night.Slots, kModeWriteDenyAll, 1);
  }

  // The last run's lines of the daily log that tell a failure.
  std::vector<std::string> Failures() {
    std::vector<std::string> out;
    for (const std::string& l : ReadLines("AXDAILY.LOG")) {
      if (l.rfind("Astrarch Daily Event started.", 0) == 0) out.clear();
      if (l.rfind("- ", 0) == 0) out.push_back(l);
    }
    return out;
  }
};

// A game whose admirals chose hostile names, whose worlds hold more ships
// than they reported and whose fleets are in flight: its page and the
// index hold only the writer's markup, every name as text, and nothing the
// door hides from an observer.
TEST_F(WebPageTest, APageHoldsItsOwnMarkupTheNamesAsTextAndOnlyWhatAnObserverSees) {
  MakeRunningGame(4, 9);
  GameData& g = Night.Game;
  const std::string names[] = {"<script>alert(1)</script>", "\"><img src=x onerror=alert(1)>",
                               "Tom & Jerry's \"Fleet\"", "</td></tr><b>Dan"};
  for (int e = 1; e <= 4; ++e) {
    g.Empires[e].Name = names[e - 1];
    g.Empires[e].ShipsInSpace = 8880000 + e;  // fleets in flight: the door shows them to their admiral only
    g.Empires[e].FleetsInSpace = static_cast<uint16_t>(60000 + e);
  }
  for (int p = 1; p <= 45; ++p) {
    g.Planets[p].Ships = 7770000 + p;  // the true counts
    g.Planets[p].ReportedShips = p <= 4 ? 100 + p : 6660000 + p;
    if (p > 4) g.Planets[p].Production = static_cast<uint16_t>(4200 + p);  // not shown for the Null empire's
  }
  SectionEvents told;
  told.Turn = 9;
  TurnEvent battle;
  battle.Kind = TurnEventKind::kBattle;
  battle.Empire = 1;
  battle.Name = names[0];
  battle.Defender = 2;
  battle.DefenderName = names[1];
  battle.World = 2;
  battle.Ships = 50;
  battle.Defenders = 40;
  battle.Left = 3;
  TurnEvent rebellion;
  rebellion.Kind = TurnEventKind::kRebellion;
  rebellion.Empire = 3;
  rebellion.Name = names[2];
  rebellion.World = 3;
  told.Events = {battle, rebellion};

  PageGame page;
  page.Game = 1;
  page.Slot.InProgress = true;
  page.League = true;
  page.Known = page.Rewrite = true;
  page.Data = g;
  page.Standing = StandingsOf(g);
  page.Night = LastNightOfEvents(g, told);
  LeagueConfig league;
  league.Present = true;
  league.League = "<i>Orion</i>";
  league.Board = "NORTH";
  league.Hub = "HUB";
  league.Slot[1] = true;
  const std::vector<FameEntry> fame = {{"1-30-00000000", "1/2/2027", 1, 30, 4, "<b onmouseover=x>Cy</b>"}};
  std::vector<PageGame> games(8);
  for (int n = 1; n <= 8; ++n) games[n - 1].Game = n;
  games[0] = page;
  const std::string html = GamePageHtml(page, "1/3/2027") + IndexPageHtml(games, &fame, league, "1/3/2027");

  EXPECT_EQ(MarkupProblems(html), std::vector<std::string>{});
  for (const std::string& n : names) {
    EXPECT_TRUE(Has(html, EscapeHtml(n))) << n;
    EXPECT_FALSE(Has(html, n)) << n << " as markup";
  }
  EXPECT_TRUE(Has(html, "&lt;i&gt;Orion&lt;/i&gt;") && Has(html, "&lt;b onmouseover=x&gt;Cy&lt;/b&gt;"));
  // What an observer sees: the reported ships of the empires' worlds, no
  // figure of the Null empire's, no true count, no fleet in flight.
  for (int p = 1; p <= 45; ++p) {
    EXPECT_FALSE(Has(html, std::to_string(7770000 + p))) << "world " << p << "'s true ships";
    EXPECT_FALSE(Has(html, std::to_string(6660000 + p))) << "world " << p << ": a Null world's ships";
    if (p > 4) {
      EXPECT_FALSE(Has(html, ">" + std::to_string(4200 + p) + "<")) << "world " << p << "'s production";
    }
  }
  for (int e = 1; e <= 4; ++e) {
    EXPECT_TRUE(Has(html, "data-world=\"" + std::to_string(e) + "\" data-row=\"1\" data-column=\"" +
                              std::to_string(4 * e - 3) + "\" data-owner=\"" + std::to_string(e) +
                              "\" data-ships=\"" + std::to_string(100 + e) + "\""))
        << "world " << e;
    EXPECT_FALSE(Has(html, std::to_string(8880000 + e))) << "empire " << e << "'s ships in flight";
    EXPECT_FALSE(Has(html, std::to_string(60000 + e))) << "empire " << e << "'s fleets";
  }
  // Last night's battle marks its world, and the league's boards are named.
  EXPECT_TRUE(Has(html, "data-world=\"2\" data-row=\"1\" data-column=\"5\" data-owner=\"2\" data-ships=\"102\" "
                        "data-attacked=\"true\""));
  EXPECT_TRUE(Has(html, "<li><b>HUB</b> (the hub)</li>\n<li><b>NORTH</b> (this board)</li>"));
}

// The night writes its pages beside its bulletins, or where AXWEBDIR names;
// a pages' directory that is a link or missing is logged and the night
// goes on; a page is written under its lower-case name.
TEST_F(WebPageTest, TheNightWritesThePagesBesideTheBulletinsOrWhereAXWEBDIRNames) {
  ASSERT_EQ(mkdir("bul", 0755), 0);
  ASSERT_EQ(mkdir("web", 0755), 0);
  ASSERT_EQ(symlink("web", "link"), 0);
  StartFourPlayerGame();
  auto turnOf = [this](const std::string& page) {
    std::smatch m;
    const std::string html = ReadFile(page);
    return std::regex_search(html, m, std::regex("Standings after turn (\\d+)")) ? std::stoi(m[1]) : 0;
  };
  ASSERT_EQ(RunNight(1, "bul"), 0);
  EXPECT_EQ(turnOf("bul/astrarch-game1.html"), 1);
  for (const char* name : {"astrarch.html", "astrarch.css", "AXMAP1.ANS", "AXMAP1.ASC", "AXSTAND1.ASC"})
    EXPECT_TRUE(Exists(std::string("bul/") + name)) << name;
  EXPECT_FALSE(Exists("bul/ASTRARCH.HTML"));
  EXPECT_EQ(Failures(), std::vector<std::string>{});

  ASSERT_EQ(RunNight(2, "bul", "web"), 0);
  EXPECT_EQ(turnOf("web/astrarch-game1.html"), 2);
  EXPECT_EQ(turnOf("bul/astrarch-game1.html"), 1) << "the pages go only where AXWEBDIR names";
  EXPECT_EQ(Lines(ReadFile("bul/AXSTAND1.ASC"))[0], "Astrarch  Game 1  Standings after turn 2");

  ASSERT_EQ(RunNight(3, "bul", "link"), 0);
  EXPECT_EQ(Failures(), std::vector<std::string>{"- Bulletin pages not written: link is a link: name the directory itself."});
  EXPECT_EQ(turnOf("web/astrarch-game1.html"), 2);

  ASSERT_EQ(RunNight(4, "bul", "missing"), 0);
  const std::vector<std::string> failures = Failures();
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_EQ(failures[0], "- Bulletin missing/astrarch.css not written: No such file or directory.");
  EXPECT_EQ(failures[2], "- Bulletin missing/astrarch.html not written: No such file or directory.");
  EXPECT_EQ(Lines(ReadFile("bul/AXSTAND1.ASC"))[0], "Astrarch  Game 1  Standings after turn 4");
  GameData g;
  LoadGameData(1, g);
  EXPECT_EQ(g.Turn, 4);
  for (const char* d : {"bul", "web"})
    for (const auto& e : std::filesystem::directory_iterator(d))
      EXPECT_EQ(e.path().string().find(".TMP"), std::string::npos) << e.path();
}

#if AX_HAVE_VTERM
// The PC colours the turn log gives each empire (and the Null empire).
const std::map<int, uint8_t> kEmpireColours = {{0, 14}, {1, 11}, {2, 10}, {3, 12}, {4, 13}};

// The map bulletin of each real night, on a terminal: every world of the
// game data in its cell, in its owner's colour, marked when the night's
// bulletin names a battle there; the key in the empires' colours; the plain
// form the same text; all of it within 80 x 24.
TEST_F(WebPageTest, TheMapBulletinShowsEachWorldInItsCellInItsOwnersColour) {
  ASSERT_EQ(mkdir("bul", 0755), 0);
  StartFourPlayerGame();
  ASSERT_EQ(RunNight(1, "bul"), 0);
  GameData g;
  LoadGameData(1, g);
  LaunchTheWholeGamesFleets(g);
  int marked = 0;
  for (int night = 2; night <= 8; ++night) {
    ASSERT_EQ(RunNight(night, "bul"), 0);
    LoadGameData(1, g);
    std::set<int> attacked;  // as the last night's bulletin tells its battles
    for (const std::string& l : Lines(ReadFile("bul/AXLAST1.ASC")))
      if (l.rfind("  World ", 0) == 0 && Has(l, " against ")) attacked.insert(std::stoi(l.substr(8)));

    const std::string ans = ReadFile("bul/AXMAP1.ANS");
    std::vector<std::string> plain = Lines(ReadFile("bul/AXMAP1.ASC"));
    ASSERT_LE(plain.size(), 24u);
    Terminal vt(24);
    vt.Feed(ans);
    for (int y = 1; y <= 24; ++y) {
      const std::string want = y <= static_cast<int>(plain.size()) ? plain[y - 1] : "";
      EXPECT_LE(want.size(), 79u) << want;
      EXPECT_EQ(vt.TrimmedLine(y), want.substr(0, want.find_last_not_of(' ') + 1)) << "night " << night;
    }
    const bool over = g.EndTurn > 1;
    EXPECT_EQ(vt.TrimmedLine(1), "Astrarch  Game 1  The galaxy " +
                                     (over ? "at the end, turn " + std::to_string(g.EndTurn)
                                           : "after turn " + std::to_string(g.Turn)));
    for (int p = 1; p <= 45; ++p) {
      const PlanetRecord& w = g.Planets[p];
      const int x = 3 * w.Column + 2, y = 2 + w.Row;
      const std::string digits = p < 10 ? " " + std::to_string(p) : std::to_string(p);
      EXPECT_EQ(vt.Line(y).substr(static_cast<size_t>(x - 1), 2), digits) << "world " << p << "\n" << vt.Dump();
      EXPECT_EQ(vt.Attr(x + 1, y), kEmpireColours.at(w.Owner)) << "world " << p << " held by " << int(w.Owner);
      EXPECT_EQ(vt.Char(x - 1, y), attacked.count(p) ? '*' : ' ') << "world " << p << ", night " << night;
      marked += attacked.count(p) ? 1 : 0;
    }
    for (int e = 0; e <= 4; ++e) {  // the key: the Null empire, then the empires by number
      const std::string name = e == 0 ? "Null" : g.Empires[e].Name;
      const int y = 4 + e;
      EXPECT_EQ(vt.Line(y).substr(65, 3 + name.size()), (e < 10 ? " " : "") + std::to_string(e) + " " + name);
      EXPECT_EQ(vt.Attr(69, y), kEmpireColours.at(e));
    }
    if (over) break;
  }
  EXPECT_GT(marked, 0) << "no night had a battle";
}
#endif

}  // namespace
