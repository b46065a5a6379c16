#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// `quenlow --render DIR`: plays a document offscreen (EGL, no display) and writes numbered
// PNG frames and contact-sheet.png, a grid of every n-th frame. Player time advances by
// exactly 1 / fps a frame, so the output is the same on every run.
struct OffscreenOptions {
  std::filesystem::path outputDir;
  std::optional<std::filesystem::path> document;  // the built-in scene when absent
  double start = 0;  // player seconds of the first written frame (the show starts at 0)
  double seconds = 10;
  double fps = 10;
  uint32_t width = 1920, height = 1080;
  // 0 stretch, 1 fit, 2 fill. The player's executable fills it from the user's setting
  // when the command line does not choose; absent here, fill (the setting's default).
  std::optional<int32_t> picturePosition;
  bool showDamage = false;  // outline what each object may change
  bool fullFrames = false;  // no damage bounding
};

// Returns the process exit status: 0, or 1 after printing the reason to standard error
// (a bad document prints the format error and writes nothing).
int RenderOffscreen(const OffscreenOptions& options);
