// GlDevice's presents: swap chains, and the provider's own frame.
#include <utility>

#include "gfx/gl_device.h"
#include "gfx/gl_internal.h"

namespace gfx {

using detail::GlLife;
using detail::GlSurface;

namespace {

// A swap chain remembers what it showed last, so that a present of another layout or onto
// a resized surface reports all of the surface as changed: the damage a caller gives is
// only what changed since this chain's previous frame, which showed the same things.
class GlSwapChain final : public SwapChain {
 public:
  GlSwapChain(NativeSurface& native, std::shared_ptr<GlLife> life)
      : SwapChain(native), life_(std::move(life)) {}

  const std::shared_ptr<GlLife>& life() const { return life_; }

  bool ShowedBefore(std::span<const PresentRegion> regions, std::span<const PlacedRegion> placed,
                    const SurfaceTarget& target) const {
    if (!shown_ || target.width != width_ || target.height != height_ ||
        regions.size() != layout_.size()) {
      return false;
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
      const Shown& before = layout_[i];
      if (before.source != regions[i].source.get() || !(before.sourceRect == placed[i].source) ||
          !(before.destRect == placed[i].dest)) {
        return false;
      }
    }
    return true;
  }

  void Remember(std::span<const PresentRegion> regions, std::span<const PlacedRegion> placed,
                const SurfaceTarget& target) {
    shown_ = true;
    width_ = target.width;
    height_ = target.height;
    layout_.resize(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
      layout_[i] = {regions[i].source.get(), placed[i].source, placed[i].dest};
    }
  }

  // The surface may show anything now (nothing yet, or a frame half copied).
  void Forget() { shown_ = false; }

 private:
  struct Shown {
    const Surface* source = nullptr;  // compared, never followed
    Rect sourceRect, destRect;
  };

  std::shared_ptr<GlLife> life_;
  bool shown_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  std::vector<Shown> layout_;
};

}  // namespace

std::shared_ptr<SwapChain> GlDevice::CreateSwapChain(NativeSurface& surface) {
  return std::make_shared<GlSwapChain>(surface, life_);
}

bool GlDevice::IsOwnSwapChain(const SwapChain& chain) const {
  const auto* own = dynamic_cast<const GlSwapChain*>(&chain);
  return own != nullptr && own->life() == life_;
}

bool GlDevice::Present(SwapChain& chain, std::span<const PresentRegion> regions) {
  if (CheckPresent(chain, regions) != PresentRefusal::kNone) {
    return false;
  }
  auto& own = static_cast<GlSwapChain&>(chain);
  for (const PresentRegion& region : regions) {
    PrepareToShow(static_cast<GlSurface&>(*region.source));
  }
  SurfaceTarget target;
  if (!provider_.MakeSurfaceCurrent(chain.Native(), &target) || target.width == 0 ||
      target.height == 0) {
    own.Forget();
    ForgetGlState();
    return false;
  }
  placed_.clear();
  for (const PresentRegion& region : regions) {
    placed_.push_back(Place(region, target.width, target.height));
  }
  CopyRegions(regions, target);
  damage_.clear();  // empty: the whole surface changed
  if (own.ShowedBefore(regions, placed_, target)) {
    SurfaceDamage(placed_, target.width, target.height, &damage_);
  }
  provider_.SwapBuffers(chain.Native(), damage_);
  own.Remember(regions, placed_, target);
  ForgetGlState();  // the provider may have changed bindings, and so did the copy
  return true;
}

void GlDevice::CopyRegions(std::span<const PresentRegion> regions, const SurfaceTarget& target) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  // A blit obeys the scissor test and, on some drivers, the colour mask.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (!CoversSurface(placed_, target.width, target.height)) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  const auto height = static_cast<GLint>(target.height);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER,
                      static_cast<const GlSurface&>(*regions[i].source).framebuffer_);
    const Rect& from = placed_[i].source;
    const Rect& to = placed_[i].dest;
    const bool sameSize = from.right - from.left == to.right - to.left &&
                          from.bottom - from.top == to.bottom - to.top;
    // Sources store their top row first; the surface's framebuffer starts at the bottom.
    glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, height - to.top,
                      to.right, height - to.bottom, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
  }
}

void GlDevice::PrepareToShow(GlSurface& surface) {
  std::shared_ptr<Surface> depth = std::move(state_.depthStencil);
  state_.depthStencil.reset();
  BindFramebuffer(surface);
  state_.depthStencil = std::move(depth);
  MakeOpaque(surface);
}

void GlDevice::Present() {
  if (lost_) {
    return;
  }
  auto& surface = static_cast<GlSurface&>(*backBuffer_);
  PrepareToShow(surface);
  provider_.Present(surface.framebuffer_, surface.GetDesc().width, surface.GetDesc().height);
  ForgetGlState();  // the provider may have changed bindings
}

bool GlDevice::Present(const Surface& source) {
  if (lost_ || !IsOwnSurface(source)) {
    return false;
  }
  auto& surface = const_cast<GlSurface&>(static_cast<const GlSurface&>(source));
  PrepareToShow(surface);
  provider_.Present(surface.framebuffer_, surface.GetDesc().width, surface.GetDesc().height);
  ForgetGlState();  // the provider may have changed bindings
  return true;
}

}  // namespace gfx
