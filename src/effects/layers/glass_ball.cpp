/*
 * Renders an image layer that shows the rendered slide refracted inside a glass ball, with a
 * background, a circular ring mask and decorations. Static helpers compute the lens numbers, the
 * procedural texels (hemisphere bump, vertical gradient, ring mask) and the pulse wave. Prepare
 * builds the textures and vertex buffers, and SetSize turns the current size and screen layout
 * into zoom, pan, fit and lens values. FrameMove advances one motion phase shared by every
 * instance of the layer. DrawBars then draws the passes in order: background, refraction,
 * decorations, mask ring and front decoration, and finally restores the stage state. Prepare must
 * run before drawing, because the buffers and textures exist only after it.
 */
#include "effects/layers/glass_ball.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "document/factory.h"
#include "render/render_target.h"
#include "render/screen_layout.h"

namespace {
// Registers DS_GlassBallLight, with DS_2D_Light as the second template argument, in the layer
// registry under its class name and the key glass-ball, during static initialisation.
const RegisterClass<DS_GlassBallLight, DS_2D_Light> kRegistration(GetLayerRegistry(),
                                                                  u"DS_GlassBallLight", "glass-ball");

// atan of a height step, in units of the signed 16-bit range (25600 at π/2).
constexpr double kBumpUnitsPerRadian = 16297.466;
// Centres the hemisphere at (128, 128) of the 256-texel bump texture, so its rim touches the
// texture's edges.
constexpr int kHemisphereRadius = 128;
// The 1024-texel mask's centre is 512, so the circle ends 4 texels short of each edge.
constexpr int kMaskRadiusSquared = 258064;  // 508²
// PulseAt repeats every 2 phase units, so at rate 1.0 one pulse lasts 32 s, and a scroll crosses
// the screen in the same time.
constexpr double kPhasePerSecond = 0.0625;  // at speed 1.0: one phase unit in 16 s

// The motion phase of every glass ball of the process, in double precision so that it
// keeps its resolution over a long run.
struct SharedMotion {
  double phase = 0;
  double lastTime = 0;
  // False until the first FrameMove with motion on, which sets lastTime so that the first step
  // adds nothing.
  bool started = false;
};
// A function-local static, created on first use and shared by all instances of the layer.
SharedMotion& Motion() {
  static SharedMotion motion;
  return motion;
}

// Returns 1 whenever either operand is zero, negative or NaN, so callers never divide by a zero
// size; Ratio(0, 1080) is 1.
float Ratio(float numerator, float denominator) {
  return denominator > 0 && numerator > 0 ? numerator / denominator : 1.0f;
}

// The first frame of the image behind a link, or an empty record.
TextureRecord FirstFrame(const DS_ImageFileLink& link) {
  // With no resource store, or an image without frames, the result is an empty record whose
  // texture is null and whose size is zero.
  if (DS_DocResManager* store = GetResourceStore()) {
    const ImageEntry& image = store->GetImage(link.value());
    if (!image.frames.empty())
      return image.frames.front();
  }
  return {};
}

// Fills a four-vertex triangle strip: left-bottom, left-top, right-bottom, right-top. The first
// coordinate set runs u 0→1 left to right and v 1→0 bottom to top, and the second set is zero. A
// null buffer or a failed lock leaves the buffer unwritten.
void WriteBallQuad(const std::shared_ptr<gfx::VertexBuffer>& buffer, float left, float bottom,
                   float right, float top) {
  void* data = nullptr;
  if (!buffer || !buffer->Lock(0, 0, &data))
    return;
  const BallVertex vertices[4] = {{left, bottom, 0, 0, 1, 0, 0},
                                  {left, top, 0, 0, 0, 0, 0},
                                  {right, bottom, 0, 1, 1, 0, 0},
                                  {right, top, 0, 1, 0, 0, 0}};
  // Copies 4 × 28 = 112 bytes, the size CreateQuads allocates.
  std::memcpy(data, vertices, sizeof vertices);
  buffer->Unlock();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Numbers

DS_GlassBallLight::Lens DS_GlassBallLight::ComputeLens(unsigned int ballSize, unsigned int lensValue,
                                                       float zoomX, float fitY) {
  // Ball size 100, lens 0 and zoom × fit 1 give eye −600, refractionScale (1.105 + 0.385) × 1.05 =
  // 1.5645 and pulseAmplitude 0.125. Ball size 50 gives eye −600 / 0.625 = −960: the eye moves
  // away and the ball shrinks.
  const float s = static_cast<float>(ballSize), l = static_cast<float>(lensValue);
  float zoomFit = zoomX * fitY;
  // The negated comparison also catches NaN; isfinite catches infinity.
  if (!(zoomFit > 0) || !std::isfinite(zoomFit))
    zoomFit = 1;
  Lens lens;
  // Dividing by zoom × fit brings the eye nearer as the layout zooms: zoom × fit 2 halves −600 to
  // −300.
  lens.eyeDistance = (kEyeDistance / (s * 0.75f / 100 + 0.25f)) / zoomFit;
  lens.refractionScale = ((s * zoomFit / 100 * 1.105f + 0.385f) * 1.05f) * (l * 0.5f / 100 + 1);
  lens.pulseAmplitude = l * 0.5f * 0.125f / 100 + 0.125f;
  lens.extra = l * 0.5f * 0.18f / 100;
  return lens;
}

// Height is sqrt(128² − r²) inside the circle and 0 outside. Each component is the atan of the
// drop to the next texel, so the texels are flat at the centre and steep near the rim. At (128,
// 128) the right neighbour is sqrt(16383) ≈ 127.9961, a drop of about 0.0039, which gives 63.
std::array<int16_t, 2> DS_GlassBallLight::BumpTexel(int x, int y) {
  auto height = [](int px, int py) {
    const int dx = px - kHemisphereRadius, dy = py - kHemisphereRadius;
    const int r2 = dx * dx + dy * dy;
    const int limit = kHemisphereRadius * kHemisphereRadius;
    return r2 <= limit ? std::sqrt(static_cast<double>(limit - r2)) : 0.0;
  };
  // Neighbours are clamped to 255, so the last column and row compare a texel with itself and give
  // 0.
  const int last = static_cast<int>(kBumpSize) - 1;
  const double h = height(x, y);
  const double right = height(std::min(x + 1, last), y);
  const double below = height(x, std::min(y + 1, last));
  // atan stays within ±π/2, so the product stays within ±25600 and fits int16 without wrapping;
  // trunc rounds toward zero.
  return {static_cast<int16_t>(std::trunc(std::atan(h - right) * kBumpUnitsPerRadian)),
          static_cast<int16_t>(std::trunc(std::atan(h - below) * kBumpUnitsPerRadian))};
}

uint32_t DS_GlassBallLight::GradientRow(uint32_t top, uint32_t bottom, uint32_t row) {
  const float f = static_cast<float>(row) / (kGradientSize - 1);
  auto channel = [&](int shift) {
    const float a = static_cast<float>((top >> shift) & 0xFF);
    const float b = static_cast<float>((bottom >> shift) & 0xFF);
    return static_cast<uint32_t>(a + (b - a) * f + 0.5f) & 0xFF;
  };
  // Stored colours are 0x00BBGGRR; texels are 0xAARRGGBB.
  return 0xFF000000u | channel(0) << 16 | channel(8) << 8 | channel(16);
}

uint8_t DS_GlassBallLight::MaskTexel(int x, int y) {
  const int dx = x - static_cast<int>(kMaskSize / 2), dy = y - static_cast<int>(kMaskSize / 2);
  return dx * dx + dy * dy > kMaskRadiusSquared ? 255 : 0;
}

float DS_GlassBallLight::PulseAt(double phase) {
  const double u = phase * 0.5;
  return static_cast<float>(std::fabs((u - std::floor(u)) * 2 - 1) * 2 - 1);
}

// Prepare installs this view; PlaceBall replaces view and projection with the ball's own before
// each ball pass.
base::Matrix DS_GlassBallLight::SceneView() {
  return base::MatrixLookAtLH({0, 0, kSceneEyeZ}, {0, 0, 0}, {0, 1, 0});
}

base::Matrix DS_GlassBallLight::SceneProjection() {
  return base::MatrixPerspectiveFovLH(kFieldOfView, 1.0f, kNear, kFar);
}

double DS_GlassBallLight::SharedPhase() {
  return Motion().phase;
}

void DS_GlassBallLight::ResetSharedPhaseForTests() {
  // Also clears started, so the next FrameMove restarts the clock from its own time.
  Motion() = {};
}

// ---------------------------------------------------------------------------------------
// Stored form

DS_GlassBallLight::DS_GlassBallLight() = default;

// Reads the fields in the order Write writes them, then the base section. The version is ignored,
// so every stored version is read alike, and effectOff is neither read nor written.
void DS_GlassBallLight::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParamWithoutNotify(stream, decoration1);
  ReadParamWithoutNotify(stream, decoration2);
  ReadParamWithoutNotify(stream, frontDecoration);
  ReadParamWithoutNotify(stream, backgroundPicture);
  ReadParam(stream, speed);
  ReadParam(stream, ballPosition);
  ReadParam(stream, ballSize);
  ReadParam(stream, lens);
  ReadParam(stream, decoration1On);
  ReadParam(stream, decoration2On);
  ReadParam(stream, frontDecorationOn);
  ReadParam(stream, backgroundMode);
  ReadParam(stream, motion);
  ReadParam(stream, gradientTop);
  ReadParam(stream, gradientBottom);
  ReadBaseSection(stream);
}

void DS_GlassBallLight::Write(DS_IOF_Virtual& stream) const {
  // The section object lives to the end of the method, so the fields and the base section written
  // below all go inside it.
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "decoration 1", decoration1);
  WriteNamedParam(stream, "decoration 2", decoration2);
  WriteNamedParam(stream, "front decoration", frontDecoration);
  WriteNamedParam(stream, "background picture", backgroundPicture);
  WriteNamedParam(stream, "motion speed", speed);
  WriteNamedParam(stream, "ball position", ballPosition);
  WriteNamedParam(stream, "ball size", ballSize);
  WriteNamedParam(stream, "lens", lens);
  WriteNamedParam(stream, "decoration 1 on", decoration1On);
  WriteNamedParam(stream, "decoration 2 on", decoration2On);
  WriteNamedParam(stream, "front decoration on", frontDecorationOn);
  WriteNamedParam(stream, "background mode", backgroundMode);
  WriteNamedParam(stream, "motion", motion);
  WriteNamedParam(stream, "gradient top", gradientTop);
  WriteNamedParam(stream, "gradient bottom", gradientBottom);
  WriteFields(stream);  // the base section, inside the object
}

