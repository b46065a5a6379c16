#pragma once

#include <functional>
#include <string>
#include <string_view>

// A small diagnostic log, silent unless verbose mode is on (--verbose). Lines go to
// standard error, or to a sink that a test installs; a line at a time, from any thread.
void SetVerbose(bool verbose);
bool IsVerbose();

void LogLine(std::string_view line);

// Replaces the output of LogLine while verbose; an empty function restores standard error.
void SetLogSink(std::function<void(std::string_view)> sink);
