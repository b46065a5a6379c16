#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "gfx/recording_device.h"
#include "render/render_device.h"
#include "render/render_view.h"
#include "render/screen_layout.h"

// The render layer's process-wide state for one test: `device` as the render device and a
// fresh view made current, with its own screen layout and published picture size. Both are
// put back when the scope ends. Tests at every layer that draw or lay out go through it
// instead of setting and resetting the globals themselves.
class RenderGlobals {
 public:
  explicit RenderGlobals(gfx::Device* device) : previousDevice_(RenderDevice()), scope_(view_) {
    SetRenderDevice(device);
  }
  ~RenderGlobals() { SetRenderDevice(previousDevice_); }
  RenderGlobals(const RenderGlobals&) = delete;
  RenderGlobals& operator=(const RenderGlobals&) = delete;

  RenderView& view() { return view_; }

 private:
  gfx::Device* previousDevice_;
  RenderView view_;
  CurrentViewScope scope_;
};

// A recording device of the given back-buffer size installed through RenderGlobals, inside
// a scene.
class RecordingRenderTest : public ::testing::Test {
 protected:
  explicit RecordingRenderTest(uint32_t width = 1920, uint32_t height = 1080)
      : device_(width, height) {}
  void SetUp() override {
    globals_.emplace(&device_);
    device_.BeginScene();  // the device carries out draws only inside a scene
  }
  void TearDown() override { globals_.reset(); }

  gfx::RecordingDevice device_;
  std::optional<RenderGlobals> globals_;
};
