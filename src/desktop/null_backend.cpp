/*
 * A headless backend: each requested size becomes an offscreen EGL surface, the outputs laid side
 * by side from x = 0. Start makes the context and surfaces, Present shows frames on exposed
 * outputs through each output's swap chain slot, and Show, Hide and SetCovered change state and
 * post the matching events through Tell on the next event loop turn. ReadOutput, FramesShown and
 * LastDamage read back a surface's pixels, swap count and damage.
 */
#include "desktop/null_backend.h"

#include <QTimer>

#include <algorithm>
#include <string>

#include "base/log.h"

namespace desktop {

// Logical and pixel sizes are both the surface's size; exposure follows the backend's shown state.
class NullBackend::NullOutput final : public Output {
 public:
  NullOutput(const NullBackend& backend, uint64_t id, int32_t x,
             std::unique_ptr<gfx::EglOffscreenSurface> surface)
      : backend_(backend), id_(id), x_(x), surface_(std::move(surface)) {}

  uint64_t Id() const override { return id_; }
  std::string Name() const override { return "null-" + std::to_string(id_); }
  OutputGeometry Geometry() const override {
    OutputGeometry geometry;
    geometry.x = x_;
    geometry.width = geometry.pixelWidth = surface_->width();
    geometry.height = geometry.pixelHeight = surface_->height();
    return geometry;
  }
  bool Exposed() const override { return backend_.shown_; }

  gfx::EglOffscreenSurface& surface() const { return *surface_; }
  SwapChainSlot& chain() { return chain_; }

 private:
  const NullBackend& backend_;
  const uint64_t id_;
  const int32_t x_;
  std::unique_ptr<gfx::EglOffscreenSurface> surface_;
  // Declared after the surface, so it is destroyed before it.
  SwapChainSlot chain_;  // goes before the surface
};

namespace {

constexpr OutputSize kDefaultOutput{1920, 1080};

}  // namespace

NullBackend::NullBackend(std::vector<OutputSize> sizes) : sizes_(std::move(sizes)) {
  // No sizes asked for gives one 1920x1080 output.
  if (sizes_.empty())
    sizes_.push_back(kDefaultOutput);
}

NullBackend::~NullBackend() = default;

bool NullBackend::Start(BackendEvents& events, std::string* failure) {
  // The events sink is stored first, since Tell uses it. A failure leaves the message and returns
  // false, keeping outputs already made.
  events_ = &events;
  context_ = gfx::EglHeadlessContext::Create();
  if (!context_) {
    *failure = "no headless OpenGL 3.3 context for the null backend (--verbose says why)";
    return false;
  }
  std::string sizes;
  // x adds up widths: sizes 1920x1080 and 1280x720 give outputs 1 at x 0 and 2 at x 1920.
  int32_t x = 0;
  for (const OutputSize& size : sizes_) {
    auto surface = context_->CreateSurface(size.width, size.height);
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    if (!surface) {
      *failure = "the null backend cannot make an output of " + name + " pixels";
      return false;
    }
    outputs_.push_back(
        std::make_unique<NullOutput>(*this, outputs_.size() + 1, x, std::move(surface)));
    x += static_cast<int32_t>(size.width);
    sizes += (sizes.empty() ? "" : ", ") + name;
  }
  LogLine("desktop: null: " + std::to_string(outputs_.size()) + " offscreen output(s): " + sizes);
  return true;
}

std::vector<Output*> NullBackend::Outputs() {
  std::vector<Output*> outputs;
  for (const auto& output : outputs_)
    outputs.push_back(output.get());
  return outputs;
}

void NullBackend::Present(gfx::Device& device, std::span<const OutputFrame> frames) {
  for (const OutputFrame& frame : frames) {
    const auto own = std::find_if(outputs_.begin(), outputs_.end(), [&frame](const auto& output) {
      return output.get() == frame.output;
    });
    // Frames for outputs of another backend or while hidden are skipped; a null chain skips the
    // frame too.
    if (own == outputs_.end() || !(*own)->Exposed())
      continue;
    gfx::SwapChain* chain = (*own)->chain().On(device, (*own)->surface());
    gfx::Rect damage;
    if (chain != nullptr)
      device.Present(*chain, RegionOf(frame, {}, false, &damage));
  }
}

void NullBackend::Show() {
  // Repeated calls send nothing; otherwise visibility goes out first, then a frame request for
  // each output.
  if (shown_)
    return;
  shown_ = true;
  Tell([this](BackendEvents& events) {
    events.DesktopVisibilityChanged(DesktopVisible());
    for (const auto& output : outputs_)
      events.FrameWanted(*output);
  });
}

void NullBackend::Hide() {
  if (!shown_)
    return;
  shown_ = false;
  Tell([](BackendEvents& events) { events.DesktopVisibilityChanged(false); });
}

void NullBackend::SetCovered(bool covered) {
  if (covered == covered_)
    return;
  covered_ = covered;
  Tell([this](BackendEvents& events) { events.DesktopVisibilityChanged(DesktopVisible()); });
}

void NullBackend::Tell(std::function<void(BackendEvents&)> event) {
  // Queued with zero delay, so events reach the sink after the caller returns; tied to pending_,
  // so calls still queued when it is destroyed are dropped.
  QTimer::singleShot(0, &pending_, [this, event = std::move(event)] { event(*events_); });
}

bool NullBackend::ReadOutput(const Output& output, gfx::Image* image) {
  // An output of another kind gives false here, zero frames below and no damage.
  const auto* own = dynamic_cast<const NullOutput*>(&output);
  return own != nullptr && context_->ReadSurface(own->surface(), image);
}

uint64_t NullBackend::FramesShown(const Output& output) const {
  const auto* own = dynamic_cast<const NullOutput*>(&output);
  return own != nullptr ? own->surface().swaps() : 0;
}

const std::vector<gfx::Rect>& NullBackend::LastDamage(const Output& output) const {
  // A static empty list so a reference can still be returned.
  static const std::vector<gfx::Rect> none;
  const auto* own = dynamic_cast<const NullOutput*>(&output);
  return own != nullptr ? own->surface().lastDamage() : none;
}

}  // namespace desktop
