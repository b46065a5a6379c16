#include "scene/slide_show.h"

#include <algorithm>
#include <cassert>

#include "base/render_phase.h"
#include "render/render_target.h"
#include "render/render_view.h"

namespace {
constexpr size_t kMinimumObjectBytes = 4 + 4;  // an empty class name and a version
}

DS_SlideShow_Light::~DS_SlideShow_Light() {
  ForgetViewState(this);
}

void DS_SlideShow_Light::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  // Objects convert their areas with the published picture size as they are read; the
  // show is read once, for no view in particular.
  const OutsideViewsScope outsideViews;
  const int32_t slideCount = ReadListCount(stream, "slide", kMinimumObjectBytes);
  for (int32_t i = 0; i < slideCount; ++i) {
    slides.emplace_back(ReadSlide(stream).release());
  }
  const int32_t trackCount = ReadListCount(stream, "soundtrack", kMinimumObjectBytes);
  for (int32_t i = 0; i < trackCount; ++i) {
    ReadClassHeader(stream);  // read at a fixed place: the name is not looked up
    auto track = std::make_unique<DS_AudioFile>();
    track->Read(stream, DS_AudioFile::kVersion);
    soundtrack.emplace_back(track.release());
  }
}

void DS_SlideShow_Light::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  {
    ListSection list(stream, "slides", slides.size());
    for (const auto& slide : slides)
      slide->Write(stream);
  }
  ListSection list(stream, "soundtrack", soundtrack.size());
  for (const auto& track : soundtrack)
    track->Write(stream);
}

void DS_SlideShow_Light::PrepareShow() {
  for (const auto& slide : slides)
    slide->Prepare();
}

void DS_SlideShow_Light::ShowSlide(size_t index, double start) {
  assert(!base::InRenderPhase() && "a view switched the slide");
  currentIndex_ = index;
  currentSlide = slides[index];
  slideStart_ = start;
  ++activations_;
  currentSlide->Activate();
  MarkLaidOut(KeptInView());
}

DS_SlideShow_Light::ViewState& DS_SlideShow_Light::KeptInView() const {
  return currentSlide->layer->View().State<ViewState>(this);
}

void DS_SlideShow_Light::MarkLaidOut(ViewState& view) const {
  const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
  view.laidOutActivation = activations_;
  view.laidOutWidth = backBuffer.width;
  view.laidOutHeight = backBuffer.height;
}

void DS_SlideShow_Light::LayOutCurrentSlide(ViewState& view) {
  ScreenLayout& layout = currentSlide->layer->Layout();
  if (!layout.HasBars())
    layout.CreateBars();  // a view's first layout
  currentSlide->LayOut();
  MarkLaidOut(view);
}

void DS_SlideShow_Light::UpdateFadeQuad(ViewState& view) const {
  const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
  if (!view.fadeQuad || view.fadeWidth != backBuffer.width ||
      view.fadeHeight != backBuffer.height) {
    if (!view.fadeQuad)
      view.fadeQuad = std::make_unique<RhwColorQuad>();
    CreateRhwColorQuad(*view.fadeQuad, 0x00000000, MakeBackBufferQuad());
    view.fadeWidth = backBuffer.width;
    view.fadeHeight = backBuffer.height;
    view.fadeQuadAlpha = 0;
  }
  // The quad's buffer is rewritten (and uploaded) only when the fade changes, not on
  // every frame of a slide's display time.
  if (fadeAlpha_ != view.fadeQuadAlpha) {
    view.fadeQuadAlpha = fadeAlpha_;
    SetRhwColorQuadAlphas(*view.fadeQuad, fadeAlpha_, fadeAlpha_, fadeAlpha_, fadeAlpha_);
  }
}

void DS_SlideShow_Light::ContinueAt(size_t index, double start) {
  continueAt_ = Continuation{index, start};
}

void DS_SlideShow_Light::FrameMove(double seconds) {
  assert(!base::InRenderPhase() && "a view moved the show");
  if (slides.empty())
    return;
  if (!currentSlide) {
    if (continueAt_ && continueAt_->index < slides.size()) {
      ShowSlide(continueAt_->index, continueAt_->start);
      nextSlide_ = continueAt_->index + 1 < slides.size() ? continueAt_->index + 1 : 0;
      if (slides.size() >= 2)
        fadeAlpha_ = FadeAlphaAt(seconds - slideStart_);
    } else {
      ShowSlide(0, seconds - slides[0]->fadeIn.value());
      nextSlide_ = 1;
    }
    continueAt_.reset();
  } else if (slides.size() >= 2) {
    if (seconds - slideStart_ > currentSlide->TotalDuration()) {
      currentSlide->Deactivate();
      const size_t next = nextSlide_ < slides.size() ? nextSlide_ : 0;
      nextSlide_ = next + 1 < slides.size() ? next + 1 : 0;
      ShowSlide(next, seconds);
    }
    fadeAlpha_ = FadeAlphaAt(seconds - slideStart_);
  }
  currentSlide->FrameMove(seconds);
}

float DS_SlideShow_Light::FadeAlphaAt(double age) const {
  const double fadeIn = currentSlide->fadeIn.value();
  const double display = currentSlide->display.value();
  const double fadeOut = currentSlide->fadeOut.value();
  double alpha = 0;
  if (age < fadeIn) {
    alpha = (fadeIn - age) / fadeIn;
  } else if (age > fadeIn + display && fadeOut > 0) {
    alpha = (age - (fadeIn + display)) / fadeOut;
  }
  return static_cast<float>(std::clamp(alpha, 0.0, 1.0));
}

void DS_SlideShow_Light::Render() {
  if (!currentSlide)
    return;
  ViewState& view = KeptInView();
  const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
  if (view.laidOutActivation != activations_ || view.laidOutWidth != backBuffer.width ||
      view.laidOutHeight != backBuffer.height) {
    LayOutCurrentSlide(view);
  }
  UpdateFadeQuad(view);
  currentSlide->Render();
  DS_2D_Light& layer = *currentSlide->layer;
  layer.DrawBars();
  // A clear fade quad changes no pixel: it is not drawn, but the blending it turns on
  // stays on for the next frame, as after a drawn one.
  if (view.fadeQuadAlpha != 0)
    layer.DrawColorQuad(*view.fadeQuad);
  else if (gfx::Device* device = layer.Device())
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
}

void DS_SlideShow_Light::CollectDamage(std::vector<Damage>& out) const {
  out.clear();
  if (currentSlide)
    currentSlide->CollectDamage(out);
}

void DS_SlideShow_Light::OnLostDevice() {
  for (const auto& slide : slides)
    slide->OnLostDevice();
  ForEachViewState<ViewState>(this, [](ViewState& view) { view.laidOutActivation = 0; });
}

void DS_SlideShow_Light::OnResetDevice() {
  if (currentSlide)
    LayOutCurrentSlide(KeptInView());
}

void DS_SlideShow_Light::SetPicturePosition(int32_t mode) {
  for (const auto& slide : slides)
    slide->layer->SetPicturePosition(mode);
  // The view's one layout was last configured for the last slide: lay it out again for
  // the slide on screen, whose picture may differ in size.
  if (currentSlide) {
    DS_2D_Light& layer = *currentSlide->layer;
    layer.SetSize(layer.renderWidth(), layer.renderHeight());
  }
}
