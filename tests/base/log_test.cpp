/*
 * Checks that LogLine reaches the sink set by SetLogSink only while verbose mode is on.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, SilentUnlessVerbose) {
  std::vector<std::string> lines;
  SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  SetVerbose(false);
  LogLine("hidden");
  SetVerbose(true);
  LogLine("shown");
  SetVerbose(false);
  SetLogSink({});
  EXPECT_EQ(lines, std::vector<std::string>{"shown"});
}
