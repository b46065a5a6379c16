/*
 * Reads and writes the current view's published picture size, keeping the pixel counts as floats.
 */
#include "render/picture_size.h"

#include "render/render_view.h"

PictureSize PublishedPictureSize() {
  return CurrentView().publishedPictureSize();
}

void PublishPictureSize(uint32_t width, uint32_t height) {
  CurrentView().publishedPictureSize() = {static_cast<float>(width), static_cast<float>(height)};
}
