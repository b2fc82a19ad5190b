/*
 * Pins the on-disk formats of the game, fleet and player files and the rules for finding slots and
 * callers. Most tests fill records in memory, save or encode them, then compare the raw bytes at
 * fixed offsets, so a symmetrical mistake in encoding and decoding cannot hide behind a clean
 * round trip. Others plant bytes first and check how they are read. The fixture's dir_ is the data
 * directory shared by the library calls and the byte helpers, and tests count on finding no player
 * list there at the start. Load failures end the process, so they are checked with exit tests.
 */
#include "records/game_records.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <vector>

#include <gtest/gtest.h>

#include "records/data_dir_test_support.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Bytes and WriteBytes go round the records library, so a test can see or plant file contents that
// the library's own encoding would not show.
class GameRecordsTest : public DataDirTest {
 protected:
  GameRecordsTest() : DataDirTest("records") {}

  std::string Bytes(const std::string& name) const { return axtest::ReadAllBytes(dir_ + "/" + name); }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    axtest::WriteAllBytes(dir_ + "/" + name, bytes);
  }
};

// The cast keeps bytes above 127 comparable with values such as 0xFE where char is signed, and
// at() throws on an index past the end instead of reading beyond the string.
uint8_t At(const std::string& s, size_t i) { return static_cast<uint8_t>(s.at(i)); }

// A game as the daily event leaves it when it starts with n players.
GameData FreshGame(int n) {
  GameData g;
  g.Turn = 1;
  g.EndTurn = 1;
  g.Reserved1173 = 1;
  g.PlayerCount = g.EmpiresLeft = static_cast<uint8_t>(n);
  g.Empires[0].Name = "Null";
  // Each of the n players holds one of the 45 planets and the Null empire the rest: 4 players
  // leave it 41, the value the layout test reads back.
  g.Empires[0].PlanetCount = static_cast<uint8_t>(45 - n);
  for (int e = 1; e <= n; ++e) {
    g.Empires[e].Name = "Admiral " + std::to_string(e);
    g.Empires[e].PlayerRecordNumber = static_cast<uint16_t>(e);
    g.Empires[e].Active = true;
    g.Empires[e].PlanetCount = 1;
  }
  return g;
}

TEST_F(GameRecordsTest, FileNamesCarryTheDataDirectory) {
  EXPECT_EQ(MasterFileName(), dir_ + "/AXGames.Dat");
  EXPECT_EQ(PlayerListName(), dir_ + "/AXPlayer.Lst");
  EXPECT_EQ(GameFileName(3, ".FLT"), dir_ + "/AXGAME3.FLT");
  SetDataDirectory("");
  EXPECT_EQ(GameFileName(8, ".DAT"), "AXGAME8.DAT");
}

TEST_F(GameRecordsTest, StartedSlotThreeSitsAtBytes66To98) {
  GameSlot slots[8];
  slots[2].Open = true;
  // 513 is 0x0201, so its two bytes differ (1 then 2) and a swapped byte order would fail.
  slots[2].Players[1] = 513;
  SaveMasterFile(slots, kModeWriteDenyAll, 1);
  // MasterFileName spells this AXGames.Dat, so where file names are case-sensitive the save has to
  // create the capital spelling for this read to succeed.
  std::string bytes = Bytes("AXGAMES.DAT");
  ASSERT_EQ(bytes.size(), 264u);
  // Every byte is checked, not just the three set ones, so a flag or player number written into a
  // neighbouring slot fails too.
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t expected = 0;
    if (i == 66 + 2) expected = 1;           // Open
    if (i == 66 + 13) expected = 513 & 255;  // Players entry 1, low byte
    if (i == 66 + 14) expected = 513 >> 8;
    ASSERT_EQ(At(bytes, i), expected) << "byte " << i;
  }

  GameSlot back[8];
  LoadMasterFile(back);
  EXPECT_TRUE(back[2].Open);
  EXPECT_FALSE(back[2].InProgress || back[2].Ready || back[2].Full || back[2].Completed);
  EXPECT_EQ(back[2].Players[1], 513);
  // The result counts from 1: slots[0] is untouched and free, hence 1, while 0 means that none is
  // free.
  EXPECT_EQ(FirstFreeSlot(back), 1);
}

