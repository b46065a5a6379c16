#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "document/item.h"
#include "document/shared_ref.h"
#include "scene/audio_file.h"
#include "scene/slide_container.h"

// The document's root: the slides in document order and the soundtrack entries.
//
// The show is moved once a frame (FrameMove, in the render host's first view) and then
// rendered once per view (Render, in each view in turn). What belongs to a view, the
// layout of the current slide for its size and the fade quad covering it, is kept per view
// (render/render_view.h): a view that has not laid out the current slide since it became
// current, or whose size changed, lays it out afresh before it draws, exactly as a start
// at that size would.
class DS_SlideShow_Light : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DS_SlideShow_Light";
  static constexpr int32_t kVersion = 1;

  DS_SlideShow_Light() = default;
  DS_SlideShow_Light(const DS_SlideShow_Light&) = delete;
  DS_SlideShow_Light& operator=(const DS_SlideShow_Light&) = delete;
  ~DS_SlideShow_Light() override;

  // Reads the two lists that follow the root's class header.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // Prepares every slide in order (layers, live objects). Once, before the first frame.
  void PrepareShow();
  // Advances to player time `seconds`: the first call shows the first slide; later calls
  // switch to the next slide (at most one switch a frame, wrapping around) when the
  // current one's fade-in, display and fade-out have passed, and set the fade's alpha. A
  // slide that becomes current is laid out in the current view. Draws the random numbers
  // of the frame; nothing else does. Not while a view renders (base::RenderPhase asserts).
  void FrameMove(double seconds);
  // Makes the first FrameMove carry on where another show was (a source reloaded while it
  // plays): slide `index` as made current at player time `start`, with its fade where it
  // was. Slide 0 starts as usual when the show has no such slide.
  void ContinueAt(size_t index, double start);
  // How many times a slide was made current so far: a change means a slide change.
  uint64_t activations() const { return activations_; }
  // The current slide with its objects, the letterbox bars and the fade, in the current
  // view (laid out afresh first when needed). Draws no random numbers.
  void Render();
  // What each drawn object of the current slide may change in this frame, in the current
  // view's pixels (replaces `out`'s contents; nothing before the first frame). Asked
  // after Render, with the layout as the frame left it.
  void CollectDamage(std::vector<Damage>& out) const;
  // Device loss: every slide lets go of its default-pool objects, and every view will lay
  // the current slide out again.
  void OnLostDevice();
  // After a reset (a new back-buffer size): the current view lays the current slide out
  // afresh.
  void OnResetDevice();
  // Every slide's layer takes the picture position (0 stretch, 1 fit, 2 fill) in the
  // current view.
  void SetPicturePosition(int32_t mode);

  // The fade's opacity, 0 (clear) to 1 (black), of the last FrameMove.
  float fadeAlpha() const { return fadeAlpha_; }
  size_t currentIndex() const { return currentIndex_; }
  // The player time at which the current slide was made current.
  double slideStart() const { return slideStart_; }

  SharedRef<DS_SlideContainer> currentSlide;
  std::vector<SharedRef<DS_SlideContainer>> slides;
  std::vector<SharedRef<DS_AudioFile>> soundtrack;

 private:
  // What the show keeps for one view.
  struct ViewState {
    uint64_t laidOutActivation = 0;  // the activation the current slide was laid out for
    uint32_t laidOutWidth = 0, laidOutHeight = 0;
    std::unique_ptr<RhwColorQuad> fadeQuad;  // covers the view, black
    uint32_t fadeWidth = 0, fadeHeight = 0;
    float fadeQuadAlpha = 0;  // the alpha written into the fade quad
  };

  void ShowSlide(size_t index, double start);
  // What the show keeps for the view being drawn, which its current slide's layer answers
  // for; only while a slide is current.
  ViewState& KeptInView() const;
  void MarkLaidOut(ViewState& view) const;
  void LayOutCurrentSlide(ViewState& view);
  void UpdateFadeQuad(ViewState& view) const;
  // The fade's opacity `age` seconds after the current slide was made current.
  float FadeAlphaAt(double age) const;

  double slideStart_ = 0;  // player seconds
  size_t nextSlide_ = 1;
  size_t currentIndex_ = 0;
  float fadeAlpha_ = 0;
  uint64_t activations_ = 0;  // slides made current so far
  struct Continuation {
    size_t index;
    double start;
  };
  std::optional<Continuation> continueAt_;  // for the first FrameMove
};
