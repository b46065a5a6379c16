#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gfx/device.h"
#include "render/damage.h"
#include "render/picture_size.h"
#include "render/screen_layout.h"

// One output's view of the show. The show is moved once a frame; then every view is
// rendered from it, each with its own target, screen layout and published picture size,
// and with the state that drawing objects keep for that view (render targets and quads
// of its size). The render host makes a view current before it moves or renders the
// show: ScreenLayout::Get(), PublishedPictureSize() and GetBackBufferDesc() answer for
// the current view. Drawing code is handed its view by the layer it draws through
// (DS_ABRender::View); these globals serve the render toolkit underneath. Until any view
// exists, a default view on the device's back buffer answers (tools that draw without a
// player); once a host has views, asking with none current is a fault (asserted).
// Render thread only.
class RenderView {
 public:
  // A view on the device's back buffer whose layout starts in picture position
  // `picturePosition` (0 stretch, 1 fit, 2 fill).
  explicit RenderView(int32_t picturePosition = ScreenLayout::kFit);
  // Its per-view states go with it; if it is current, none is current until the scope
  // that made it current ends.
  ~RenderView();
  RenderView(const RenderView&) = delete;
  RenderView& operator=(const RenderView&) = delete;

  // What the view draws into: a render-target surface, or empty for the device's back
  // buffer.
  const std::shared_ptr<gfx::Surface>& target() const { return target_; }
  void SetTarget(std::shared_ptr<gfx::Surface> target) { target_ = std::move(target); }
  // The target's description (the back buffer's for an empty target); all zeros without a
  // render device.
  gfx::SurfaceDesc TargetDesc() const;

  ScreenLayout& layout() { return layout_; }
  const ScreenLayout& layout() const { return layout_; }
  PictureSize& publishedPictureSize() { return pictureSize_; }

  // Layout and published picture size back to their state at program start (tests).
  void ResetLayout();

  // The pixels of the target that the frame being rendered redraws, set by the render host
  // around each frame; unset while the whole target is redrawn. Everything outside it
  // keeps what earlier frames drew there. The image layer maps it into its render-target
  // pair (RenderTargetPair::SetDamageBound).
  const std::optional<PixelRect>& damageBound() const { return damageBound_; }
  void SetDamageBound(const std::optional<PixelRect>& bound) { damageBound_ = bound; }
  // Whether objects may scissor their own draws to what they change (set by the render
  // host with damage bounding; off, every draw covers what it covered before).
  bool boundDraws() const { return boundDraws_; }
  void SetBoundDraws(bool bound) { boundDraws_ = bound; }

  // The state of type T that `owner` keeps for this view, made (value-initialised) on its
  // first use and destroyed with the view or by ForgetViewState(owner). An owner may keep
  // several states of different types. The first use allocates; later ones only look up.
  template <class T>
  T& State(const void* owner) {
    if (StateBase* found = Find(owner, &kStateType<T>))
      return static_cast<StateOf<T>*>(found)->value;
    auto made = std::make_unique<StateOf<T>>();
    T& value = made->value;
    Add(owner, &kStateType<T>, std::move(made));
    return value;
  }
  // The state of type T that `owner` keeps here, or null when it has made none.
  template <class T>
  T* FindState(const void* owner) {
    StateBase* found = Find(owner, &kStateType<T>);
    return found ? &static_cast<StateOf<T>*>(found)->value : nullptr;
  }
  // Drops every state `owner` keeps in this view.
  void Forget(const void* owner);

 private:
  struct StateBase {
    virtual ~StateBase() = default;
  };
  template <class T>
  struct StateOf final : StateBase {
    T value{};
  };
  template <class T>
  static constexpr char kStateType = 0;  // its address names the type
  struct Slot {
    const void* owner;
    const void* type;
    std::unique_ptr<StateBase> state;
  };

  StateBase* Find(const void* owner, const void* type);
  void Add(const void* owner, const void* type, std::unique_ptr<StateBase> state);

  std::shared_ptr<gfx::Surface> target_;
  std::optional<PixelRect> damageBound_;
  bool boundDraws_ = false;
  ScreenLayout layout_;
  PictureSize pictureSize_;
  std::vector<Slot> slots_;
  size_t lastFound_ = 0;  // a frame asks for the same few states many times
};

// The view being moved or rendered. Asserts that one is current once any view other than
// the default one exists.
RenderView& CurrentView();

// Makes `view` current for the scope's life, then the one that was current before.
class CurrentViewScope {
 public:
  explicit CurrentViewScope(RenderView& view);
  ~CurrentViewScope();
  CurrentViewScope(const CurrentViewScope&) = delete;
  CurrentViewScope& operator=(const CurrentViewScope&) = delete;

 private:
  RenderView* previous_;
};

// For work on the show that belongs to no output (reading a document): while no view is
// current, the default view answers for the scope's life; a current view stays current.
class OutsideViewsScope {
 public:
  OutsideViewsScope();
  ~OutsideViewsScope();
  OutsideViewsScope(const OutsideViewsScope&) = delete;
  OutsideViewsScope& operator=(const OutsideViewsScope&) = delete;

 private:
  RenderView* previous_;
};

// Drops the states `owner` keeps in every view; an owner calls it when it dies.
void ForgetViewState(const void* owner);

// Calls `visit(state)` for the state of type T that `owner` keeps in each view that has
// one (device loss releases what every view holds).
template <class T, class Visit>
void ForEachViewState(const void* owner, Visit visit);

namespace detail {
const std::vector<RenderView*>& AllViews();
}  // namespace detail

template <class T, class Visit>
void ForEachViewState(const void* owner, Visit visit) {
  for (RenderView* view : detail::AllViews()) {
    if (T* state = view->FindState<T>(owner))
      visit(*state);
  }
}