TEST_F(GameRecordsTest, SlotFlagsAndPlayersRoundTripAndNonZeroIsSet) {
  uint8_t raw[kMasterFileSize] = {};
  raw[33 * 7 + 0] = 2;  // slot 8 InProgress written as 2
  raw[33 * 7 + 4] = 1;
  // Player entries are two bytes each from offset 13, so entry 10 lies at 13 + 2 * 9 = 31, inside
  // the 33-byte slot.
  raw[33 * 7 + 13 + 18] = 9;  // slot 8 Players entry 10
  GameSlot slots[8];
  DecodeSlots(raw, slots);
  EXPECT_TRUE(slots[7].InProgress);
  EXPECT_TRUE(slots[7].Full);
  EXPECT_EQ(slots[7].Players[10], 9);
  uint8_t again[kMasterFileSize];
  EncodeSlots(slots, again);
  // The 2 read as true is written back as 1: a flag's original non-zero value does not survive a
  // round trip.
  EXPECT_EQ(again[33 * 7], 1);
  EXPECT_EQ(again[33 * 7 + 31], 9);
}

TEST_F(GameRecordsTest, SlotCountsAndFreeSlots) {
  GameSlot slots[8];
  for (int s = 0; s < 8; ++s) slots[s].InProgress = true;
  EXPECT_EQ(FirstFreeSlot(slots), 0);
  slots[5].InProgress = false;
  slots[5].Ready = true;  // Ready alone does not hold a slot
  EXPECT_EQ(FirstFreeSlot(slots), 6);
  // Completed holds the slot although the game is no longer in progress, so a finished game is not
  // handed out as free.
  slots[5].Completed = true;
  EXPECT_EQ(FirstFreeSlot(slots), 0);
  GameSlot s;
  s.Players[1] = 4;
  // The gaps are deliberate: entries 1, 3 and 10 give 3, so the count cannot stop at the first
  // empty entry or leave out the tenth.
  s.Players[3] = 9;
  s.Players[10] = 1;
  EXPECT_EQ(CountPlayers(s), 3);
}

TEST_F(GameRecordsTest, PlayerRecordLayout) {
  PlayerRecord p;
  p.Name = std::string(45, 'N');  // cut to 39
  p.RecordNumber = 300;
  p.Game = 4;
  p.PlayerNumber = 7;
  uint8_t b[kPlayerRecordSize];
  EncodePlayer(p, b);
  EXPECT_EQ(b[0], 39);
  EXPECT_EQ(b[39], 'N');
  EXPECT_EQ(b[40], 300 & 255);
  EXPECT_EQ(b[41], 1);
  EXPECT_EQ(b[42], 4);
  EXPECT_EQ(b[43], 7);
  // The name field has room for 39 characters. Taking 200 at its word would read on into the
  // record number and beyond, so decoding has to cap the length.
  b[0] = 200;  // a damaged length byte
  PlayerRecord back;
  DecodePlayer(b, back);
  EXPECT_EQ(back.Name, std::string(39, 'N'));
  EXPECT_EQ(back.RecordNumber, 300);
}

// A name stored with control codes (a terminal-title sequence here) is read
// back with spaces in their place, in both files that hold names.
TEST_F(GameRecordsTest, NamesDecodeWithoutControlCharacters) {
  const std::string raw = "Evil\x1b]0;owned\x07 \x7f\x9bName";
  // The three spaces after "owned" are the replaced 0x07, the space already there and the replaced
  // 0x7F; the length of the name does not change.
  const std::string clean = "Evil ]0;owned   \x9bName";
  PlayerRecord p;
  p.Name = raw;
  uint8_t pb[kPlayerRecordSize];
  EncodePlayer(p, pb);
  PlayerRecord pback;
  DecodePlayer(pb, pback);
  EXPECT_EQ(pback.Name, clean);

  GameData g;
  g.Empires[3].Name = raw;
  std::vector<uint8_t> gb(kGameDataSize);
  EncodeGameData(g, gb.data());
  GameData gback;
  DecodeGameData(gb.data(), gback);
  EXPECT_EQ(gback.Empires[3].Name, clean);
}

