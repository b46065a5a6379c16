/*
 * Turns a render size, picture size and picture position into the matrices and letterbox bars that
 * place the picture on the current view's target. Configure computes everything at once; SetWorld,
 * WorldViewProjection and the rectangle mappings then chain object x camera x zoom translation x
 * zoom scale x picture x view x projection, applied in that order to a row vector. SetCameraZoom
 * and the zoom offsets derive from the zoom set by Configure, so Configure must run first. The
 * bars are built by CreateBars and drawn by DrawBars.
 */
#include "render/screen_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/render_device.h"
#include "render/render_target.h"
#include "render/render_view.h"

using base::Matrix;

ScreenLayout& ScreenLayout::Get() {
  // Goes through CurrentView, so it asserts when a host has views and none is current.
  return CurrentView().layout();
}

void ScreenLayout::Reset() {
  *this = ScreenLayout();
}

bool ScreenLayout::Configure(uint32_t width, uint32_t height, uint32_t pictureWidth,
                             uint32_t pictureHeight, int32_t mode, bool useGivenSize) {
  // A zero size would divide by zero below and fill every matrix with non-finite values.
  if (width == 0 || height == 0 || pictureWidth == 0 || pictureHeight == 0)
    return false;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float pw = static_cast<float>(pictureWidth), ph = static_cast<float>(pictureHeight);
  float tw = w, th = h;
  // With `useGivenSize` the target is the W x H area itself (tw = w, th = h), which makes the
  // scale factors below collapse to 1.
  if (!useGivenSize) {
    const gfx::SurfaceDesc desc = GetBackBufferDesc();
    if (desc.width == 0 || desc.height == 0)
      return false;
    tw = static_cast<float>(desc.width);
    th = static_cast<float>(desc.height);
  }

  // Assigned only after every early return, so a failed call leaves the layout as it was.
  mode_ = mode;
  pictureWidth_ = pictureWidth;
  pictureHeight_ = pictureHeight;

  QuadCorners fit = MakeFitQuad(pw, ph, w, h);
  const float unscaledFitWidth = fit.corner[3].x - fit.corner[0].x;
  // When the fit spans the whole width the ratio is taken on widths, otherwise on heights.
  pictureToScreen_ = (w == unscaledFitWidth) ? pw / w : ph / h;
  if (!useGivenSize)
    ScaleQuadToBackBuffer(fit, width, height);
  const float left = fit.corner[0].x, top = fit.corner[1].y;
  const float fw = fit.corner[3].x - fit.corner[0].x;
  const float fh = fit.corner[2].y - fit.corner[1].y;
  PlaceBars(left, top, fw, fh);

  worldMatrix_ = Matrix::Identity();
  viewMatrix_ = base::MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
  // Top 0 and bottom h give pixel units with y growing downwards.
  projectionMatrix_ = base::MatrixOrthoOffCenterLH(0, w, h, 0, -5000, 5000);
  targetToFitX_ = tw / fw;
  targetToFitY_ = th / fh;

  // This reduces to h / ph when the fit touches top and bottom (pillarbox), else w / pw. Example:
  // a 1600x1200 picture in 1920x1080 gives s = 0.9, a 1440-wide fit and left = 240.
  const float s = (top == 0) ? (th / ph) * (h / th) : (tw / pw) * (w / tw);
  pictureMatrix_ =
      base::MatrixScaling(s, s, 1) * base::MatrixTranslation(left * w / tw, top * h / th, 0);
  ApplyTransforms();

  float zx = 1, zy = 1;
  // Fill scales the fit up by full size over fit size until the bars are covered: left 240 and fw
  // 1440 give (480 + 1440) / 1440 = 1.333. Stretch scales each axis on its own; fit keeps 1.
  if (mode == kFill) {
    zx = zy = (left != 0) ? (2 * left + fw) / fw : (2 * top + fh) / fh;
  } else if (mode == kStretch || mode == kStretchIntoTarget) {
    zx = (2 * left + fw) / fw;
    zy = (2 * top + fh) / fh;
  }
  // Computed after pictureWidth_ and pictureHeight_ are stored, which ZoomCentre reads.
  const base::Vec2 offset = ZoomCentre(zx, zy);
  zoomScale_ = base::MatrixScaling(zx, zy, 1);
  inverseZoomX_ = 1 / zx;
  inverseZoomY_ = 1 / zy;
  zoomOffsetX_ = offset.x;
  zoomOffsetY_ = offset.y;
  zoomTranslation_ = base::MatrixTranslation(offset.x, offset.y, 0);
  return true;
}

