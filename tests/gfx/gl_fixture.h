/*
 * Provides a gtest fixture that creates a headless EGL context and a 64x64 GlDevice on it before
 * each test and releases both afterwards. Its helpers create managed vertex buffers and textures
 * filled from host data, read the back buffer into an image, and expose device statistics through
 * GlDeviceProbe. The helpers dereference device_, so they rely on SetUp having succeeded. The
 * structs after the fixture are plain vertex records that tests pass to MakeVertices.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/log.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/gl_device_probe.h"

// A headless GlDevice with a small back buffer, and helpers to fill buffers.
class GlDeviceTest : public ::testing::Test {
 public:
  static constexpr std::uint32_t kWidth = 64;
  static constexpr std::uint32_t kHeight = 64;

  // A failed ASSERT_NE returns from SetUp at once, so no device is created without a context, and
  // gtest then skips the test body.
  void SetUp() override {
    SetVerbose(true);  // device and decoder diagnostics show in a failing test's output
    context_ = gfx::EglHeadlessContext::Create();
    ASSERT_NE(context_, nullptr) << "no headless EGL context";
    device_ = gfx::GlDevice::Create(*context_, kWidth, kHeight);
    ASSERT_NE(device_, nullptr);
  }
  // Releases the device before the context it was created from, the reverse of the order in SetUp.
  void TearDown() override {
    device_.reset();
    context_.reset();
  }

  template <typename Vertex>
  std::shared_ptr<gfx::VertexBuffer> MakeVertices(const std::vector<Vertex>& vertices,
                                                  std::uint32_t fvf) {
    // The byte length is the element count times the record size, so three records take three
    // times sizeof(Vertex).
    const auto length = static_cast<std::uint32_t>(vertices.size() * sizeof(Vertex));
    auto buffer = device_->CreateVertexBuffer(length, gfx::USAGE_WRITEONLY, fvf, gfx::POOL_MANAGED);
    void* data = nullptr;
    // If creation or locking fails, the buffer is returned unfilled, or as null.
    if (buffer && buffer->Lock(0, 0, &data)) {
      std::memcpy(data, vertices.data(), length);
      buffer->Unlock();
    }
    return buffer;
  }

  // A texture of `format` with every texel set to the given bytes.
  std::shared_ptr<gfx::Texture> MakeTexture(std::uint32_t width, std::uint32_t height,
                                            gfx::Format format,
                                            const std::vector<std::uint8_t>& texels) {
    auto texture = device_->CreateTexture(width, height, 1, 0, format, gfx::POOL_MANAGED);
    gfx::LockedRect rect;
    if (texture && texture->LockRect(0, &rect)) {
      // Copies at most the level-0 byte size, so a short texel vector fills only the start of the
      // level and a long one is cut off.
      std::memcpy(rect.bits, texels.data(), std::min(texels.size(), texture->LevelBytes(0).size()));
      texture->UnlockRect(0);
    }
    return texture;
  }

  // Reads the counters through the probe class rather than through the device itself.
  const gfx::GlDeviceStats& Stats() const { return gfx::GlDeviceProbe::Stats(*device_); }

  // A failed read records a non-fatal failure and returns a default-constructed image.
  gfx::Image ReadBack() {
    gfx::Image image;
    EXPECT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &image));
    return image;
  }

  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::unique_ptr<gfx::GlDevice> device_;
};

// Vertex records of the formats the scene code uses.
struct RhwColorVertex {  // 0x44
  float x, y, z, rhw;
  gfx::Color color;
};
struct RhwColorTexVertex {  // 0x144
  float x, y, z, rhw;
  gfx::Color color;
  float u, v;
};
struct PosTexVertex {  // 0x102
  float x, y, z, u, v;
};
struct PosColorVertex {  // 0x42
  float x, y, z;
  gfx::Color color;
};
struct PosColorTexVertex {  // 0x142
  float x, y, z;
  gfx::Color color;
  float u, v;
};
struct PosNormalTexVertex {  // 0x112
  float x, y, z, nx, ny, nz, u, v;
};
struct PosNormalColorTexVertex {  // 0x152
  float x, y, z, nx, ny, nz;
  gfx::Color color;
  float u, v;
};
struct PosTex2Vertex {  // 0x202
  float x, y, z, u0, v0, u1, v1;
};