TEST_F(GameRecordsTest, FreshGameDataLayout) {
  GameData g = FreshGame(4);
  g.Grid[3][5] = 45;
  g.Planets[45].Row = 3;
  g.Planets[45].Column = 5;
  // The values are chosen so that byte order and sign show: 0x0102 is stored as 2, 1, and -2 as FE
  // FF FF FF in bytes 1157 to 1160.
  g.Planets[45].Production = 0x0102;
  g.Planets[45].Ships = -2;
  g.Planets[45].ReportedShips = 0x11223344;
  g.FleetCount = 0x0605;
  g.Empires[10].ShipsInSpace = 70000;
  SaveGameData(2, g, kModeWriteDenyAll, 1);
  std::string b = Bytes("AXGAME2.DAT");
  ASSERT_EQ(b.size(), 1782u);

  const uint8_t counters[] = {1, 0, 4, 4, 1, 0, 1, 0, 0, 0};  // bytes 1167-1176
  for (size_t i = 0; i < std::size(counters); ++i) ASSERT_EQ(At(b, 1167 + i), counters[i]) << i;
  // Rows and columns count from 1 with 20 cells to a row, so row 3, column 5 is byte 2 * 20 + 4 =
  // 44.
  EXPECT_EQ(At(b, 20 * 2 + 4), 45);  // grid cell row 3 column 5
  // Planet 45 starts at 1148 and its last byte is 1164; FleetCount follows.
  EXPECT_EQ(At(b, 1148), 3);
  EXPECT_EQ(At(b, 1151), 2);
  EXPECT_EQ(At(b, 1152), 1);
  EXPECT_EQ(At(b, 1157), 0xFE);
  EXPECT_EQ(At(b, 1160), 0xFF);
  EXPECT_EQ(At(b, 1161), 0x44);
  EXPECT_EQ(At(b, 1164), 0x11);
  EXPECT_EQ(At(b, 1165), 5);
  EXPECT_EQ(At(b, 1166), 6);
  // The Null empire's name field: length 4, "Null", 35 zeros.
  EXPECT_EQ(b.substr(1177, 5), std::string("\x04Null"));
  EXPECT_EQ(b.substr(1182, 35), std::string(35, '\0'));
  // Empire records are 55 bytes each from 1177, with the Null empire first: empire e starts at
  // 1177 + 55 * e, and the eleven of them end at 1782, the file size.
  EXPECT_EQ(At(b, 1177 + 48), 41);  // Null's PlanetCount
  // Empire 1's admiral: record number and Active.
  EXPECT_EQ(At(b, 1177 + 55 + 40), 1);
  EXPECT_EQ(At(b, 1177 + 55 + 45), 1);
  // Empire 10's ShipsInSpace closes the record.
  EXPECT_EQ(b.substr(1177 + 550 + 51, 4), std::string("\x70\x11\x01\x00", 4));

  GameData back;
  LoadGameData(2, back);
  uint8_t again[kGameDataSize];
  EncodeGameData(back, again);
  // Encoding the loaded game must give the same file byte for byte, which also covers the fields
  // that have no check of their own here.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(again), kGameDataSize), b);
  EXPECT_EQ(back.Planets[45].Ships, -2);
  EXPECT_EQ(back.Empires[3].Name, "Admiral 3");
  EXPECT_TRUE(back.Empires[4].Active);
  EXPECT_FALSE(back.Empires[5].Active);
}

