#include "scene/slide_show.h"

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
