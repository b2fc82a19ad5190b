// Shared pieces of the in-game screen tests: a small galaxy written to a
// temporary data directory, the kit in local mode drawing into its console
// view in memory, and the keys fed through a pipe standing in for the local
// keyboard. Since the screens drop typed-ahead keys before they wait, a key
// wait is answered by a feeder that keeps typing one key until stopped.
#ifndef AX_DOOR_GAME_TEST_SUPPORT_H_
#define AX_DOOR_GAME_TEST_SUPPORT_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "door/door_guard.h"
#include "door/door_state.h"
#include "door/in_game.h"
#include "door/main_menu.h"
#include "kit/console.h"
#include "kit/kit_startup.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/session.h"
#include "records/game_records.h"
#include "records/data_dir_test_support.h"
#include "testing/temp_dir.h"

namespace gametest {

// The files of a data directory dir, each written whole: the master file,
// the player list and game n's data.
inline void PutMasterFile(const std::string& dir, const GameSlot slots[8]) {
  std::vector<uint8_t> master(kMasterFileSize);
  EncodeSlots(slots, master.data());
  axtest::WriteAllBytes(dir + "/AXGAMES.DAT", master);
}

inline PlayerRecord Player(const std::string& name, uint16_t record, uint8_t game, uint8_t number) {
  PlayerRecord p;
  p.Name = name;
  p.RecordNumber = record;
  p.Game = game;
  p.PlayerNumber = number;
  return p;
}

inline void PutPlayerList(const std::string& dir, const std::vector<PlayerRecord>& players) {
  std::vector<uint8_t> list(players.size() * kPlayerRecordSize);
  for (size_t i = 0; i < players.size(); ++i) EncodePlayer(players[i], &list[i * kPlayerRecordSize]);
  axtest::WriteAllBytes(dir + "/AXPLAYER.LST", list);
}

inline void PutGameData(const std::string& dir, int n, const GameData& g) {
  std::vector<uint8_t> data(kGameDataSize);
  EncodeGameData(g, data.data());
  axtest::WriteAllBytes(dir + "/AXGAME" + std::to_string(n) + ".DAT", data);
}

// Planet p's cell: five planets to a row pair, four columns apart, so that
// planet 1 is at row 1, column 1 and planet 2 at row 1, column 5.
inline void PlacePlanets(GameData& g) {
  for (int p = 1; p <= 45; ++p) {
    PlanetRecord& planet = g.Planets[p];
    planet.Row = static_cast<uint8_t>((p - 1) / 5 * 2 + 1);
    planet.Column = static_cast<uint8_t>((p - 1) % 5 * 4 + 1);
    g.Grid[planet.Row][planet.Column] = static_cast<uint8_t>(p);
  }
}

// A game on turn 7 with three empires ("Ann", "Bob", "Cy") on planets 1 to
// 3; planet 1 holds 25 ships (reported 20), the others 10 (reported 8).
inline GameData SmallGame() {
  GameData g;
  PlacePlanets(g);
  g.Turn = 7;
  g.EndTurn = 1;
  g.PlayerCount = 3;
  g.EmpiresLeft = 3;
  g.Reserved1173 = 1;
  g.Empires[0].Name = "Null";
  g.Empires[0].PlanetCount = 42;
  const char* names[] = {"Ann", "Bob", "Cy"};
  for (int e = 1; e <= 3; ++e) {
    EmpireRecord& empire = g.Empires[e];
    empire.Name = names[e - 1];
    empire.PlayerRecordNumber = static_cast<uint16_t>(e);
    empire.Active = true;
    empire.PlanetCount = 1;
    g.Planets[e].Owner = static_cast<uint8_t>(e);
    g.Planets[e].Production = 10;
  }
  for (int p = 1; p <= 45; ++p) {
    g.Planets[p].Ships = p == 1 ? 25 : 10;
    g.Planets[p].ReportedShips = p == 1 ? 20 : 8;
    if (g.Planets[p].Owner == 0) g.Planets[p].Production = static_cast<uint16_t>(p % 7);
  }
  return g;
}

class GameScreenTest : public DataDirTest {
 protected:
  GameScreenTest() : DataDirTest("game") {}
  void SetUp() override {
    DataDirTest::SetUp();
    // An empty pipe as the keyboard: no key waits until a test types one.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    keyboard_ = fds[0];
    keys_ = fds[1];
    SetLocalKeyboard(keyboard_);
    ResetStartUp();  // local mode, no echo, 24 lines, no time limit
    Kit.output = OutputState{};  // the direct screen
    Kit.output.LocalColour = true;
    Door = DoorState{};  // as at a door's start
    ConsoleResetForTest();
    ConsoleUseSink(-1, false);
    SetWindow(1, 1, 80, 25);
  }

  void TearDown() override {
    StopFeeder();
    SetLocalKeyboard(kUseConsoleKeyboard);
    close(keys_);
    close(keyboard_);
    ConsoleUseDefaultSink();
    DataDirTest::TearDown();
  }