TEST_F(GameRecordsTest, FleetsAppendWithTheirFullShipCount) {
  GameData g = FreshGame(2);
  g.Turn = 7;
  g.Planets[1].Ships = 80000;
  FleetRecord f;
  f.From = 1;
  f.To = 30;
  f.Empire = 1;
  // 70000 does not fit in 16 bits, so a ship count cut to two bytes anywhere on the way would
  // show.
  f.Ships = 70000;
  AppendFleet(5, f, g);
  std::string first = Bytes("AXGAME5.FLT");
  // The launch turn, 7, comes from g, as the test leaves the fleet's own field alone. The explicit
  // length 9 is needed because the record contains zero bytes, which would otherwise end the
  // literal.
  ASSERT_EQ(first, std::string("\x01\x1e\x07\x00\x01\x70\x11\x01\x00", 9));
  EXPECT_EQ(g.FleetCount, 1);
  // AppendFleet also updates g in memory: 80000 - 70000 ships stay on the planet, and the fleet
  // and ship counters rise.
  EXPECT_EQ(g.Planets[1].Ships, 10000);
  EXPECT_EQ(g.Empires[1].FleetsInSpace, 1);
  EXPECT_EQ(g.Empires[1].ShipsInSpace, 70000);

  f.From = f.To = 1;
  f.Ships = 3;
  g.Turn = 8;
  AppendFleet(5, f, g);
  std::string both = Bytes("AXGAME5.FLT");
  ASSERT_EQ(both.size(), 18u);
  EXPECT_EQ(both.substr(0, 9), first);

  std::vector<FleetRecord> fleets;
  ReadFleetFile(5, fleets);
  ASSERT_EQ(fleets.size(), 2u);
  EXPECT_EQ(fleets[0].Ships, 70000);
  EXPECT_EQ(fleets[1].LaunchTurn, 8);
  EXPECT_EQ(fleets[1].To, 1);
  EXPECT_EQ(g.FleetCount, 2);
  EXPECT_EQ(g.Empires[1].ShipsInSpace, 70003);

  // The vector still holds the two fleets of game 5, so a missing file must clear it, and reading
  // must not create the file.
  ReadFleetFile(6, fleets);
  EXPECT_TRUE(fleets.empty());
  EXPECT_FALSE(fs::exists(dir_ + "/AXGAME6.FLT"));
}

TEST_F(GameRecordsTest, CallersAreFoundOrAppended) {
  GameSlot slots[8];
  PlayerRecord p;
  FindOrAddPlayer("Ann Smith", slots, p);
  EXPECT_EQ(p.RecordNumber, 1);
  EXPECT_EQ(Bytes("AXPLAYER.LST").size(), 44u);

  FindOrAddPlayer("Bob", slots, p);
  EXPECT_EQ(p.RecordNumber, 2);
  FindOrAddPlayer("ann smith", slots, p);  // names match with their case
  EXPECT_EQ(p.RecordNumber, 3);
  FindOrAddPlayer(std::string(50, 'L'), slots, p);
  EXPECT_EQ(p.RecordNumber, 4);
  EXPECT_EQ(p.Name.size(), 39u);
  // The lookup has to cut the name to 39 characters as storing does; comparing all 50 would miss
  // record 4 and append another on each visit.
  FindOrAddPlayer(std::string(50, 'L'), slots, p);
  EXPECT_EQ(p.RecordNumber, 4);
  EXPECT_EQ(Bytes("AXPLAYER.LST").size(), 4 * 44u);

  FindOrAddPlayer("Bob", slots, p);
  EXPECT_EQ(p.RecordNumber, 2);
  EXPECT_EQ(p.Name, "Bob");
  EXPECT_EQ(p.Game, 0);
}

// Callers' record numbers end at 65,407 (the numbers above are the
// robots'): a caller who would be numbered past it is refused and nothing
// is written, and so is one found beyond it in a longer list.
TEST_F(GameRecordsTest, ThePlayerListEndsAtItsLastRecordNumber) {
  std::string list;
  uint8_t rec[kPlayerRecordSize];
  // Appends one encoded record to the in-memory list, which is written to disk in one go rather
  // than through tens of thousands of FindOrAddPlayer calls.
  auto add = [&](uint32_t n) {
    PlayerRecord r;
    r.Name = "P" + std::to_string(n);
    r.RecordNumber = static_cast<uint16_t>(n);  // 65,536 wraps to 0 on disk
    EncodePlayer(r, rec);
    list.append(reinterpret_cast<const char*>(rec), kPlayerRecordSize);
  };
  for (uint32_t n = 1; n <= kMaxCallerRecords; ++n) add(n);
  WriteBytes("AXPLAYER.LST", list);
  GameSlot slots[8];
  PlayerRecord p;
  EXPECT_TRUE(FindOrAddPlayer("P65407", slots, p));
  EXPECT_EQ(p.RecordNumber, 65407);
  EXPECT_TRUE(FindOrAddPlayer("P1025", slots, p));  // first record of the second block
  EXPECT_EQ(p.RecordNumber, 1025);
  EXPECT_FALSE(FindOrAddPlayer("Newcomer", slots, p));
  EXPECT_EQ(Bytes("AXPLAYER.LST"), list);

  add(kMaxCallerRecords + 1);
  WriteBytes("AXPLAYER.LST", list);
  EXPECT_FALSE(FindOrAddPlayer("P65408", slots, p));
  EXPECT_FALSE(FindOrAddPlayer("Newcomer", slots, p));
  EXPECT_TRUE(FindOrAddPlayer("P3", slots, p));
  EXPECT_EQ(p.RecordNumber, 3);
  EXPECT_EQ(Bytes("AXPLAYER.LST"), list);

  // One record short of full: the newcomer gets the last number there is.
  list.resize((kMaxCallerRecords - 1) * kPlayerRecordSize);
  WriteBytes("AXPLAYER.LST", list);
  EXPECT_TRUE(FindOrAddPlayer("Newcomer", slots, p));
  EXPECT_EQ(p.RecordNumber, 65407);
  EXPECT_EQ(Bytes("AXPLAYER.LST").size(), kMaxCallerRecords * kPlayerRecordSize);
}

