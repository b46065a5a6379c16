#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "desktop/backend.h"
#include "desktop/swap_chains.h"
#include "gfx/egl_context.h"

namespace desktop {

// Outputs without a window system, for tests and benchmarks: offscreen surfaces of the
// sizes asked for (--null-outputs), laid side by side from the left, drawn with the headless
// EGL context. A present into one is the same copy a window gets; the frame stays there to
// be read back, and the swaps are counted. Nothing is shown to anyone and no input arrives.
// The player runs on Qt's offscreen platform with it, so it needs no display. Once shown,
// every output is exposed and the desktop is visible until a test covers it.
class NullBackend final : public Backend {
 public:
  class NullOutput;

  // No sizes: one output of 1920x1080.
  explicit NullBackend(std::vector<OutputSize> sizes);
  ~NullBackend() override;

  const char* Name() const override { return "null"; }
  bool Start(BackendEvents& events, std::string* failure) override;
  gfx::ContextProvider& Context() override { return *context_; }
  std::vector<Output*> Outputs() override;
  void Present(gfx::Device& device, std::span<const OutputFrame> frames) override;
  void Show() override;
  void Hide() override;
  void SetTitle(const std::string&) override {}
  bool DesktopVisible() const override { return shown_ && !covered_; }
  std::optional<OtherDesktop> FindOtherDesktop() const override { return std::nullopt; }

  // For tests: what `output` (one of these) shows, top row first; false when unreadable.
  bool ReadOutput(const Output& output, gfx::Image* image);
  // For tests: the frames presented to `output` so far, and the damage of the last one
  // (surface pixels, top row first; empty: all of it).
  uint64_t FramesShown(const Output& output) const;
  const std::vector<gfx::Rect>& LastDamage(const Output& output) const;
  // For tests: the desktop covered (as by a window over every monitor) or uncovered; told
  // to the shell from the event loop, as a real backend tells it.
  void SetCovered(bool covered);

 private:
  // Every event reaches the shell from the event loop, never from inside a call it made.
  void Tell(std::function<void(BackendEvents&)> event);

  std::vector<OutputSize> sizes_;
  BackendEvents* events_ = nullptr;
  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::vector<std::unique_ptr<NullOutput>> outputs_;  // go before the context
  bool shown_ = false;
  bool covered_ = false;
  QObject pending_;  // events not yet told die with the backend
};

}  // namespace desktop
