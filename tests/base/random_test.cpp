/*
 * Checks that after ResetRandomForTests, ds_rand yields a fixed sequence inside 0 to kRandMax, and
 * that RandomDrawCount counts the draws since the reset.
 */
#include "base/random.h"

#include <gtest/gtest.h>

TEST(Random, FirstDrawsFromFreshStateArePinned) {
  ResetRandomForTests();
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected)
    EXPECT_EQ(ds_rand(), value);
}

TEST(Random, ResetRestartsTheSequenceAndValuesStayInRange) {
  ResetRandomForTests();
  for (int i = 0; i < 100000; ++i) {
    const int value = ds_rand();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, kRandMax);
  }
  ResetRandomForTests();
  EXPECT_EQ(ds_rand(), 41);
}

TEST(Random, CountsEveryDrawFromTheReset) {
  ResetRandomForTests();
  EXPECT_EQ(RandomDrawCount(), 0u);
  for (int i = 0; i < 7; ++i)
    ds_rand();
  EXPECT_EQ(RandomDrawCount(), 7u);
  ResetRandomForTests();
  EXPECT_EQ(RandomDrawCount(), 0u);
}