void ScreenLayout::PlaceBars(float left, float top, float fitWidth, float fitHeight) {
  // Truncated, then widened by one pixel when positive, so a bar also covers the fractional pixel
  // next to the fit.
  int32_t barWidth = static_cast<int32_t>(left);
  if (barWidth > 0)
    ++barWidth;
  int32_t barHeight = static_cast<int32_t>(top);
  if (barHeight > 0)
    ++barHeight;
  const float sideHeight = static_cast<float>(static_cast<int32_t>(fitHeight));
  const float spanWidth = static_cast<float>(static_cast<int32_t>(fitWidth));

  const float bw = static_cast<float>(barWidth), bh = static_cast<float>(barHeight);
  const float rightShift = left + fitWidth, downShift = top + fitHeight;
  // Left and right bars span the fit's height; top and bottom bars span its width.
  SetRhwColorQuadCorners(bars_[0], RectangleCorners(0, 0, bw, sideHeight));
  SetRhwColorQuadCorners(bars_[1], RectangleCorners(rightShift, 0, rightShift + bw, sideHeight));
  SetRhwColorQuadCorners(bars_[2], RectangleCorners(0, 0, spanWidth, bh));
  SetRhwColorQuadCorners(bars_[3], RectangleCorners(0, downShift, spanWidth, downShift + bh));
}

Matrix ScreenLayout::CameraChain() const {
  const Matrix zoom = zoomTranslation_ * zoomScale_;
  // Mode 3 leaves out the camera, so SetCameraZoom has no effect there.
  return mode_ == kStretchIntoTarget ? zoom : cameraMatrix_ * zoom;
}

void ScreenLayout::SetWorld(const Matrix& object) const {
  if (gfx::Device* device = RenderDevice()) {
    device->SetTransform(gfx::TS_WORLD, object * CameraChain() * pictureMatrix_);
  }
}

Matrix ScreenLayout::WorldViewProjection(const Matrix& object) const {
  return object * CameraChain() * pictureMatrix_ * viewMatrix_ * projectionMatrix_;
}

Matrix ScreenLayout::PictureViewProjection() const {
  const Matrix picture = pictureMatrix_ * viewMatrix_ * projectionMatrix_;
  // Only mode 3 puts the zoom in front of the picture matrix; the other modes give the bare
  // picture placement.
  return mode_ == kStretchIntoTarget ? zoomTranslation_ * zoomScale_ * picture : picture;
}

PixelRect ScreenLayout::PictureRectToView(const Matrix& object, float left, float top,
                                          float right, float bottom) const {
  const gfx::SurfaceDesc target = GetBackBufferDesc();
  if (target.width == 0 || target.height == 0)
    return {};
  const Matrix toClip = WorldViewProjection(object);
  const float w = static_cast<float>(target.width), h = static_cast<float>(target.height);
  float x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}}) {
    const base::Vec4 clip = base::Vec4Transform({x, y, 0, 1}, toClip);
    if (clip.w == 0)
      return {};
    // Clip space to pixels: y grows downwards on screen.
    const float px = (clip.x / clip.w + 1) * 0.5f * w;
    // Clip y 1 is the top row, so y is flipped on the way to pixels.
    const float py = (1 - clip.y / clip.w) * 0.5f * h;
    x0 = std::min(x0, px), x1 = std::max(x1, px);
    y0 = std::min(y0, py), y1 = std::max(y1, py);
  }
  if (!(x0 <= x1 && y0 <= y1))
    return {};  // not finite
  // Rounding noise of the matrix products (a thousandth of a pixel) widens nothing.
  constexpr float kNoise = 1e-3f;
  // The bounds are shrunk by kNoise before floor and ceil: a left edge at 239.9996 becomes
  // 240.0006 and floors to 240, not 239. The results are clamped to [0, w] and [0, h].
  const PixelRect covered{static_cast<int32_t>(std::floor(std::max(x0 + kNoise, 0.0f))),
                          static_cast<int32_t>(std::floor(std::max(y0 + kNoise, 0.0f))),
                          static_cast<int32_t>(std::ceil(std::min(x1 - kNoise, w))),
                          static_cast<int32_t>(std::ceil(std::min(y1 - kNoise, h)))};
  return covered.Empty() ? PixelRect{} : covered;
}

bool ScreenLayout::PictureFillsView(const Matrix& object, uint32_t width, uint32_t height) const {
  const gfx::SurfaceDesc target = GetBackBufferDesc();
  if (target.width == 0 || target.height == 0 || width == 0 || height == 0)
    return false;
  const Matrix toClip = WorldViewProjection(object);
  const float w = static_cast<float>(target.width), h = static_cast<float>(target.height);
  const auto pw = static_cast<float>(width), ph = static_cast<float>(height);
  // A thousandth of a pixel moves no bilinear weight of an 8-bit texel.
  constexpr float kNoise = 1e-3f;
  // Each entry pairs a picture corner with the target corner it must land on.
  for (const auto& [x, y, px, py] :
       {std::array{0.0f, 0.0f, 0.0f, 0.0f}, {pw, 0.0f, w, 0.0f}, {0.0f, ph, 0.0f, h}, {pw, ph, w, h}}) {
    const base::Vec4 clip = base::Vec4Transform({x, y, 0, 1}, toClip);
    if (clip.w == 0)
      return false;
    const float vx = (clip.x / clip.w + 1) * 0.5f * w;
    const float vy = (1 - clip.y / clip.w) * 0.5f * h;
    if (!(std::fabs(vx - px) <= kNoise && std::fabs(vy - py) <= kNoise))
      return false;
  }
  return true;
}

