#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

// Turns verbose mode on and collects the log's lines for as long as it lives.
class LogCapture {
 public:
  LogCapture() {
    SetVerbose(true);
    SetLogSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() {
    SetLogSink({});
    SetVerbose(false);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines;
};
