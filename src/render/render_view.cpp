#include "render/render_view.h"

#include <algorithm>

#include "render/render_device.h"

namespace {

// Every view alive, the default one included. Made before the default view, so that it
// outlives it.
std::vector<RenderView*>& Views() {
  static std::vector<RenderView*> views;
  return views;
}

RenderView& DefaultView() {
  Views();
  static RenderView view;
  return view;
}

RenderView* g_current = nullptr;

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
  return g_current ? *g_current : DefaultView();
}

CurrentViewScope::CurrentViewScope(RenderView& view) : previous_(g_current) {
  g_current = &view;
}

CurrentViewScope::~CurrentViewScope() {
  g_current = previous_;
}

void ForgetViewState(const void* owner) {
  for (RenderView* view : Views())
    view->Forget(owner);
}
