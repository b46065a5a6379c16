/*
 * Plays a document without a display and writes each frame as a numbered PNG, plus a contact
 * sheet. RenderOffscreen checks the options and reads the document bytes from a file or the
 * embedded default. It then creates the EGL context, the GL device on it and a WallpaperPlayer as
 * the render loop's callbacks. It then sets a manual FrameClock to each frame's time, renders,
 * reads the back buffer back and writes it. Every frame also goes to ContactSheet, which keeps a
 * box-filtered thumbnail of every `every_`-th frame in a four-column grid. Any failure prints a
 * reason and returns 1 through Fail.
 */
#include "app/offscreen_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/embedded_resources.h"
#include "app/frame_clock.h"
#include "app/render_loop.h"
#include "app/wallpaper_player.h"
#include "base/format_error.h"
#include "base/log.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/image.h"

namespace {

// Used when the options leave the picture position unset; the header lists 2 as fill.
constexpr int32_t kFillPosition = 2;
constexpr uint32_t kSheetColumns = 4;
// The most cells the sheet holds: `every_` is chosen so that ceil(frames / every_) never exceeds
// this.
constexpr uint32_t kSheetCells = 16;
constexpr uint32_t kThumbnailWidth = 320;

// Returns 1 so callers can return its result directly as the exit status.
int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  // An empty file gives an empty vector, not nullopt.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A box-filtered copy of `frame` scaled to `width` pixels wide.
gfx::Image Thumbnail(const gfx::Image& frame, uint32_t width) {
  gfx::Image thumb;
  thumb.width = width;
  // Keeps the aspect ratio, floored, at least one row: 1920x1080 to 320 wide gives 1080 * 320 /
  // 1920 = 180.
  thumb.height = std::max<uint32_t>(1, frame.height * width / frame.width);
  thumb.rgba.assign(static_cast<size_t>(thumb.width) * thumb.height * 4, 0);
  for (uint32_t y = 0; y < thumb.height; ++y) {
    const uint32_t y0 = y * frame.height / thumb.height;
    // At least one source row, so an upscaled thumbnail still samples something. For 1080 to 180,
    // y = 0 averages rows 0 to 5.
    const uint32_t y1 = std::max(y0 + 1, (y + 1) * frame.height / thumb.height);
    for (uint32_t x = 0; x < thumb.width; ++x) {
      const uint32_t x0 = x * frame.width / thumb.width;
      const uint32_t x1 = std::max(x0 + 1, (x + 1) * frame.width / thumb.width);
      uint32_t sum[4] = {};
      for (uint32_t sy = y0; sy < y1; ++sy) {
        for (uint32_t sx = x0; sx < x1; ++sx) {
          const uint8_t* p = &frame.rgba[(static_cast<size_t>(sy) * frame.width + sx) * 4];
          for (int c = 0; c < 4; ++c)
            sum[c] += p[c];
        }
      }
      // Never zero, thanks to the max on both spans; for 1920x1080 to 320x180 each output pixel
      // averages 6 * 6 = 36 texels.
      const uint32_t count = (y1 - y0) * (x1 - x0);
      uint8_t* out = &thumb.rgba[(static_cast<size_t>(y) * thumb.width + x) * 4];
      for (int c = 0; c < 4; ++c)
        out[c] = static_cast<uint8_t>(sum[c] / count);
    }
  }
  return thumb;
}

class ContactSheet {
 public:
  ContactSheet(uint32_t frameCount, uint32_t frameWidth, uint32_t frameHeight)
      : every_(std::max<uint32_t>(1, (frameCount + kSheetCells - 1) / kSheetCells)) {
    const uint32_t cells = (frameCount + every_ - 1) / every_;
    thumbWidth_ = std::min(kThumbnailWidth, frameWidth);
    // Same formula as Thumbnail, so a frame of the constructor's size yields exactly thumbHeight_
    // rows.
    thumbHeight_ = std::max<uint32_t>(1, frameHeight * thumbWidth_ / frameWidth);
    sheet_.width = kSheetColumns * thumbWidth_;
    sheet_.height = ((cells + kSheetColumns - 1) / kSheetColumns) * thumbHeight_;
    sheet_.rgba.assign(static_cast<size_t>(sheet_.width) * sheet_.height * 4, 0);
    // Opaque black, so unused trailing cells (the sixteenth for 100 frames) show black.
    for (size_t i = 3; i < sheet_.rgba.size(); i += 4)
      sheet_.rgba[i] = 255;
  }