// ---------------------------------------------------------------------------------------
// Preparation and device

void DS_GlassBallLight::Prepare() {
  // Order matters: CreateQuads uses the gradient texture made by CreateProceduralTextures, and
  // SetSize at the end needs background_ loaded, because its size lays out the ring.
  DS_2D_Light::Prepare();
  LoadDecorations();
  CreateProceduralTextures();
  CreateQuads();
  if (gfx::Device* device = Device()) {
    device->SetTransform(gfx::TS_WORLD, base::Matrix::Identity());
    device->SetTransform(gfx::TS_VIEW, SceneView());
    device->SetTransform(gfx::TS_PROJECTION, SceneProjection());
  }
  background_ = FirstFrame(backgroundPicture);
  // Mode 1 uses the background picture's texture, which is null if the picture has no frame; any
  // other mode uses the gradient.
  backgroundInUse_ = backgroundMode.value() == 1 ? background_.texture : gradientTexture_;
  SetSize(renderWidth(), renderHeight());
}

void DS_GlassBallLight::LoadDecorations() {
  // Indexes 0 and 1 are drawn on the ball quad and index 2 on the front quad in DrawBars.
  const DS_ImageFileLink* links[3] = {&decoration1, &decoration2, &frontDecoration};
  for (int i = 0; i < 3; ++i)
    decorations_[i] = FirstFrame(*links[i]).texture;
}

