#pragma once

#include <cstdint>

// The picture size, in picture pixels, that objects convert their areas with: the image
// layer publishes the size of its picture whenever it places it (before its objects are
// built and before they are moved), and every conversion reads the value current at that
// moment, so that areas stay proportional when the picture changes. Each view keeps its
// own (render/render_view.h); these read and write the current view's. Render thread only.
struct PictureSize {
  float width = 0;
  float height = 0;
};
PictureSize PublishedPictureSize();
void PublishPictureSize(uint32_t width, uint32_t height);