  // Writes g as game n's data file and makes it the visit's game.
  void StartVisit(const GameData& g, bool member, uint8_t empire, int n = 1) {
    SaveGameData(n, g, kModeWriteDenyAll, 1);
    Door.InGameData = g;
    Door.InGameNumber = n;
    Door.InGameMember = member;
    Door.ViewerEmpire = member ? empire : 0;
    RefreshGameData();
  }

  // The caller types these keys (lines end with "\r" for the kit's line input).
  void Type(const std::string& keys) {
    ASSERT_EQ(write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Keeps typing the keys of pattern over and over (one every few
  // milliseconds) until StopFeeder.
  void StartFeeder(const std::string& pattern) {
    StopFeeder();
    feeding_ = true;
    feeder_ = std::thread([this, pattern] {
      for (size_t i = 0; feeding_; i = (i + 1) % pattern.size()) {
        if (write(keys_, &pattern[i], 1) != 1) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
  }
  void StopFeeder() {
    feeding_ = false;
    if (feeder_.joinable()) feeder_.join();
  }

  // Runs a screen routine whose key waits all take key, then drops the keys
  // left over.
  template <typename F>
  void WithKeys(char key, F routine) {
    WithKeys(std::string(1, key), routine);
  }
  template <typename F>
  void WithKeys(const std::string& pattern, F routine) {
    StartFeeder(pattern);
    routine();
    StopFeeder();
    FlushPipe();
    SetLocalKeyboard(keyboard_);
  }
  void FlushPipe() {
    fcntl(keyboard_, F_SETFL, fcntl(keyboard_, F_GETFL) | O_NONBLOCK);
    char buf[4096];
    while (read(keyboard_, buf, sizeof buf) > 0) {
    }
    fcntl(keyboard_, F_SETFL, fcntl(keyboard_, F_GETFL) & ~O_NONBLOCK);
  }

  // Runs routine with the local side in ANSI into a file (and the feeder
  // typing pattern); returns the bytes the local side was sent. The kit's
  // attribute starts at light grey, as an emulated terminal does.
  template <typename F>
  std::string CaptureLocal(const std::string& pattern, F routine) {
    const DisplayMode display = Kit.output.LocalDisplay;
    Kit.output.LocalDisplay = DisplayMode::Ansi;
    SetColour(Colour::LightGrey);
    const std::string sink = Path("local.out");
    const int fd = open(sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ConsoleUseSink(fd, false);
    WithKeys(pattern, routine);
    ConsoleFlush();
    ConsoleUseSink(-1, false);
    close(fd);
    Kit.output.LocalDisplay = display;
    const std::vector<uint8_t> bytes = axtest::FileBytes(sink);
    return std::string(bytes.begin(), bytes.end());
  }

  // The text without its ANSI sequences.
  static std::string Plain(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
        i += 2;
        while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
        continue;
      }
      out += s[i];
    }
    return out;
  }

  // Writes a player list of the given names, each in game 1 with its
  // position as its empire number.
  void WritePlayers(const std::vector<std::string>& names) {
    std::string bytes;
    for (size_t i = 0; i < names.size(); ++i) {
      PlayerRecord p;
      p.Name = names[i];
      p.RecordNumber = static_cast<uint16_t>(i + 1);
      p.Game = 1;
      p.PlayerNumber = static_cast<uint8_t>(i + 1);
      uint8_t buf[kPlayerRecordSize];
      EncodePlayer(p, buf);
      bytes.append(reinterpret_cast<char*>(buf), kPlayerRecordSize);
    }
    axtest::WriteAllBytes(Path("AXPLAYER.LST"), bytes);
  }
  PlayerRecord PlayerOnDisk(uint16_t r) {
    const std::vector<uint8_t> all = axtest::FileBytes(Path("AXPLAYER.LST"));
    PlayerRecord p;
    if (all.size() >= r * kPlayerRecordSize) DecodePlayer(&all[(r - 1) * kPlayerRecordSize], p);
    return p;
  }

  GameData OnDisk(int n = 1) {
    GameData g;
    LoadGameData(n, g, kModeReadDenyNone);
    return g;
  }

  std::string Path(const std::string& name) { return dir_ + "/" + name; }

  // Screen line y without trailing spaces.
  static std::string Line(int y) {
    std::string s = ConsoleLineText(y);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  static uint8_t Attr(int x, int y) { return ConsoleCellAt(x, y).attr; }
  // The first line from `from` on that holds text, 0 when none does.
  static int FindLine(const std::string& text, int from = 1) {
    for (int y = from; y <= 25; ++y) {
      if (ConsoleLineText(y).find(text) != std::string::npos) return y;
    }
    return 0;
  }
  // The whole view, for failure messages.
  static std::string Dump() {
    std::string s = "\n";
    for (int y = 1; y <= 25; ++y) s += "|" + Line(y) + "\n";
    return s;
  }
  // The game data in memory as its bytes.
  static std::vector<uint8_t> Encoded(const GameData& g) {
    std::vector<uint8_t> b(kGameDataSize);
    EncodeGameData(g, b.data());
    return b;
  }

  int keyboard_ = -1;
  int keys_ = -1;
  std::atomic<bool> feeding_{false};
  std::thread feeder_;
};

}  // namespace gametest

#endif  // AX_DOOR_GAME_TEST_SUPPORT_H_