  void Add(uint32_t frameIndex, const gfx::Image& frame) {
    // Only multiples of every_ are kept; frame 14 with every_ 7 goes to cell 2.
    if (frameIndex % every_ != 0)
      return;
    const uint32_t cell = frameIndex / every_;
    const gfx::Image thumb = Thumbnail(frame, thumbWidth_);
    const uint32_t left = (cell % kSheetColumns) * thumbWidth_;
    const uint32_t top = (cell / kSheetColumns) * thumbHeight_;
    for (uint32_t y = 0; y < std::min(thumb.height, thumbHeight_); ++y) {
      // thumb.width equals thumbWidth_, so each row stays inside its cell.
      std::copy_n(&thumb.rgba[static_cast<size_t>(y) * thumb.width * 4], thumb.width * 4,
                  &sheet_.rgba[((static_cast<size_t>(top) + y) * sheet_.width + left) * 4]);
    }
  }

  const gfx::Image& image() const { return sheet_; }

 private:
  uint32_t every_;
  uint32_t thumbWidth_ = 0, thumbHeight_ = 0;
  gfx::Image sheet_;
};

}  // namespace

int RenderOffscreen(const OffscreenOptions& options) {
  // Zero seconds passes the check and writes no frames and no contact sheet.
  if (options.fps <= 0 || options.seconds < 0 || options.start < 0 || options.width == 0 ||
      options.height == 0) {
    return Fail("quenlow: --render needs a positive --fps, --seconds and --size");
  }
  std::vector<uint8_t> documentBytes;
  if (options.document) {
    auto bytes = ReadFile(*options.document);
    if (!bytes)
      return Fail("quenlow: cannot read " + options.document->string());
    documentBytes = std::move(*bytes);
  } else {
    const auto embedded = EmbeddedDefaultDocument();
    documentBytes.assign(embedded.begin(), embedded.end());
  }

  auto context = gfx::EglHeadlessContext::Create();
  if (!context)
    return Fail("quenlow: no offscreen OpenGL 3.3 context (EGL)");
  auto device = gfx::GlDevice::Create(*context, options.width, options.height);
  if (!device)
    return Fail("quenlow: cannot create the graphics device");

  // No desktop icon overlay.
  WallpaperPlayer player(false);
  player.InitRenderHost(device.get(), nullptr);
  player.SetShowDamage(options.showDamage);
  player.SetDamageBounding(!options.fullFrames);
  // A bad document fails before the output directory is created, so nothing is written.
  try {
    InstallEmbeddedLibraries();
    player.SetPicturePosition(options.picturePosition.value_or(kFillPosition));
    player.StartPlayer(documentBytes);
  } catch (const FormatError& error) {
    LogLine(error.what());
    return Fail(FormatError::kUserMessage);
  }

  std::error_code error;
  // The error_code overload reports failure instead of throwing; an existing directory is not an
  // error.
  std::filesystem::create_directories(options.outputDir, error);
  if (error)
    return Fail("quenlow: cannot create " + options.outputDir.string());

  // Rounds half away from zero: 0.25 s at 10 fps gives 3 frames.
  const auto frames = static_cast<uint32_t>(std::llround(options.seconds * options.fps));
  FrameClock clock;
  RenderLoop loop(*device, player, clock);
  // Presented as a window's frame is (opaque, whatever the layers left in alpha), then read.
  loop.SetPresent([&device] { device->Present(); });
  // Sized for at least one frame; with zero frames the sheet is never written.
  ContactSheet sheet(std::max<uint32_t>(frames, 1), options.width, options.height);
  if (options.start > 0) {
    // The show starts with its first frame: start it at 0 so that a later window shows
    // the slides that would be on screen then.
    clock.SetManual(0);
    loop.Render3DEnvironment(options.width, options.height);
  }
  gfx::Image frame;
  for (uint32_t i = 0; i < frames; ++i) {
    // Time comes from i, not a running sum, so it does not drift: start 5, fps 10, i = 3 gives 5.3
    // s.
    clock.SetManual(options.start + static_cast<double>(i) / options.fps);
    loop.Render3DEnvironment(options.width, options.height);
    // The back buffer has already been presented; `frame` is reused each iteration.
    if (!device->ReadSurface(*device->GetBackBuffer(), &frame)) {
      return Fail("quenlow: cannot read the rendered frame back");
    }
    char name[32];
    // One-based and zero-padded: i = 0 writes frame-00001.png.
    std::snprintf(name, sizeof name, "frame-%05u.png", i + 1);
    if (!gfx::WritePng((options.outputDir / name).string(), frame)) {
      return Fail("quenlow: cannot write " + (options.outputDir / name).string());
    }
    sheet.Add(i, frame);
  }
  if (frames > 0 &&
      !gfx::WritePng((options.outputDir / "contact-sheet.png").string(), sheet.image())) {
    return Fail("quenlow: cannot write the contact sheet");
  }
  return 0;
}
