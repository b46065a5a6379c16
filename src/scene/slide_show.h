#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/item.h"
#include "document/shared_ref.h"
#include "scene/audio_file.h"
#include "scene/slide_container.h"

// The document's root: the slides in document order and the soundtrack entries.
class DS_SlideShow_Light : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DS_SlideShow_Light";
  static constexpr int32_t kVersion = 1;

  // Reads the two lists that follow the root's class header.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Prepares every slide in order (layers, live objects). Once, before the first frame.
  void PrepareShow();
  // Advances to player time `seconds`: the first call shows the first slide; later calls
  // switch to the next slide (at most one switch a frame, wrapping around) when the
  // current one's fade-in, display and fade-out have passed, and set the fade's alpha.
  void FrameMove(double seconds);
  // The current slide with its objects, the letterbox bars and the fade.
  void Render();
  void OnLostDevice();
  void OnResetDevice();
  // Every slide's layer takes the picture position (0 stretch, 1 fit, 2 fill).
  void SetPicturePosition(int32_t mode);

  // The fade's opacity, 0 (clear) to 1 (black), of the last FrameMove.
  float fadeAlpha() const { return fadeAlpha_; }
  size_t currentIndex() const { return currentIndex_; }

  SharedRef<DS_SlideContainer> currentSlide;
  std::vector<SharedRef<DS_SlideContainer>> slides;
  std::vector<SharedRef<DS_AudioFile>> soundtrack;

 private:
  void ShowSlide(size_t index, double start);

  double slideStart_ = 0;  // player seconds
  size_t nextSlide_ = 1;
  size_t currentIndex_ = 0;
  float fadeAlpha_ = 0;
  std::unique_ptr<RhwColorQuad> fadeQuad_;
};
