/*
 * Runs one frame: if the back buffer's size differs, it calls lost, resets the device and calls
 * reset, then moves, renders and presents. Pause sets time and rendering independently.
 */
#include "app/render_loop.h"

bool RenderLoop::EnsureBackBufferSize(uint32_t width, uint32_t height) {
  const auto backBuffer = device_.GetBackBuffer();
  if (backBuffer && backBuffer->GetDesc().width == width &&
      backBuffer->GetDesc().height == height) {
    return true;
  }
  // A mismatch with a zero size skips the frame without touching the device.
  if (width == 0 || height == 0)
    return false;
  // Lost comes before Reset, so callbacks drop default-pool resources first.
  callbacks_.OnLostDevice();
  if (!device_.Reset(width, height))
    return false;
  callbacks_.OnResetDevice();
  return true;
}

void RenderLoop::Render3DEnvironment(uint32_t width, uint32_t height) {
  if (renderingPaused_)
    return;
  if (!EnsureBackBufferSize(width, height))
    return;
  callbacks_.OnFrameMove(clock_.Seconds());
  callbacks_.OnFrameRender();
  if (present_)
    present_();
}

void RenderLoop::Pause(bool pauseTime, bool pauseRendering) {
  if (pauseTime) {
    clock_.Pause();
  } else {
    clock_.Resume();
  }
  renderingPaused_ = pauseRendering;
}
