#include "render/render_view.h"

#include <algorithm>
#include <cassert>

#include "render/render_device.h"

namespace {

// Every view alive, the default one included. Made before the default view, so that it
// outlives it.
std::vector<RenderView*>& Views() {
  static std::vector<RenderView*> views;
  return views;
}

RenderView* g_default = nullptr;

RenderView& DefaultView() {
  Views();
  static RenderView view;
  g_default = &view;
  return view;
}

RenderView* g_current = nullptr;

// Whether a render host (a player, a test's fixture) has views of its own: from then on
// drawing code is only ever asked to draw in one of them, made current.
[[maybe_unused]] bool HostHasViews() {
  const size_t views = Views().size();
  return views > (g_default ? 1u : 0u);
}

}  // namespace

namespace detail {
const std::vector<RenderView*>& AllViews() {
  return Views();
}
}  // namespace detail

RenderView::RenderView(int32_t picturePosition) : layout_(picturePosition) {
  Views().push_back(this);
}

RenderView::~RenderView() {
  if (g_current == this)
    g_current = nullptr;
  auto& views = Views();
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
}

gfx::SurfaceDesc RenderView::TargetDesc() const {
  if (target_)
    return target_->GetDesc();
  gfx::Device* device = RenderDevice();
  if (!device)
    return {};
  const auto backBuffer = device->GetBackBuffer();
  return backBuffer ? backBuffer->GetDesc() : gfx::SurfaceDesc{};
}

void RenderView::ResetLayout() {
  layout_.Reset();
  pictureSize_ = {};
}

RenderView::StateBase* RenderView::Find(const void* owner, const void* type) {
  if (lastFound_ < slots_.size() && slots_[lastFound_].owner == owner &&
      slots_[lastFound_].type == type) {
    return slots_[lastFound_].state.get();
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].owner == owner && slots_[i].type == type) {
      lastFound_ = i;
      return slots_[i].state.get();
    }
  }
  return nullptr;
}

void RenderView::Add(const void* owner, const void* type, std::unique_ptr<StateBase> state) {
  slots_.push_back({owner, type, std::move(state)});
  lastFound_ = slots_.size() - 1;
}

void RenderView::Forget(const void* owner) {
  // Moved out first: a state's destructor may forget states of its own.
  std::vector<std::unique_ptr<StateBase>> dropped;
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (it->owner == owner) {
      dropped.push_back(std::move(it->state));
      it = slots_.erase(it);
    } else {
      ++it;
    }
  }
  lastFound_ = 0;
}

RenderView& CurrentView() {
  if (g_current)
    return *g_current;
  // Falling back on the default view while a host has views would draw, or lay out, a
  // view nobody shows.
  assert(!HostHasViews() && "drawing code asked for the view outside a view's turn");
  return DefaultView();
}

CurrentViewScope::CurrentViewScope(RenderView& view) : previous_(g_current) {
  g_current = &view;
}

CurrentViewScope::~CurrentViewScope() {
  g_current = previous_;
}

OutsideViewsScope::OutsideViewsScope() : previous_(g_current) {
  if (!g_current)
    g_current = &DefaultView();
}

OutsideViewsScope::~OutsideViewsScope() {
  g_current = previous_;
}

void ForgetViewState(const void* owner) {
  for (RenderView* view : Views())
    view->Forget(owner);
}
