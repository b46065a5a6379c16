#pragma once

#include <gtest/gtest.h>

#include "gfx/recording_device.h"
#include "render/render_device.h"
#include "render/screen_layout.h"

// A recording device of the given back-buffer size installed as the render device, inside
// a scene, and a fresh screen layout.
class RecordingRenderTest : public ::testing::Test {
 protected:
  explicit RecordingRenderTest(uint32_t width = 1920, uint32_t height = 1080)
      : device_(width, height) {}
  void SetUp() override {
    SetRenderDevice(&device_);
    ScreenLayout::Get().Reset();
    device_.BeginScene();  // the device carries out draws only inside a scene
  }
  void TearDown() override {
    ScreenLayout::Get().Reset();
    SetRenderDevice(nullptr);
  }

  gfx::RecordingDevice device_;
};
