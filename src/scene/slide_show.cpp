#include "scene/slide_show.h"

#include <algorithm>

#include "render/render_target.h"

namespace {
constexpr size_t kMinimumObjectBytes = 4 + 4;  // an empty class name and a version
}

void DS_SlideShow_Light::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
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
  currentIndex_ = index;
  currentSlide = slides[index];
  slideStart_ = start;
  currentSlide->Activate();
}

void DS_SlideShow_Light::FrameMove(double seconds) {
  if (slides.empty())
    return;
  if (!currentSlide) {
    ShowSlide(0, seconds - slides[0]->fadeIn.value());
    nextSlide_ = 1;
    fadeQuad_ = std::make_unique<RhwColorQuad>();
    CreateRhwColorQuad(*fadeQuad_, 0x00000000, MakeBackBufferQuad());
  } else if (slides.size() >= 2) {
    if (seconds - slideStart_ > currentSlide->TotalDuration()) {
      currentSlide->Deactivate();
      const size_t next = nextSlide_ < slides.size() ? nextSlide_ : 0;
      nextSlide_ = next + 1 < slides.size() ? next + 1 : 0;
      ShowSlide(next, seconds);
    }
    const double age = seconds - slideStart_;
    const double fadeIn = currentSlide->fadeIn.value();
    const double display = currentSlide->display.value();
    const double fadeOut = currentSlide->fadeOut.value();
    double alpha = 0;
    if (age < fadeIn) {
      alpha = (fadeIn - age) / fadeIn;
    } else if (age > fadeIn + display && fadeOut > 0) {
      alpha = (age - (fadeIn + display)) / fadeOut;
    }
    const auto fade = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
    // The quad's buffer is rewritten (and uploaded) only when the fade changes, not on
    // every frame of a slide's display time.
    if (fade != fadeAlpha_) {
      fadeAlpha_ = fade;
      SetRhwColorQuadAlphas(*fadeQuad_, fadeAlpha_, fadeAlpha_, fadeAlpha_, fadeAlpha_);
    }
  }
  currentSlide->FrameMove(seconds);
}

void DS_SlideShow_Light::Render() {
  if (!currentSlide)
    return;
  currentSlide->Render();
  DS_2D_Light& layer = *currentSlide->layer;
  layer.DrawBars();
  if (fadeQuad_)
    layer.DrawColorQuad(*fadeQuad_);
}

void DS_SlideShow_Light::OnLostDevice() {
  for (const auto& slide : slides)
    slide->OnLostDevice();
}

void DS_SlideShow_Light::OnResetDevice() {
  if (currentSlide)
    currentSlide->layer->OnResetDevice();
}

void DS_SlideShow_Light::SetPicturePosition(int32_t mode) {
  for (const auto& slide : slides)
    slide->layer->SetPicturePosition(mode);
  // The layout is one global: lay it out again for the slide on screen, whose picture
  // may differ in size from the last slide's.
  if (currentSlide) {
    DS_2D_Light& layer = *currentSlide->layer;
    layer.SetSize(layer.renderWidth(), layer.renderHeight());
  }
}
