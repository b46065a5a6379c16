// Damage bounding changes no pixel: over the built-in scene and every showcase, each
// frame a player draws with bounding on (only what changed, every pass scissored) equals
// the frame a player draws with every pass over the whole view. Frames are compared as
// they come, in two views of different shapes (the second with letterbox bars).

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/embedded_resources.h"
#include "app/wallpaper_player.h"
#include "base/random.h"
#include "effects/layers/glass_ball.h"
#include "effects/objects3d/clock.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/gl_device_probe.h"
#include "gfx/image.h"

namespace {

constexpr uint32_t kWidth = 128, kHeight = 72;             // the first view, 16:9
constexpr uint32_t kSecondWidth = 72, kSecondHeight = 96;  // a portrait second view

std::vector<uint8_t> Showcase(const std::string& name) {
  std::ifstream in(std::string(QUENLOW_SCENES_DIR) + "/showcase-" + name + ".scene",
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> BuiltInScene() {
  const auto embedded = EmbeddedDefaultDocument();
  return {embedded.begin(), embedded.end()};
}

// Player seconds of the frames: a steady run at 10 frames a second, and runs across the
// slide switches at 10, 20, 30 (special layers), 20, 40 (3D layers) and 180 (built in).
std::vector<double> FrameTimes() {
  std::vector<double> times;
  for (double start : {0.0, 9.6, 19.6, 29.6, 39.6, 179.6}) {
    for (int frame = 0; frame < (start == 0 ? 24 : 8); ++frame)
      times.push_back(start + frame * 0.1);
  }
  return times;
}

// The clock hands' wall clock, stopped.
bool TenPastTen(ClockTime& out) {
  out = {10, 10, 30};
  return true;
}

// The colour channels (frames leave alpha alone).
std::vector<uint8_t> Colours(const gfx::Image& image) {
  std::vector<uint8_t> rgb;
  rgb.reserve(image.rgba.size() / 4 * 3);
  for (size_t i = 0; i < image.rgba.size(); i += 4)
    rgb.insert(rgb.end(), image.rgba.begin() + static_cast<std::ptrdiff_t>(i),
               image.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
  return rgb;
}

// Desktop icons over the show, as the icon layer writes them into the first view's icon
// texture: a few texels opaque or half transparent, one on the view's left edge, the
// rest transparent. `moved`: the same icons elsewhere, the old spots cleared; the moved
// pair then lies apart from the edge's, and the overlay is drawn in two rectangles.
void PaintIcons(gfx::Texture& texture, bool moved) {
  gfx::LockedRect locked;
  ASSERT_TRUE(texture.LockRect(0, &locked));
  const gfx::SurfaceDesc level = texture.GetLevelDesc(0);
  auto* bytes = static_cast<uint8_t*>(locked.bits);
  for (uint32_t y = 0; y < level.height; ++y)
    std::memset(bytes + static_cast<size_t>(y) * locked.pitch, 0, size_t{level.width} * 4);
  const int shift = moved ? 30 : 0;
  const struct {
    int x, y;
    uint8_t alpha;
  } texels[] = {{0, 10, 255}, {1, 10, 128}, {40 + shift, 20, 255}, {41 + shift, 21, 64}};
  for (const auto& texel : texels) {
    uint8_t* bgra = bytes + static_cast<size_t>(texel.y) * locked.pitch + texel.x * 4;
    bgra[0] = bgra[1] = bgra[2] = texel.alpha;  // premultiplied white
    bgra[3] = texel.alpha;
  }
  texture.UnlockRect(0);
}

struct IconOptions {
  bool shown = false;
  bool smooth = false;
};

struct Played {
  std::vector<std::vector<uint8_t>> frames;  // every frame of every view, in order
  size_t boundedFrames = 0;                  // frames of a view that redrew only a part
  int64_t texturesAlive = 0;                 // on the device after the last frame
};

Played Play(const std::vector<uint8_t>& document, bool bounding, IconOptions icons = {}) {
  Played played;
  auto context = gfx::EglHeadlessContext::Create();
  EXPECT_NE(context, nullptr) << "no headless EGL context";
  if (!context)
    return played;
  auto device = gfx::GlDevice::Create(*context, kWidth, kHeight);
  EXPECT_NE(device, nullptr);
  if (!device)
    return played;
  {
    WallpaperPlayer player(icons.shown);
    player.InitRenderHost(device.get(), nullptr);
    player.AddView(kSecondWidth, kSecondHeight);
    player.SetDamageBounding(bounding);
    player.SetIconSmoothing(icons.smooth);
    if (icons.shown)
      PaintIcons(*player.iconTexture(), false);
    InstallEmbeddedLibraries();
    // What the process keeps across shows: the random sequence, the glass balls' shared
    // motion; and the wall clock the clock hands read.
    ResetRandomForTests();
    DS_GlassBallLight::ResetSharedPhaseForTests();
    SetLocalTimeSource(&TenPastTen);
    player.SetPicturePosition(1);
    player.StartPlayer(document);
    const std::vector<double> times = FrameTimes();
    for (size_t frame = 0; frame < times.size(); ++frame) {
      const double seconds = times[frame];
      // A new layout halfway through the first slide: nothing drawn for the old one may
      // come back.
      if (frame == 12)
        player.SetPicturePosition(ScreenLayout::kFill);
      if (icons.shown && frame == 18)
        PaintIcons(*player.iconTexture(), true);
      player.OnFrameMove(seconds);
      player.OnFrameRender();
      for (size_t view = 0; view < player.viewCount(); ++view) {
        const std::optional<PixelRect> redrawn = player.LastRedrawn(view);
        const PixelRect whole =
            view == 0 ? PixelRect{0, 0, int32_t(kWidth), int32_t(kHeight)}
                      : PixelRect{0, 0, int32_t(kSecondWidth), int32_t(kSecondHeight)};
        if (redrawn && !(*redrawn == whole))
          ++played.boundedFrames;
        gfx::Image image;
        EXPECT_TRUE(device->ReadSurface(*player.ViewSurface(view), &image));
        played.frames.push_back(Colours(image));
      }
    }
    played.texturesAlive = gfx::GlDeviceProbe::Live(*device).textures;
  }
  SetLocalTimeSource(nullptr);
  return played;
}

// Where two frames differ first, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                            uint32_t width) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      const size_t pixel = i / 3;
      return "first at pixel (" + std::to_string(pixel % width) + ", " +
             std::to_string(pixel / width) + ")";
    }
  }
  return "sizes differ";
}

// `extraTextures`: how many more textures bounding keeps alive at the end, if it matters.
void ExpectBoundedEqualsFull(const std::vector<uint8_t>& document, size_t minimumBounded,
                             IconOptions icons = {},
                             std::optional<int64_t> extraTextures = std::nullopt) {
  ASSERT_FALSE(document.empty()) << "the build has not packed the document";
  const Played bounded = Play(document, true, icons);
  const Played full = Play(document, false, icons);
  ASSERT_EQ(bounded.frames.size(), full.frames.size());
  const std::vector<double> times = FrameTimes();
  for (size_t i = 0; i < full.frames.size(); ++i) {
    const size_t view = i % 2;
    EXPECT_TRUE(bounded.frames[i] == full.frames[i])
        << "view " << view << " at " << times[i / 2] << " s: "
        << FirstDifference(bounded.frames[i], full.frames[i], view == 0 ? kWidth : kSecondWidth);
  }
  EXPECT_EQ(full.boundedFrames, 0u);
  EXPECT_GE(bounded.boundedFrames, minimumBounded) << "bounding never bounded a frame";
  if (extraTextures) {
    EXPECT_EQ(bounded.texturesAlive - full.texturesAlive, *extraTextures)
        << "textures kept alive by bounding";
  }
}

TEST(DamageBoundingTest, BuiltInSceneFramesEqualFullFrames) {
  // Both slides are brushes over a still picture. Their masks (clouds above, water below)
  // span nearly the whole picture, so the first view redraws all of it; the portrait
  // second view leaves its letterbox bars alone on all but the frames after the start and
  // the switch. After the switch each view keeps one picture drawn for copying: the second
  // slide's, the first slide's let go.
  ExpectBoundedEqualsFull(BuiltInScene(), FrameTimes().size() / 2, {}, 2);
}

TEST(DamageBoundingTest, IconOverlayDrawnOnlyWhereIconsShowEqualsFullOverlay) {
  // Bounded, the overlay is drawn only over its visible texels; the icons move after the
  // picture layout changes. Smoothed, the overlay's filter must not reach past them.
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smoothed icons" : "sharp icons");
    ExpectBoundedEqualsFull(BuiltInScene(), FrameTimes().size() / 2, {true, smooth});
  }
}

TEST(DamageBoundingTest, ShowcaseFramesEqualFullFrames) {
  // Brushes and particle systems say where they draw; 3D objects and special layers
  // change the whole view, so bounding leaves their frames whole.
  const std::pair<const char*, size_t> showcases[] = {
      {"brushes", 1}, {"particles", 1}, {"objects3d", 0}, {"layers", 0}, {"layers3d", 0}};
  for (const auto& [name, minimumBounded] : showcases) {
    SCOPED_TRACE(name);
    ExpectBoundedEqualsFull(Showcase(name), minimumBounded);
  }
}

}  // namespace