void DS_GlassBallLight::CreateProceduralTextures() {
  gfx::Device* device = Device();
  if (!device)
    return;
  gfx::LockedRect locked;
  // V16U16 holds two signed 16-bit values per texel, which matches BumpTexel's pair written to
  // row[2x] and row[2x + 1].
  bumpTexture_ = device->CreateTexture(kBumpSize, kBumpSize, 1, gfx::USAGE_NONE, gfx::FMT_V16U16,
                                       gfx::POOL_MANAGED);
  if (bumpTexture_ && bumpTexture_->LockRect(0, &locked)) {
    for (uint32_t y = 0; y < kBumpSize; ++y) {
      // Rows are addressed through the pitch in bytes, which may exceed the texel width.
      auto* row = reinterpret_cast<int16_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
      for (uint32_t x = 0; x < kBumpSize; ++x) {
        const auto texel = BumpTexel(static_cast<int>(x), static_cast<int>(y));
        row[2 * x] = texel[0];
        row[2 * x + 1] = texel[1];
      }
    }
    bumpTexture_->UnlockRect(0);
  }
  gradientTexture_ = device->CreateTexture(kGradientSize, kGradientSize, 1, gfx::USAGE_NONE,
                                           gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED);
  if (gradientTexture_ && gradientTexture_->LockRect(0, &locked)) {
    for (uint32_t y = 0; y < kGradientSize; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
      // Each row is one colour, so the gradient is vertical. The colours are read only here, so a
      // later change shows after textures are made again by Prepare.
      std::fill(row, row + kGradientSize, GradientRow(gradientTop.value(), gradientBottom.value(), y));
    }
    gradientTexture_->UnlockRect(0);
  }
  maskTexture_ =
      device->CreateTexture(kMaskSize, kMaskSize, 1, gfx::USAGE_NONE, gfx::FMT_A8, gfx::POOL_MANAGED);
  if (maskTexture_ && maskTexture_->LockRect(0, &locked)) {
    for (uint32_t y = 0; y < kMaskSize; ++y) {
      uint8_t* row = static_cast<uint8_t*>(locked.bits) + y * locked.pitch;
      for (uint32_t x = 0; x < kMaskSize; ++x)
        row[x] = MaskTexel(static_cast<int>(x), static_cast<int>(y));
    }
    maskTexture_->UnlockRect(0);
  }
}

