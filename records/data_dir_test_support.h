// The fixture of the tests that work on a data directory: a temporary
// directory of their own, made fresh for each test and removed with all it
// holds afterwards, made the directory the game's files are looked for in.
#ifndef AX_RECORDS_DATA_DIR_TEST_SUPPORT_H_
#define AX_RECORDS_DATA_DIR_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/game_records.h"
#include "records/records_state.h"
#include "testing/temp_dir.h"

// Game n's data as its file in the data directory dir holds it (a file of
// the wrong size fails the test and gives an empty game).
inline GameData GameDataIn(const std::string& dir, int n = 1) {
  const std::vector<uint8_t> b = axtest::FileBytes(dir + "/AXGAME" + std::to_string(n) + ".DAT");
  GameData g;
  EXPECT_EQ(b.size(), kGameDataSize);
  if (b.size() == kGameDataSize) DecodeGameData(b.data(), g);
  return g;
}

// Slot n (1 to kGameSlots) of dir's master file.
inline GameSlot SlotIn(const std::string& dir, int n = 1) {
  const std::vector<uint8_t> m = axtest::FileBytes(dir + "/AXGAMES.DAT");
  GameSlot slots[kGameSlots];
  EXPECT_EQ(m.size(), kMasterFileSize);
  if (m.size() == kMasterFileSize) DecodeSlots(m.data(), slots);
  return slots[n - 1];
}

// The fleets of game n's fleet file in dir.
inline std::vector<FleetRecord> FleetsIn(const std::string& dir, int n = 1) {
  const std::vector<uint8_t> b = axtest::FileBytes(dir + "/AXGAME" + std::to_string(n) + ".FLT");
  std::vector<FleetRecord> out(b.size() / kFleetRecordSize);
  for (size_t i = 0; i < out.size(); ++i) DecodeFleet(&b[i * kFleetRecordSize], out[i]);
  return out;
}

class DataDirTest : public ::testing::Test {
 protected:
  // The directory is /tmp/ax_<tag>_XXXXXX.
  explicit DataDirTest(const std::string& tag) : tmp_(tag), dir_(tmp_.path()) {}

  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    SetDataDirectory(dir_ + "/");
  }
  void TearDown() override { SetDataDirectory(""); }

  axtest::TempDir tmp_;
  std::string dir_;  // its path, without a trailing "/"
};

#endif  // AX_RECORDS_DATA_DIR_TEST_SUPPORT_H_
