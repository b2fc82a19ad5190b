/*
 * Checks the exit chain and run-time errors in child processes, because Halt and RunTimeError do
 * not return, and the errno mapping and generator in the test process itself. EXPECT_EXIT matches
 * exit code and standard error together, so the printed lines show the order in which the chain
 * ran. The random tests seed first, as the generator's state is shared by the whole process.
 */
#include "kit/runtime.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

void SayFirst() { fputs("first-installed\n", stderr); }
void SaySecond() { fputs("second-installed\n", stderr); }

TEST(ExitChainTest, HaltRunsTheChainInReverseOnce) {
  // The second RunExitProcs and the one inside Halt must print nothing, or the anchored pattern
  // fails.
  EXPECT_EXIT(
      {
        AddExitProc(SayFirst);
        AddExitProc(SaySecond);
        RunExitProcs();
        RunExitProcs();
        Halt(7);
      },
      testing::ExitedWithCode(7), "^second-installed\nfirst-installed\n$");
}

TEST(ExitChainTest, RunTimeErrorRunsTheChainAndExitsWithTheNumber) {
  // Halting keeps only the low eight bits, so each code here is below 256.
  for (int code : {2, 3, 5, 100, 101}) {
    std::string message = "first-installed\nRuntime error " + std::to_string(code) + "\n$";
    EXPECT_EXIT(
        {
          AddExitProc(SayFirst);
          RunTimeError(code);
        },
        testing::ExitedWithCode(code), message);
  }
}

TEST(DosErrorTest, ErrnoValuesMapOntoDosNumbers) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EROFS, 5}, {EMFILE, 4}, {ENOSPC, 101}};
  for (auto [err, dos] : cases) ASSERT_EQ(DosErrorFromErrno(err), dos) << err;
}

TEST(RandomTest, SameSeedSameDrawsAndTheEnvironmentSeeds) {
  RandomizeWith(12345);
  std::vector<uint32_t> first;
  for (int i = 0; i < 20; ++i) first.push_back(Random(1000000));
  RandomizeWith(12345);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Random(1000000), first[i]);

  setenv("AXSEED", "12345", 1);
  Randomize();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Random(1000000), first[i]);
  unsetenv("AXSEED");

  RandomizeWith(12346);
  std::vector<uint32_t> other;
  for (int i = 0; i < 20; ++i) other.push_back(Random(1000000));
  EXPECT_NE(other, first);
}

TEST(RandomTest, DrawsStayInRangeAndCoverIt) {
  RandomizeWith(99);
  EXPECT_EQ(Random(0), 0u);
  // The high 32 bits times 1, shifted right by 32, leave 0.
  EXPECT_EQ(Random(1), 0u);
  int counts[6] = {};
  for (int i = 0; i < 60000; ++i) {
    uint32_t r = Random(6);
    ASSERT_LT(r, 6u);
    ++counts[r];
  }
  for (int c : counts) {
    // 60000 draws over six values average 10000 each, with a standard deviation near 91.
    EXPECT_GT(c, 9000);
    EXPECT_LT(c, 11000);
  }
  double sum = 0;
  std::set<double> seen;
  for (int i = 0; i < 10000; ++i) {
    double f = RandomFraction();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
    sum += f;
    seen.insert(f);
  }
  EXPECT_NEAR(sum / 10000, 0.5, 0.02);
  EXPECT_GT(seen.size(), 9990u);
}

// A loop drawing from a copy of the state sees the run's own draws, and the
// run goes on after them as if it had drawn them itself.
TEST(RandomTest, DrawsFromACopyOfTheStateAreTheRunsDraws) {
  RandomizeWith(99);
  std::vector<double> plain;
  for (int i = 0; i < 1000; ++i) plain.push_back(RandomFraction());
  // This draw marks where the generator stands after 1000 fractions. Without PutRandomState the
  // last check would get the first draw of seed 99 instead.
  const uint32_t next = Random(1000000);
  RandomizeWith(99);
  RandomState copy = TakeRandomState();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(NextFraction(copy), plain[i]) << i;
  PutRandomState(copy);
  EXPECT_EQ(Random(1000000), next);
}

}  // namespace
