#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/offscreen_render.h"

// What the player was asked to do on its command line.
struct CommandLine {
  enum class Action { kPlay, kRender, kSuspend, kResume, kQuit, kSettings, kHelp };
  Action action = Action::kPlay;
  std::optional<std::filesystem::path> document;
  bool window = false;  // an ordinary window instead of the desktop (--backend window too)
  // --backend NAME: play with that desktop backend only; empty: the first that can.
  std::string backend;
  std::vector<std::pair<uint32_t, uint32_t>> nullOutputs;  // --null-outputs: width, height each
  bool watch = false;   // a scene source is packed again and replayed when it changes
  bool verbose = false;
  bool showDamage = false;  // outline what each object may change
  bool fullFrames = false;  // no damage bounding: every frame redraws everything
  bool stats = false;       // frame statistics on stderr once a second
  OffscreenOptions render;
  std::string error;  // set when the command line is malformed
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char* const kUsage;
