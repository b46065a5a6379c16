#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/ab_obj.h"
#include "document/factory.h"
#include "document/item.h"
#include "document/shared_ref.h"
#include "scene/image_layer.h"

// One slide: an image layer, two lists of effect constructors and three durations.
class DS_SlideContainer : public DS_IOF_Item {
 public:
  static constexpr char16_t kClassName[] = u"DS_SlideContainer";
  static constexpr int32_t kVersion = 2;

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  uint32_t fadeIn = 1;    // seconds
  uint32_t fadeOut = 1;   // seconds
  uint32_t display = 10;  // seconds between the end of the fade-in and the start of the fade-out
  int32_t reserved = 0;
  ds_string name;
  SharedRef<DS_2D_Light> layer;
  std::vector<std::unique_ptr<DS_ABObj_Constructor>> firstConstructors;
  std::vector<std::unique_ptr<DS_ABObj_Constructor>> secondConstructors;
};

ClassRegistry<DS_SlideContainer>& GetSlideRegistry();
std::unique_ptr<DS_SlideContainer> ReadSlide(DS_IOF_Virtual& stream);
