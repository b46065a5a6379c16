#pragma once

#include <cstdint>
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

  SharedRef<DS_SlideContainer> currentSlide;
  std::vector<SharedRef<DS_SlideContainer>> slides;
  std::vector<SharedRef<DS_AudioFile>> soundtrack;
};
