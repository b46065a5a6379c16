#pragma once

// Shared set-up of the water surface and glass ball tests: a small library of pictures
// (landscape 5, portrait 7, the ball's decorations 58, 59, 60 from the built-in library's
// files) on a recording device or a headless GL device.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "base/random.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "gfx/image.h"
#include "gfx/recording_device.h"
#include "render/picture_size.h"
#include "render/render_device.h"
#include "render/screen_layout.h"
#include "scene_fixture.h"

namespace layers3d_test {

inline std::vector<uint8_t> ReadLibraryFile(const char* name) {
  std::ifstream in(std::string(QUENLOW_SOURCE_DIR) + "/scenes/library/layers3d/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Diagonal stripes over a vertical ramp: refraction shows as bent stripes.
inline std::vector<uint8_t> StripedPicture(uint32_t width, uint32_t height) {
  gfx::Image image;
  image.width = width;
  image.height = height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool stripe = ((x + y) / 8) % 2 == 0;
      const auto ramp = static_cast<uint8_t>(40 + y * 180 / height);
      image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(stripe ? 230 : 30), ramp,
                                           static_cast<uint8_t>(stripe ? 60 : 200), 255});
    }
  }
  return gfx::EncodePng(image);
}

constexpr int64_t kLandscapeId = 5;  // 64 x 48
constexpr int64_t kPortraitId = 7;   // 48 x 80
constexpr int64_t kWideId = 8;       // 128 x 48

inline void InstallTestLibrary() {
  ResourceLibrary library;
  library.Add({kLandscapeId, ResourceLibrary::kDds, {u"landscape.png", StripedPicture(64, 48)}});
  library.Add({kPortraitId, ResourceLibrary::kDds, {u"portrait.png", StripedPicture(48, 80)}});
  library.Add({kWideId, ResourceLibrary::kDds, {u"wide.png", StripedPicture(128, 48)}});
  library.Add({58, ResourceLibrary::kDds, {u"ball_shine.png", ReadLibraryFile("ball_shine.png")}});
  library.Add({59, ResourceLibrary::kDds, {u"ball_rim.png", ReadLibraryFile("ball_rim.png")}});
  library.Add({60, ResourceLibrary::kDds, {u"ball_stand.png", ReadLibraryFile("ball_stand.png")}});
  InstallBuiltInLibrary(std::move(library));
}

// A recording device of 160 x 120 with the test library and a store on it.
class RecordingLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globals_.emplace(&device_);
    InstallTestLibrary();
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
  }
  void TearDown() override { globals_.reset(); }

  // Prepares the layer for the device's size and makes it current, as a slide does.
  template <class Layer>
  void Ready(Layer& layer) {
    layer.Prepare();
    layer.SetSize(1, 1);
    layer.SetSize(160, 120);
    layer.ActivateCamera();
    layer.OnResetDevice();
  }

  gfx::RecordingDevice device_{160, 120};
  std::optional<SceneGlobals> globals_;
};

}  // namespace layers3d_test
