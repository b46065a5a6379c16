#pragma once

#include <memory>

#include "gfx/context.h"

namespace gfx {

// An OpenGL 3.3 core context on EGL without a display or surface (Mesa's surfaceless
// platform, software rendering included), for tests, tools and offscreen rendering.
class EglHeadlessContext : public ContextProvider {
 public:
  // Creates the context and makes it current; empty (with a verbose log line saying
  // which step failed) when the platform cannot provide one.
  static std::unique_ptr<EglHeadlessContext> Create();
  ~EglHeadlessContext() override;

  bool MakeCurrent() override;
  // Frames stay in the device's back buffer; nothing to show.
  void Present(std::uint32_t, std::uint32_t, std::uint32_t) override {}

 private:
  EglHeadlessContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace gfx
