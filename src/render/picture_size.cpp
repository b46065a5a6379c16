#include "render/picture_size.h"

namespace {
PictureSize g_published;
}

PictureSize PublishedPictureSize() { return g_published; }

void PublishPictureSize(uint32_t width, uint32_t height) {
  g_published = {static_cast<float>(width), static_cast<float>(height)};
}