TEST_F(GameRecordsTest, ACallerOfAFinishedGameIsInNoGame) {
  GameSlot slots[8];
  PlayerRecord p;
  FindOrAddPlayer("Cyd", slots, p);
  p.Game = 3;
  p.PlayerNumber = 2;
  SharedFile list;
  AssignFile(list, PlayerListName());
  OpenShared(list, kPlayerRecordSize, kModeWriteDenyAll, 0);
  // Cyd was the first caller added, so the record goes back at position 1, tying it on disk to
  // game 3, which is slots[2].
  WritePlayer(list, 1, p);
  CloseFile(list);

  slots[2].InProgress = true;
  FindOrAddPlayer("Cyd", slots, p);
  EXPECT_EQ(p.Game, 3);
  EXPECT_EQ(p.PlayerNumber, 2);

  slots[2].InProgress = false;
  slots[2].Completed = true;
  // The tie is dropped only in the record returned: the slot is completed, so Game and
  // PlayerNumber come back as 0.
  FindOrAddPlayer("Cyd", slots, p);
  EXPECT_EQ(p.Game, 0);
  EXPECT_EQ(p.PlayerNumber, 0);
  EXPECT_EQ(At(Bytes("AXPLAYER.LST"), 42), 3);  // the disk keeps it
}

TEST_F(GameRecordsTest, AnEmptyPlayerListTakesTheFirstCaller) {
  // A list that exists with no records must behave like a missing one and number its first caller
  // 1.
  WriteBytes("AXPLAYER.LST", "");
  GameSlot slots[8];
  PlayerRecord p;
  FindOrAddPlayer("Dee", slots, p);
  EXPECT_EQ(p.RecordNumber, 1);
  std::string b = Bytes("AXPLAYER.LST");
  ASSERT_EQ(b.size(), 44u);
  // The literal is split because D and e are hex digits, and "\x03Dee" would be read as one long
  // escape.
  EXPECT_EQ(b.substr(0, 4), "\x03" "Dee");
  EXPECT_EQ(At(b, 40), 1);
}

TEST_F(GameRecordsTest, MissingOrShortFilesEndTheRun) {
  GameSlot slots[8];
  GameData g;
  // EXPECT_EXIT runs the call in a child process, so the test goes on after the exit. A missing
  // file gives code 2, and one a single byte short of 264 gives 100.
  EXPECT_EXIT(LoadMasterFile(slots), testing::ExitedWithCode(2), "Runtime error 2");
  EXPECT_EXIT(LoadGameData(1, g), testing::ExitedWithCode(2), "Runtime error 2");
  WriteBytes("AXGAMES.DAT", std::string(263, '\0'));
  EXPECT_EXIT(LoadMasterFile(slots), testing::ExitedWithCode(100), "Runtime error 100");
  // The daily event's spelling finds the capital file, and the other way round.
  WriteBytes("axgames.dat", std::string(264, '\0'));
  // The short capital file has to go before the load, or it could be the one found. The load has
  // no check of its own, since a failure would end the test program.
  fs::remove(dir_ + "/AXGAMES.DAT");
  LoadMasterFile(slots);
  EXPECT_EQ(FirstFreeSlot(slots), 1);
}

}  // namespace
