#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/math.h"
#include "render/damage.h"
#include "render/quad.h"

// Where the picture lies on the screen. Screen positions are pixels of a W x H area, x to
// the right and y downwards; picture coordinates are pixels of the picture. Each view
// (render/render_view.h) has one; ScreenLayout::Get() is the layout of the view being
// moved or rendered. Image layers configure it whenever the render size, the picture
// position or the render target changes, and everything that draws in picture
// coordinates sets its world transform through it.
class ScreenLayout {
 public:
  enum Mode : int32_t { kStretch = 0, kFit = 1, kFill = 2, kStretchIntoTarget = 3 };

  // A layout as at program start, in picture position `mode`.
  explicit ScreenLayout(int32_t mode = kFit) : mode_(mode) {}

  // The layout of the current view.
  static ScreenLayout& Get();

  // Recomputes everything for a W x H render size, the picture size and the mode, and sets
  // the device's transforms. Without `useGivenSize` the bars and the fit rectangle are in
  // back-buffer pixels and the target is the back buffer. A zero size keeps the previous
  // layout untouched and returns false.
  bool Configure(uint32_t width, uint32_t height, uint32_t pictureWidth, uint32_t pictureHeight,
                 int32_t mode, bool useGivenSize);

  // Sets the device's world transform: object x camera (not in mode 3) x zoom translation
  // x zoom scale x picture. No other state.
  void SetWorld(const base::Matrix& object) const;
  base::Matrix WorldViewProjection(const base::Matrix& object) const;
  base::Matrix PictureViewProjection() const;
  // The pixels of the current view's back buffer that a rectangle of picture pixels
  // covers once placed with SetWorld(object): the bounds of its four corners, widened to
  // whole pixels and clipped to the back buffer (empty when it lies outside).
  PixelRect PictureRectToView(const base::Matrix& object, float left, float top, float right,
                              float bottom) const;
  // The other way: the rectangle of picture pixels (placed with SetWorld(object)) that
  // pixels `rect` of the current view's back buffer show, as left, top, right, bottom.
  // Unset when the placement cannot be inverted.
  std::optional<std::array<float, 4>> ViewRectToPicture(const base::Matrix& object,
                                                        const PixelRect& rect) const;
  // Whether picture pixels [0, width) x [0, height) placed with SetWorld(object) cover the
  // current view's back buffer exactly, corner on corner.
  bool PictureFillsView(const base::Matrix& object, uint32_t width, uint32_t height) const;
  // Sets the device's world (the layout's own), view and projection transforms. No other
  // state.
  void ApplyTransforms() const;
  // Camera zoom about the picture's centre; pan -1..1 moves the fixed point to the edges.
  void SetCameraZoom(float zoom, float panX, float panY);
  // The zoom's translation in picture pixels.
  float ZoomOffsetX() const;
  float ZoomOffsetY() const;
  // The translation that keeps the picture's centre in place under a (zx, zy) scaling.
  base::Vec2 ZoomCentre(float zx, float zy) const;

  void CreateBars();
  bool HasBars() const { return bars_[0].vertexBuffer != nullptr; }
  // Draws the letterbox bars in fit mode only: sets stream 0 and the FVF for each bar;
  // stage 0's colour and alpha argument 1 become the diffuse colour for the draws and the
  // texture again after; blend and other states as found.
  void DrawBars() const;

  int32_t mode() const { return mode_; }
  uint32_t pictureWidth() const { return pictureWidth_; }
  uint32_t pictureHeight() const { return pictureHeight_; }
  const base::Matrix& pictureMatrix() const { return pictureMatrix_; }
  const base::Matrix& cameraMatrix() const { return cameraMatrix_; }
  const base::Matrix& zoomScale() const { return zoomScale_; }
  const base::Matrix& zoomTranslation() const { return zoomTranslation_; }
  const base::Matrix& viewMatrix() const { return viewMatrix_; }
  const base::Matrix& projectionMatrix() const { return projectionMatrix_; }
  float inverseZoomX() const { return inverseZoomX_; }
  float inverseZoomY() const { return inverseZoomY_; }
  float targetToFitX() const { return targetToFitX_; }
  float targetToFitY() const { return targetToFitY_; }
  float pictureToScreen() const { return pictureToScreen_; }
  // Left, right, top, bottom.
  const std::array<RhwColorQuad, 4>& bars() const { return bars_; }
  // Back to the state at program start (for tests).
  void Reset();

 private:
  base::Matrix CameraChain() const;  // camera (not in mode 3) x zoom translation x zoom scale
  void PlaceBars(float left, float top, float fitWidth, float fitHeight);

  base::Matrix pictureMatrix_ = base::Matrix::Identity();
  base::Matrix worldMatrix_;
  base::Matrix viewMatrix_;
  base::Matrix projectionMatrix_;
  base::Matrix zoomScale_ = base::Matrix::Identity();
  base::Matrix zoomTranslation_ = base::Matrix::Identity();
  float inverseZoomX_ = 0, inverseZoomY_ = 0;
  float zoomOffsetX_ = 0, zoomOffsetY_ = 0;
  base::Matrix cameraMatrix_ = base::Matrix::Identity();
  std::array<RhwColorQuad, 4> bars_;
  int32_t mode_ = kFit;
  uint32_t pictureWidth_ = 0, pictureHeight_ = 0;
  float targetToFitX_ = 1, targetToFitY_ = 1;
  float pictureToScreen_ = 0;
};