// All quads start at the back buffer's corners; SetSize and PlaceScrollQuads move them later. The
// scroll quads have no texture until DrawScrollingScene assigns the scene, and the bars are opaque
// black.
void DS_GlassBallLight::CreateQuads() {
  gfx::Device* device = Device();
  if (!device)
    return;
  const QuadCorners screen = MakeBackBufferQuad();
  CreateTexturedQuad(ballBackground_, gradientTexture_, screen);
  for (TexturedQuad& quad : scrollQuads_)
    CreateTexturedQuad(quad, nullptr, screen);
  for (RhwColorQuad& bar : bars_)
    CreateRhwColorQuad(bar, 0xFF000000u, screen);
  ballBuffer_ = device->CreateVertexBuffer(4 * sizeof(BallVertex), gfx::USAGE_WRITEONLY,
                                           BallVertex::kFvf, gfx::POOL_MANAGED);
  // A square of side 512 about the origin of the ball scene, in the units PlaceBall translates by.
  WriteBallQuad(ballBuffer_, -kQuadHalfSide, -kQuadHalfSide, kQuadHalfSide, kQuadHalfSide);
  frontBuffer_ = device->CreateVertexBuffer(4 * sizeof(BallVertex), gfx::USAGE_WRITEONLY,
                                            BallVertex::kFvf, gfx::POOL_MANAGED);
  // A fixed rectangle in the same units, used only for the front decoration.
  WriteBallQuad(frontBuffer_, -230.4f, -372.19293f, 232.9f, -185.61412f);
}

