#pragma once

// Shared set-up of the brush tests: the packed built-in library and scene, and a headless
// GL device.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/resource_library.h"
#include "document/resource_store.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "render/render_device.h"
#include "render/screen_layout.h"

namespace brush_test {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string ScenesDir() {
  return QUENLOW_SCENES_DIR;
}

// Installs the packed built-in library ("common_res.dll"); false when it is missing.
inline bool InstallPackedLibrary() {
  const std::vector<uint8_t> bytes = ReadBytes(ScenesDir() + "/common_res.qlib");
  if (bytes.empty())
    return false;
  InstallBuiltInLibrary(ResourceLibrary::Parse(bytes));
  return true;
}

// A headless GL device of the given back-buffer size, set as the render device.
class GlBrushFixture : public ::testing::Test {
 protected:
  void StartDevice(uint32_t width, uint32_t height) {
    context_ = gfx::EglHeadlessContext::Create();
    ASSERT_NE(context_, nullptr) << "no headless EGL context";
    device_ = gfx::GlDevice::Create(*context_, width, height);
    ASSERT_NE(device_, nullptr);
    SetRenderDevice(device_.get());
    ScreenLayout::Get().Reset();
    ASSERT_TRUE(InstallPackedLibrary());
  }
  void TearDown() override {
    InstallResourceStore(nullptr);
    ScreenLayout::Get().Reset();
    SetRenderDevice(nullptr);
    device_.reset();
    context_.reset();
  }

  gfx::Image ReadBackBuffer() {
    gfx::Image frame;
    EXPECT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &frame));
    return frame;
  }

  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::unique_ptr<gfx::GlDevice> device_;
};

}  // namespace brush_test
