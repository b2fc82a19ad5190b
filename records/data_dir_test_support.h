// The fixture of the tests that work on a data directory: a temporary
// directory of their own, made fresh for each test and removed with all it
// holds afterwards, made the directory the game's files are looked for in.
#ifndef AX_RECORDS_DATA_DIR_TEST_SUPPORT_H_
#define AX_RECORDS_DATA_DIR_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>

#include "records/records_state.h"
#include "testing/temp_dir.h"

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