std::optional<std::array<float, 4>> ScreenLayout::ViewRectToPicture(const Matrix& object,
                                                                    const PixelRect& rect) const {
  const gfx::SurfaceDesc target = GetBackBufferDesc();
  Matrix toPicture;
  // A placement that cannot be inverted (a zero scale, for example) gives no result.
  if (target.width == 0 || target.height == 0 ||
      !base::MatrixInverse(WorldViewProjection(object), &toPicture))
    return std::nullopt;
  const float w = static_cast<float>(target.width), h = static_cast<float>(target.height);
  std::array<float, 4> out = {0, 0, 0, 0};  // left, top, right, bottom
  bool first = true;
  for (const auto& [px, py] : {std::pair{rect.left, rect.top}, {rect.right, rect.top},
                               {rect.left, rect.bottom}, {rect.right, rect.bottom}}) {
    // Pixel edges go to clip space the reverse way from PictureRectToView, with y flipped and
    // depth 0.
    const base::Vec4 clip = {static_cast<float>(px) / w * 2 - 1,
                             1 - static_cast<float>(py) / h * 2, 0, 1};
    const base::Vec4 picture = base::Vec4Transform(clip, toPicture);
    if (picture.w == 0)
      return std::nullopt;
    const float x = picture.x / picture.w, y = picture.y / picture.w;
    out = first ? std::array<float, 4>{x, y, x, y}
                : std::array<float, 4>{std::min(out[0], x), std::min(out[1], y),
                                       std::max(out[2], x), std::max(out[3], y)};
    first = false;
  }
  if (!(out[0] <= out[2] && out[1] <= out[3]))
    return std::nullopt;  // not finite
  return out;
}

void ScreenLayout::ApplyTransforms() const {
  gfx::Device* device = RenderDevice();
  if (!device)
    return;
  device->SetTransform(gfx::TS_WORLD, worldMatrix_);
  device->SetTransform(gfx::TS_VIEW, viewMatrix_);
  device->SetTransform(gfx::TS_PROJECTION, projectionMatrix_);
}

void ScreenLayout::SetCameraZoom(float zoom, float panX, float panY) {
  const base::Vec2 centre = ZoomCentre(zoom, zoom);
  // The translation runs before the scale. Pan 0 uses ZoomCentre and keeps the centre fixed; pan
  // -1 adds nothing and keeps x 0 fixed; pan 1 doubles it. With c = (1 - z) * pw / (2z), the fixed
  // point p solves (p + 2c) * z = p, which gives p = pw, the right edge.
  cameraMatrix_ = base::MatrixTranslation((panX + 1) * centre.x, (panY + 1) * centre.y, 0) *
                  base::MatrixScaling(zoom, zoom, 1);
}

float ScreenLayout::ZoomOffsetX() const {
  const Matrix r = cameraMatrix_ * zoomTranslation_ * zoomScale_;
  // The combined translation divided by the combined scale expresses it in pre-scale picture
  // pixels. For example, translation -800 at scale 2 gives -400.
  return r(3, 0) / r(0, 0);
}

float ScreenLayout::ZoomOffsetY() const {
  const Matrix r = cameraMatrix_ * zoomTranslation_ * zoomScale_;
  return r(3, 1) / r(1, 1);
}

base::Vec2 ScreenLayout::ZoomCentre(float zx, float zy) const {
  // A point at the centre c is first moved by (1 - z) c / z and then scaled by z, giving cz + (1 -
  // z) c = c. Example: z = 2 and width 1600 give -400, so 800 goes to 400 and back to 800.
  return {(1 - zx) * 0.5f * static_cast<float>(pictureWidth_) / zx,
          (1 - zy) * 0.5f * static_cast<float>(pictureHeight_) / zy};
}

void ScreenLayout::CreateBars() {
  const QuadCorners screen = MakeBackBufferQuad();
  for (auto& bar : bars_)
    CreateRhwColorQuad(bar, 0xFF000000u, screen);
}

void ScreenLayout::DrawBars() const {
  gfx::Device* device = RenderDevice();
  // In stretch and fill no bars show, so nothing is drawn.
  if (!device || mode_ != kFit)
    return;
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
  for (const auto& bar : bars_)
    DrawQuadMesh(*device, bar);
  // Later textured draws expect stage 0 to take colour and alpha from the texture again.
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
}
