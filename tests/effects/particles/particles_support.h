#pragma once

// Shared set-up of the particle tests: a recording device, a published 400 x 200
// picture, a reset generator and a resource store whose library holds a 64 x 32 sprite
// (id 200) and a 256 x 32 strip of four frames (id 201).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/random.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/particles/fish.h"
#include "effects/particles/view_obj_ctrl.h"
#include "gfx/image.h"
#include "gfx/recording_device.h"
#include "render/render_device.h"

namespace particles_test {

inline std::vector<uint8_t> SolidPng(uint32_t width, uint32_t height) {
  gfx::Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(size_t{width} * height * 4, 0xFF);
  return gfx::EncodePng(image);
}

inline ResourceLibrary SpriteLibrary() {
  ResourceLibrary library;
  library.Add({200, ResourceLibrary::kDds, {u"sprite.png", SolidPng(64, 32)}});
  library.Add({201, ResourceLibrary::kDds, {u"strip.png", SolidPng(256, 32)}});
  return library;
}

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRenderDevice(&device_);
    PublishPictureSize(400, 200);
    InstallBuiltInLibrary(SpriteLibrary());
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
    ResetRandomForTests();
  }
  void TearDown() override {
    InstallResourceStore(nullptr);
    SetRenderDevice(nullptr);
    PublishPictureSize(0, 0);
  }

  // A fish constructor with the 64 x 32 sprite (aspect 0.5) and `count` sprites of 40
  // pixels over the whole picture.
  static std::unique_ptr<DS_FishConstructor> Fish(unsigned int count) {
    auto fish = std::make_unique<DS_FishConstructor>();
    SetValue(fish->texture, FileLinkValue{u"common_res.dll", 200}, nullptr);
    SetValue(fish->spriteSize, 40u, nullptr);
    SetValue(fish->count, count, nullptr);
    return fish;
  }

  gfx::RecordingDevice device_;
};

}  // namespace particles_test
