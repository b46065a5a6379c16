#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "app/frame_clock.h"
#include "gfx/device.h"

// What the render loop calls, in this order: frame move with the player time, then frame
// render; on a change of the back-buffer size, lost before reset.
class RenderCallbacks {
 public:
  virtual ~RenderCallbacks() = default;
  virtual void OnFrameMove(double seconds) = 0;
  virtual void OnFrameRender() = 0;
  virtual void OnLostDevice() = 0;
  virtual void OnResetDevice() = 0;
};

// Drives frames on a device: checks the back-buffer size (a change is carried out as
// loss then reset), advances the clock, moves, renders and presents. Pausing stops time
// and rendering independently.
class RenderLoop {
 public:
  RenderLoop(gfx::Device& device, RenderCallbacks& callbacks, FrameClock& clock)
      : device_(device), callbacks_(callbacks), clock_(clock) {}

  // One frame. `width` and `height` are the size the back buffer must have now.
  void Render3DEnvironment(uint32_t width, uint32_t height);
  void Pause(bool pauseTime, bool pauseRendering);
  bool renderingPaused() const { return renderingPaused_; }
  // Called after every rendered frame to show it (a window's swap); may stay empty.
  void SetPresent(std::function<void()> present) { present_ = std::move(present); }

 private:
  bool EnsureBackBufferSize(uint32_t width, uint32_t height);

  gfx::Device& device_;
  RenderCallbacks& callbacks_;
  FrameClock& clock_;
  bool renderingPaused_ = false;
  std::function<void()> present_;
};
