/*
 * The verbose flag is atomic, so checking it needs no lock. Output goes through one mutex, so
 * lines from several threads never interleave. With no sink installed, each line gets a prefix and
 * goes to standard error.
 */
#include "base/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace {
std::atomic<bool> g_verbose = false;
std::function<void(std::string_view)> g_sink;
// Pictures are decoded on a worker thread too, and decoders log.
std::mutex g_lineMutex;
}  // namespace

void SetVerbose(bool verbose) { g_verbose = verbose; }
bool IsVerbose() { return g_verbose; }

void LogLine(std::string_view line) {
  if (!g_verbose) return;
  const std::lock_guard lock(g_lineMutex);
  if (g_sink) {
    g_sink(line);
    return;
  }
  std::fprintf(stderr, "quenlow: %.*s\n", static_cast<int>(line.size()), line.data());
}

void SetLogSink(std::function<void(std::string_view)> sink) { g_sink = std::move(sink); }
