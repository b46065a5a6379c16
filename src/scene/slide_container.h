#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/ab_obj.h"
#include "document/factory.h"
#include "document/item.h"
#include "document/media_param.h"
#include "document/shared_ref.h"
#include "scene/image_layer.h"

// One slide: an image layer, two lists of effect constructors and three durations.
class DS_SlideContainer : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DS_SlideContainer";
  static constexpr int32_t kVersion = 2;

  void Read(DS_IOF_Virtual& stream, int32_t version);
  // Before preparation the constructors are written, after it the live objects' copies.
  void Write(DS_IOF_Virtual& stream) const override;

  // Prepares the layer, builds the live objects from the constructors and destroys them.
  void Prepare();
  // The slide becomes current: layer sized to the current view's back buffer, camera
  // restarted, objects told, device state restored, second-list objects started.
  void Activate();
  // The current view's part of Activate: the layer sized to its back buffer and its
  // device state restored (a view that shows the slide for the first time, or at a new
  // size).
  void LayOut();
  // The slide stops being current: second-list objects stopped, the picture its layer
  // kept drawn let go.
  void Deactivate();
  // The layer's camera, then the first and the second objects, at player time `seconds`.
  void FrameMove(double seconds);
  // The layer with its first objects (the second list is not drawn).
  void Render();
  // Appends what each first object may change in this frame, in the current view, in
  // list order.
  void CollectDamage(std::vector<Damage>& out) const;
  void OnLostDevice();
  // fade-in + display + fade-out, in seconds.
  double TotalDuration() const;

  MediaParamT<unsigned int> fadeIn{1};    // seconds of fading in from black
  MediaParamT<unsigned int> fadeOut{1};   // seconds of fading out to black
  MediaParamT<unsigned int> display{10};  // seconds from the end of the fade-in to the fade-out
  MediaParamT<int> reserved{0};           // stored and kept, not used by the player
  MediaParamTB<ds_string> name;           // shown by the authoring tool: "Slide 0"
  SharedRef<DS_2D_Light> layer;
  std::vector<std::unique_ptr<DS_ABObj_Constructor>> firstConstructors;
  std::vector<std::unique_ptr<DS_ABObj_Constructor>> secondConstructors;
  std::vector<SharedRef<DS_ABObj>> firstObjects;
  std::vector<SharedRef<DS_ABObj>> secondObjects;

 private:
  bool prepared_ = false;
};

ClassRegistry<DS_SlideContainer>& GetSlideRegistry();
std::unique_ptr<DS_SlideContainer> ReadSlide(DS_IOF_Virtual& stream);