// These states are lost with the device and are set again on each reset.
void DS_GlassBallLight::OnResetDevice() {
  DS_2D_Light::OnResetDevice();
  gfx::Device* device = Device();
  if (!device)
    return;
  // Wrap addressing on stage 1 lets StageOneMatrix keep only the fractional part of its horizontal
  // offset without a seam.
  device->SetSamplerState(1, gfx::SAMP_ADDRESSU, gfx::TADDRESS_WRAP);
  device->SetSamplerState(1, gfx::SAMP_ADDRESSV, gfx::TADDRESS_WRAP);
  device->SetSamplerState(1, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
  device->SetSamplerState(1, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
  device->SetSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
  device->SetSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
  device->SetSamplerState(0, gfx::SAMP_MIPFILTER, gfx::TEXF_LINEAR);
  // Bump texels scale into stage 1's coordinates by 0.2 across and 0.25 down, with no rotation. A
  // full-strength texel of 25600 moves u by about 0.156.
  device->SetTextureStageState(0, gfx::TSS_BUMPENVMAT00, gfx::FloatBits(0.2f));
  device->SetTextureStageState(0, gfx::TSS_BUMPENVMAT01, gfx::FloatBits(0));
  device->SetTextureStageState(0, gfx::TSS_BUMPENVMAT10, gfx::FloatBits(0));
  device->SetTextureStageState(0, gfx::TSS_BUMPENVMAT11, gfx::FloatBits(0.25f));
  device->SetTextureStageState(0, gfx::TSS_BUMPENVLSCALE, gfx::FloatBits(1));
  device->SetTextureStageState(0, gfx::TSS_BUMPENVLOFFSET, gfx::FloatBits(0));
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  // Stage 1 stays off here: the slide's picture and objects draw with it off, and an empty
  // stage would sample black. The ball's passes switch it on and off again.
  device->SetTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(1, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
  device->SetTextureStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
}

void DS_GlassBallLight::OnLostDevice() {
  DS_2D_Light::OnLostDevice();
  // Drops the scroll quads' references to the rendered scene; DrawScrollingScene assigns a fresh
  // one whenever it runs.
  for (TexturedQuad& quad : scrollQuads_)
    quad.texture.reset();
}

// ---------------------------------------------------------------------------------------
// Layout

void DS_GlassBallLight::PushRenderSize(uint32_t width, uint32_t height, int32_t layoutMode) {
  // Set first so that every SetSize below skips scaling to the back buffer.
  pushedSize_ = true;
  savedBallLayoutMode_ = ballLayoutMode_;
  // Only the background picture follows the caller's layout mode; the gradient always fills.
  ballLayoutMode_ = backgroundMode.value() == 1 ? layoutMode : ScreenLayout::kFill;
  // Relays out at the current size under the new mode, then saves that size for PopRenderSize.
  SetSize(renderWidth(), renderHeight());
  savedWidth_ = renderWidth();
  savedHeight_ = renderHeight();
  SetSize(width, height);
  DS_2D_Light::PushRenderSize(width, height, layoutMode);
}

// Mirrors PushRenderSize: the flag clears before SetSize so back-buffer scaling applies again.
void DS_GlassBallLight::PopRenderSize() {
  pushedSize_ = false;
  SetSize(savedWidth_, savedHeight_);
  ballLayoutMode_ = backgroundMode.value() == 1 ? savedBallLayoutMode_ : ScreenLayout::kFill;
  SetSize(renderWidth(), renderHeight());
  DS_2D_Light::PopRenderSize();
}

void DS_GlassBallLight::SetPicturePosition(int32_t layoutMode) {
  ballLayoutMode_ = backgroundMode.value() == 1 ? layoutMode : ScreenLayout::kFill;
  SetSize(renderWidth(), renderHeight());
}

void DS_GlassBallLight::UpdateLens() {
  lens_ = ComputeLens(ballSize.value(), lens.value(), zoomX_, fitY_);
}

void DS_GlassBallLight::SetSize(uint32_t width, uint32_t height) {
  DS_2D_Light::SetSize(width, height);
  // A zero dimension keeps the previous zoom, pan, fit and lens.
  if (width == 0 || height == 0)
    return;
  // The background's size lays out the ring; without a background picture the layer's
  // picture stands in, and without either the render size itself.
  float backgroundWidth = static_cast<float>(background_.width);
  float backgroundHeight = static_cast<float>(background_.height);
  if (backgroundWidth <= 0 || backgroundHeight <= 0) {
    backgroundWidth = static_cast<float>(PictureWidth());
    backgroundHeight = static_cast<float>(PictureHeight());
  }
  if (backgroundWidth <= 0 || backgroundHeight <= 0) {
    backgroundWidth = static_cast<float>(width);
    backgroundHeight = static_cast<float>(height);
  }
  ScreenLayout& layout = Layout();
  layout.Configure(width, height, static_cast<uint32_t>(backgroundWidth),
                   static_cast<uint32_t>(backgroundHeight), ballLayoutMode_, false);

  QuadCorners rect = MakeFitQuad(backgroundWidth, backgroundHeight, static_cast<float>(width),
                                 static_cast<float>(height));
  if (!pushedSize_)
    ScaleQuadToBackBuffer(rect, width, height);
  // The diagonal of camera × zoom translation × zoom scale gives the layout's zoom on each axis.
  const base::Matrix chain = layout.cameraMatrix() * layout.zoomTranslation() * layout.zoomScale();
  zoomX_ = chain(0, 0);
  zoomY_ = chain(1, 1);
  const float left = rect.corner[0].x, top = rect.corner[1].y;
  const float rectWidth = rect.corner[3].x - rect.corner[0].x;
  const float rectHeight = rect.corner[2].y - rect.corner[1].y;
  // Converts the layout's offset from background pixels into quad pixels. For example, offset 100,
  // zoom 2, quad 960 wide and background 1920 give a pan of 100.
  panX_ = layout.ZoomOffsetX() * zoomX_ * rectWidth / backgroundWidth;
  panY_ = layout.ZoomOffsetY() * zoomY_ * rectHeight / backgroundHeight;
  // The background quad grows from its top-left corner by the zoom and then shifts by the pan.
  SetTexturedQuadCorners(ballBackground_,
                         RectangleCorners(left + panX_, top + panY_, left + rectWidth * zoomX_ + panX_,
                                          top + rectHeight * zoomY_ + panY_));

  // The bars reach one pixel into the picture, as the screen layout's do.
  const float barWidth = left > 0 ? std::trunc(left) + 1 : 0;
  const float barHeight = top > 0 ? std::trunc(top) + 1 : 0;
  // Assumes bars of equal size on both sides of the picture.
  const float right = left * 2 + rectWidth, bottom = top * 2 + rectHeight;
  SetRhwColorQuadCorners(bars_[0], RectangleCorners(0, 0, barWidth, bottom));
  SetRhwColorQuadCorners(bars_[1], RectangleCorners(right - barWidth, 0, right, bottom));
  SetRhwColorQuadCorners(bars_[2], RectangleCorners(0, 0, right, barHeight));
  SetRhwColorQuadCorners(bars_[3], RectangleCorners(0, bottom - barHeight, right, bottom));
  // For example, a 1440-wide picture with left 240 gives bars of 241 and fitX = 1440 / 1922 ≈
  // 0.749.
  fitX_ = Ratio(rectWidth, rectWidth + 2 * barWidth);
  fitY_ = Ratio(rectHeight, rectHeight + 2 * barHeight);
  // From this size's zoom and fit, not the previous one's.
  UpdateLens();
}

// ---------------------------------------------------------------------------------------
// Every frame

void DS_GlassBallLight::FrameMove(double seconds) {
  DS_2D_Light::FrameMove(seconds);
  // Runs every frame, so a change in layout or size reaches the lens before drawing.
  SetSize(renderWidth(), renderHeight());
  // With motion off the phase does not advance, and the shared clock keeps its last time.
  if (motion.value() == 0) {
    pulse_ = 0;
    return;
  }
  SharedMotion& shared = Motion();
  if (!shared.started) {
    shared.started = true;
    shared.lastTime = seconds;
  }
  // Each ball adds only the time since the last update by any ball, so several balls together
  // advance the phase once per elapsed second. At rate 1, going from 10 s to 10.5 s adds 0.03125.
  shared.phase += (seconds - shared.lastTime) * speed.derived() * kPhasePerSecond;
  shared.lastTime = seconds;
  // Any motion value other than 0 to 3 leaves both pulse and scroll as they were.
  if (motion.value() == 1 || motion.value() == 2) {
    pulse_ = 0;
    // Scroll left negates u. Phase 0.25 gives a fraction of 0.125 for mode 2 and 0.875 for mode 1.
    const double u = shared.phase * (motion.value() == 1 ? -0.5 : 0.5);
    scrollFraction_ = static_cast<float>(u - std::floor(u));
    PlaceScrollQuads();
  } else if (motion.value() == 3) {
    pulse_ = PulseAt(shared.phase);
  }
}

// The first copy is shifted right by fraction × width and the second left by the rest. For width
// 1920 and fraction 0.25, the shifts are +480 and −1440, so the second copy ends where the first
// begins.
void DS_GlassBallLight::PlaceScrollQuads() {
  // In the current view's back-buffer pixels: two copies of the scene side by side.
  const float width = static_cast<float>(GetBackBufferDesc().width);
  QuadCorners first = MakeBackBufferQuad(), second = MakeBackBufferQuad();
  for (int i = 0; i < 4; ++i) {
    first.corner[i].x += scrollFraction_ * width;
    second.corner[i].x -= (1 - scrollFraction_) * width;
  }
  SetTexturedQuadCorners(scrollQuads_[0], first);
  SetTexturedQuadCorners(scrollQuads_[1], second);
}

void DS_GlassBallLight::DrawPicture(bool /*clearOnly*/) {
  // Always passes false to the base, whatever the caller asks.
  DS_2D_Light::DrawPicture(false);
}

// The picture's width over height in whole units (a 1920 × 1080 picture gives 1), as the
// ball's offset has always been scaled; a portrait picture gives 0 and its term drops out.
float DS_GlassBallLight::InverseWholeAspect() const {
  const uint32_t height = PictureHeight();
  // Integer division: 2560 × 1080 gives 2, so the result is 0.5.
  const uint32_t wholeAspect = height > 0 ? PictureWidth() / height : 0;
  return wholeAspect > 0 ? 1.0f / static_cast<float>(wholeAspect) : 0.0f;
}

base::Matrix DS_GlassBallLight::StageOneMatrix(bool refractionPass, float x, float y, float width,
                                               float height) const {
  // The refraction pass and the gradient mode map by the layer picture's aspect; the background
  // picture maps by its own.
  const float pictureAspect =
      Ratio(static_cast<float>(PictureWidth()), static_cast<float>(PictureHeight()));
  const float aspect = refractionPass || backgroundMode.value() == 0
                           ? pictureAspect
                           : Ratio(static_cast<float>(background_.width),
                                   static_cast<float>(background_.height));
  // Maps camera-space positions into texture space: the x and y scales are taken at depth d, the y
  // axis is flipped and 0.5 centres the result. The texture transform uses two counts with no
  // projective divide, so a fixed depth stands for the whole quad.
  const base::Matrix mq = base::MatrixPerspectiveFovLH(kFieldOfView, aspect, kNear, kFar);
  const float s = refractionPass ? lens_.refractionScale : fitY_;
  const float d = std::fabs(lens_.eyeDistance) * s;  // the view's translation is (0, 0, -eye)
  const float q = mq(2, 2) * d + mq(2, 3);  // the depth's w at distance d
  float ox = 0, oy = 0;
  if (refractionPass) {
    // lens.value() / 2 is integer division: lens 25 gives 12, so k = 1.38, and lens 0 gives 1.5.
    const float k = 1.5f - static_cast<float>(lens.value() / 2) * 0.01f;
    // The pulse shifts the refracted scene sideways by up to pulseAmplitude; the ball's x offset
    // moves it back, scaled by k and the whole aspect.
    ox = lens_.pulseAmplitude * pulse_ - (x / width) * k * InverseWholeAspect();
    oy = k * y / height;
  }
  base::Matrix m = base::Matrix::Identity();
  m(0, 0) = mq(0, 0) / q * 0.5f;
  m(1, 1) = mq(1, 1) / q * -0.5f;
  m(3, 0) = (ox - std::floor(ox)) + 0.5f;
  m(3, 1) = oy + 0.5f;
  if (!refractionPass) {
    // The background follows the layout's zoom and pan, as the ball background quad does.
    m(0, 0) /= zoomX_;
    m(1, 1) /= zoomY_;
    m(3, 0) = (m(3, 0) - panX_ / width / fitX_) / zoomX_;
    m(3, 1) = (m(3, 1) - panY_ / height / fitY_) / zoomY_;
  }
  return m;
}

void DS_GlassBallLight::PlaceBall(bool refractionPass) {
  gfx::Device* device = Device();
  uint32_t w = renderWidth(), h = renderHeight();
  // Inside a pushed size the render size is used; otherwise the back buffer's size. A zero
  // dimension becomes 1 below to avoid dividing by zero.
  if (!pushedSize_) {
    const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
    w = backBuffer.width;
    h = backBuffer.height;
  }
  const float width = w > 0 ? static_cast<float>(w) : 1.0f;
  const float height = h > 0 ? static_cast<float>(h) : 1.0f;
  const Point position = ballPosition.value();
  const float half = kFrameUnits * 0.5f;
  // Zooms the 500-unit frame from its corner, adds the pan and scales by eye / −600 so the ball
  // keeps its place as the eye moves. Position x 100 with zoom 2 gives 350 × 2 − 250 = 450. The y
  // axis also flips sign, since the frame's y runs down.
  float x = ((static_cast<float>(position.x) + half) * zoomX_ - half + panX_ * kFrameUnits / width / fitX_) *
            (lens_.eyeDistance / kEyeDistance);
  float y = ((static_cast<float>(position.y) + half) * zoomY_ - half + kFrameUnits * panY_ / height / fitY_) *
            (lens_.eyeDistance / -kEyeDistance);
  const float renderAspect =
      Ratio(static_cast<float>(renderWidth()), static_cast<float>(renderHeight()));
  if (backgroundMode.value() == 1) {
    y *= fitY_;
    x *= renderAspect * fitX_;
  }
  // Computed before the device check, so the stageOneMatrix accessor has it even without a device.
  stageOneMatrix_ = StageOneMatrix(refractionPass, x, y, width, height);
  if (!device)
    return;
  device->SetTransform(gfx::TS_WORLD, base::MatrixTranslation(x, y, 0));
  device->SetTransform(gfx::TS_VIEW,
                       base::MatrixLookAtLH({0, 0, lens_.eyeDistance}, {0, 0, 0}, {0, 1, 0}));
  device->SetTransform(gfx::TS_PROJECTION,
                       base::MatrixPerspectiveFovLH(kFieldOfView, renderAspect, kNear, kFar));
  device->SetTransform(gfx::TS_TEXTURE1, stageOneMatrix_);
  device->SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
  // Stage 1 takes its coordinates from the camera-space position, through the matrix above.
  device->SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, gfx::TSS_TCI_CAMERASPACEPOSITION | 1);
}

void DS_GlassBallLight::DrawBallQuad(gfx::Device& device,
                                     const std::shared_ptr<gfx::VertexBuffer>& buffer) {
  if (!buffer)
    return;
  // No program, so the fixed-function stages set by the caller do the work; 2 triangles come from
  // the 4-vertex strip.
  device.SetProgram(nullptr);
  device.SetFVF(BallVertex::kFvf);
  device.SetStreamSource(0, buffer, 0, sizeof(BallVertex));
  device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
}

void DS_GlassBallLight::DrawScrollingScene() {
  gfx::Device* device = Device();
  if (!device)
    return;
  // The scene drawn so far becomes the texture of two copies side by side in the fresh
  // target: the scene behind the ball scrolls.
  const std::shared_ptr<gfx::Texture> scene = renderTargets().Flip();
  // The fresh target is cleared black before the two copies cover it.
  device->Clear(gfx::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
  for (TexturedQuad& quad : scrollQuads_) {
    quad.texture = scene;
    device->SetTexture(0, scene);
    DrawQuadMesh(*device, quad);
  }
}

void DS_GlassBallLight::DrawBars() {
  gfx::Device* device = Device();
  // With the effect off or no device, only the layout's own bars are drawn.
  if (effectOff.value() != 0 || !device) {
    Layout().DrawBars();
    return;
  }
  // The show moves once a frame, in the first view; every view lays the ball out for its
  // own size before drawing it.
  SetSize(renderWidth(), renderHeight());
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
  device->SetRenderState(gfx::RS_LIGHTING, 0);
  // No culling, so the quads draw whatever their winding.
  device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  if (motion.value() == 1 || motion.value() == 2) {
    PlaceScrollQuads();
    DrawScrollingScene();
  }
  // The slide as rendered, or scrolled, this frame; stage 1 samples it in the refraction pass.
  const std::shared_ptr<gfx::Texture> scene = EndRenderTarget(false).current();

  // The background over the whole screen.
  device->SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
  device->SetTexture(0, backgroundInUse_);
  DrawQuadMesh(*device, ballBackground_);

  // The scene refracted: the bump texel moves stage 1's generated coordinates.
  PlaceBall(true);
  device->SetTexture(0, bumpTexture_);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_BUMPENVMAP);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
  device->SetTexture(1, scene);
  device->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(1, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
  device->SetTextureStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
  DrawBallQuad(*device, ballBuffer_);

  // Decorations, blended. Stage 1 is switched off: an empty stage would sample black.
  PlaceBall(false);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
  device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
  device->SetTexture(1, nullptr);
  device->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
  if (decoration1On.value() != 0 && decorations_[0]) {
    device->SetTexture(0, decorations_[0]);
    DrawBallQuad(*device, ballBuffer_);
  }
  if (decoration2On.value() != 0 && decorations_[1]) {
    device->SetTexture(0, decorations_[1]);
    DrawBallQuad(*device, ballBuffer_);
  }

  // The ring outside the ball's circle shows the background; the inside stays clear.
  device->SetTexture(0, maskTexture_);
  device->SetTexture(1, backgroundInUse_);
  device->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  DrawBallQuad(*device, ballBuffer_);

  device->SetTexture(1, nullptr);
  device->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
  if (frontDecorationOn.value() != 0 && decorations_[2]) {
    device->SetTexture(0, decorations_[2]);
    DrawBallQuad(*device, frontBuffer_);
  }
  device->SetTexture(0, nullptr);

  // Back to what the image layer's other draws expect.
  device->SetTextureStageState(1, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
  device->SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 1);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
  Layout().ApplyTransforms();
  // The bars are drawn only for a background picture laid out to fit.
  if (backgroundMode.value() == 1 && ballLayoutMode_ == ScreenLayout::kFit) {
    for (const RhwColorQuad& bar : bars_)
      DrawColorQuad(bar);
  }
}
