/*
 * Reads, writes and renders a picture layer. DS_2D_Light loads its picture's first frame from the
 * resource store into a four-vertex quad and places it through the view's ScreenLayout. Size,
 * placement, render targets and cached picture copies live in a per-view ViewState reached through
 * Kept(), so each view keeps its own. The picture, the quad, the camera motion and background_ are
 * shared by all views. FrameMove advances the camera outside rendering; RenderWithObjects then
 * draws the picture and the objects, routing the scene through a render-target pair for objects
 * that read it. The remaining methods set device states, draw, and reset some of those states;
 * device loss and reset release and rebuild the device-bound parts.
 */
#include "scene/image_layer.h"

#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <tuple>

#include "base/random.h"
#include "base/render_phase.h"
#include "document/ab_obj.h"
#include "document/program_resources.h"
#include "render/picture_size.h"
#include "render/render_device.h"
#include "render/render_view.h"
#include "render/screen_layout.h"

namespace {
// Registers DS_2D_Light in the layer registry under its class name, so registry reads can create
// it by that name.
const RegisterClass<DS_2D_Light, DS_2D_Light> kRegistration(GetLayerRegistry(), u"DS_2D_Light",
                                                            "picture");
}

// A function-local static is built on its first call, so registrations made by static initializers
// in any translation unit find it already constructed.
ClassRegistry<DS_2D_Light>& GetLayerRegistry() {
  static ClassRegistry<DS_2D_Light> registry;
  return registry;
}

std::unique_ptr<DS_2D_Light> ReadLayer(DS_IOF_Virtual& stream) {
  return ReadFromRegistry(GetLayerRegistry(), stream, "image layer");
}

// Field order must match Write: enabled, then zoom, then speed; the version is not used.
void DSM_Camera::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  ReadParamWithoutNotify(stream, enabled);
  ReadParam(stream, zoom);
  ReadParam(stream, speed);
}

void DSM_Camera::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "camera", enabled);
  WriteNamedParam(stream, "camera zoom", zoom);
  WriteNamedParam(stream, "camera speed", speed);
}

// Each section version adds fields: version 1 carries none, version 2 adds the picture id, and
// version 3 and later add a nested camera section; fields a version lacks keep their current
// values.
void DS_2D_Light::Read(DS_IOF_Virtual& stream, int32_t version) {
  if (version >= 2)
    ReadParamWithoutNotify(stream, picture);
  if (version >= 3) {
    // The stored camera is read whole; its values then reach the layer's camera with
    // notification, so that everything bound to the camera follows them.
    const ClassHeader header = ReadClassHeader(stream);
    // A temporary camera receives the stored values, so the read itself does not touch the layer's
    // bound camera parameters.
    DSM_Camera stored;
    stored.Read(stream, header.version);
    SetValue(camera.enabled, stored.enabled.value(), nullptr);
    SetValue(camera.zoom, stored.zoom.value(), nullptr);
    SetValue(camera.speed, stored.speed.value(), nullptr);
  }
}

// Reads a header and then calls this class's Read by qualified name, so only this class's fields
// are read from that section.
void DS_2D_Light::ReadBaseSection(DS_IOF_Virtual& stream) {
  const ClassHeader header = ReadClassHeader(stream);
  DS_2D_Light::Read(stream, header.version);
}

// Writes the picture, then the camera as its own nested section, in the order Read parses for
// version 3 and later sections.
void DS_2D_Light::WriteFields(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "picture", picture);
  camera.Write(stream);
}

void DS_2D_Light::Write(DS_IOF_Virtual& stream) const {
  WriteFields(stream);
}

// ---------------------------------------------------------------------------------------
// Construction, preparation and layout

namespace {

// The pixels of the render-target pair (laid out by `layout`) that show picture rectangle
// `inPicture`, widened by the reach of a bilinear read on either side; all of the pair when
// the rectangle is unknown.
std::optional<PixelRect> PairDamageBound(const ScreenLayout& layout, const base::Matrix& object,
                                         const std::optional<std::array<float, 4>>& inPicture) {
  // A bilinear sample can pull from a neighbouring pixel, so the bound grows by two pixels on each
  // side: placed {10,20,30,40} becomes {8,18,32,42}.
  constexpr int32_t kFilterReach = 2;  // pixels
  if (!inPicture)
    return std::nullopt;
  const auto& [left, top, right, bottom] = *inPicture;
  const PixelRect placed = layout.PictureRectToView(object, left, top, right, bottom);
  // An empty placement gives an empty rectangle, which is distinct from nullopt; nullopt means the
  // whole pair.
  if (placed.Empty())
    return PixelRect{};
  return PixelRect{placed.left - kFilterReach, placed.top - kFilterReach,
                   placed.right + kFilterReach, placed.bottom + kFilterReach};
}

// Runs every pass of `effect` around `draw`.
template <class Draw>
void DrawEffectPasses(gfx::Effect* effect, Draw draw) {
  // A null effect or a failed Begin draws nothing. Passes whose BeginPass fails are skipped, and
  // End is reached only after a successful Begin.
  if (!effect)
    return;
  uint32_t passes = 0;
  if (!effect->Begin(&passes, 0))
    return;
  for (uint32_t pass = 0; pass < passes; ++pass) {
    if (effect->BeginPass(pass)) {
      draw();
      effect->EndPass();
    }
  }
  effect->End();
}

// Binds only stream 0, with the mesh's own stride; index buffers and world matrices are left to
// the caller.
void SetStream(gfx::Device& device, const EffectMeshView& mesh) {
  device.SetFVF(mesh.fvf);
  device.SetStreamSource(0, mesh.vertexBuffer, 0, mesh.stride);
}

// The pulsing alpha of selection highlights, from the wall clock.
uint32_t PulsingAlpha(double frequency) {
  // The time is taken modulo 3600 seconds, which keeps the sine's argument below frequency times
  // 3600.
  const double t =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double s = std::sin(frequency * std::fmod(t, 3600.0));
  // s*s lies in [0,1], so the alpha swings between 48 and 255; with frequency 2.5 one full cycle
  // of s*s takes pi/2.5, about 1.26 seconds.
  return static_cast<uint32_t>(207 * s * s + 48);
}

// Five outline texture resource ids: DrawSelectionOutline uses the first four for a selected
// object's corners and the fifth for every corner of an unselected one.
constexpr uint32_t kOutlineResources[5] = {54, 55, 56, 57, 61};

}  // namespace

// Every change of picture goes through OnPictureChanged, which reloads the picture and re-places
// it.
DS_2D_Light::DS_2D_Light() {
  Bind2(picture, this, &DS_2D_Light::OnPictureChanged);
}

DS_2D_Light::~DS_2D_Light() {
  ForgetViewState(this);
}

gfx::Device* DS_2D_Light::Device() const {
  return RenderDevice();
}

RenderView& DS_2D_Light::View() const {
  return CurrentView();
}

// The state is keyed by this layer in the current view, so the size, placement and targets read
// through the accessors below differ from view to view.
DS_2D_Light::ViewState& DS_2D_Light::Kept() const {
  return View().State<ViewState>(this);
}

uint32_t DS_2D_Light::renderWidth() const {
  return Kept().renderWidth;
}

uint32_t DS_2D_Light::renderHeight() const {
  return Kept().renderHeight;
}

RenderTargetPair& DS_2D_Light::renderTargets() {
  return Kept().renderTargets;
}

const PicturePlacement& DS_2D_Light::Placement() const {
  return Kept().placement;
}

int32_t DS_2D_Light::SavedPosition() const {
  return Kept().savedPosition;
}

void DS_2D_Light::SetSavedPosition(int32_t mode) {
  Kept().savedPosition = mode;
}

// Without a device the quad's buffer stays null, and LoadPicture then only updates the picture and
// its size, skipping the vertices.
void DS_2D_Light::Prepare() {
  gfx::Device* device = Device();
  if (device) {
    pictureQuad_.vertexBuffer = device->CreateVertexBuffer(
        4 * sizeof(PosTexVertex), gfx::USAGE_WRITEONLY, PosTexVertex::kFvf, gfx::POOL_MANAGED);
  }
  // Four vertices in a triangle strip make two triangles covering the picture rectangle.
  pictureQuad_.vertexCount = 4;
  pictureQuad_.primitiveType = gfx::PT_TRIANGLESTRIP;
  pictureQuad_.primitiveCount = 2;
  LoadPicture();
  Layout().CreateBars();
  for (int i = 0; i < 5; ++i)
    LoadDdsResource(kOutlineResources[i], outlineTextures_[i], false);
}

// picture_ is cleared first, so a missing store, an image without frames or a frame without a
// texture all leave a zero-size picture, which DrawPicture treats as nothing to place.
void DS_2D_Light::LoadPicture() {
  picture_ = {};
  if (DS_DocResManager* store = GetResourceStore()) {
    const ImageEntry& image = store->GetImage(picture.value());
    if (!image.frames.empty())
      picture_ = image.frames.front();
  }
  if (!picture_.texture)
    picture_ = {};  // a picture that does not decode has no size
  // background_ starts as the picture itself; RenderWithObjects swaps in scene textures for the
  // objects that read the scene and puts the picture back after each object.
  background_ = picture_.texture;
  if (!pictureQuad_.vertexBuffer)
    return;
  void* data = nullptr;
  // If the lock fails, the quad keeps its previous vertices while picture_ already holds the new
  // size.
  if (!pictureQuad_.vertexBuffer->Lock(0, 0, &data))
    return;
  const float w = static_cast<float>(picture_.width), h = static_cast<float>(picture_.height);
  // The quad spans picture pixels with texture coordinates at its corners: an 800 by 600 picture
  // gives (0,600) at uv (0,1), (0,0) at (0,0), (800,600) at (1,1) and (800,0) at (1,0), in strip
  // order.
  const PosTexVertex vertices[4] = {
      {0, h, 0, 0, 1}, {0, 0, 0, 0, 0}, {w, h, 0, 1, 1}, {w, 0, 0, 1, 0}};
  std::memcpy(data, vertices, sizeof vertices);
  pictureQuad_.vertexBuffer->Unlock();
}

// The current render size is applied again because the layout and the placement both depend on the
// picture's dimensions.
void DS_2D_Light::OnPictureChanged() {
  LoadPicture();
  ViewState& view = Kept();
  SetSize(view.renderWidth, view.renderHeight);
}

namespace {

// The picture's fit rectangle for a render size, in back-buffer pixels.
PicturePlacement PlacementFor(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t width,
                              uint32_t height) {
  // Any zero dimension, whether of the picture, the render size or the back buffer, returns a
  // default placement instead of dividing by zero.
  PicturePlacement placement;
  const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
  if (pictureWidth == 0 || pictureHeight == 0 || width == 0 || height == 0 ||
      backBuffer.width == 0 || backBuffer.height == 0) {
    return placement;
  }
  QuadCorners fit = MakeFitQuad(static_cast<float>(pictureWidth), static_cast<float>(pictureHeight),
                                static_cast<float>(width), static_cast<float>(height));
  // Corner 0 gives the left edge, corner 1 the top, corner 3 the right and corner 2 the bottom.
  ScaleQuadToBackBuffer(fit, width, height);
  placement.left = fit.corner[0].x;
  placement.top = fit.corner[1].y;
  placement.width = fit.corner[3].x - fit.corner[0].x;
  placement.height = fit.corner[2].y - fit.corner[1].y;
  // The ratios map back-buffer pixels to render pixels: a 1920 by 1080 back buffer with a 960 by
  // 540 render size gives 2 on both axes.
  placement.backBufferToRenderX = static_cast<float>(backBuffer.width) / static_cast<float>(width);
  placement.backBufferToRenderY =
      static_cast<float>(backBuffer.height) / static_cast<float>(height);
  return placement;
}

}  // namespace

// The size is stored even if Configure fails. The placement is recomputed only when Configure
// returns true; otherwise the previous placement stays.
void DS_2D_Light::SetSize(uint32_t width, uint32_t height) {
  ViewState& view = Kept();
  view.renderWidth = width;
  view.renderHeight = height;
  // Objects convert their areas with the size of the picture being placed.
  PublishPictureSize(picture_.width, picture_.height);
  ScreenLayout& layout = Layout();
  if (layout.Configure(width, height, picture_.width, picture_.height, layout.mode(), false))
    view.placement = PlacementFor(picture_.width, picture_.height, width, height);
}

// The mode becomes savedPosition, which EndRenderTarget restores after a stretched pass; SetSize
// then reconfigures with the layout's current mode and recomputes the placement.
void DS_2D_Light::SetPicturePosition(int32_t mode) {
  ViewState& view = Kept();
  view.savedPosition = mode;
  Layout().Configure(view.renderWidth, view.renderHeight, picture_.width, picture_.height,
                     mode, false);
  SetSize(view.renderWidth, view.renderHeight);
}

// Saves the layout mode for PopRenderSize and pushes the current size before switching to the new
// one. Pushes and pops must pair, and only one saved mode is kept, so each push overwrites it.
void DS_2D_Light::PushRenderSize(uint32_t width, uint32_t height, int32_t mode) {
  ViewState& view = Kept();
  ScreenLayout& layout = Layout();
  view.savedPositionForResizing = layout.mode();
  // Except in the stretch mode, a quarter-opacity untextured quad covering the new size is created
  // and kept in the view state.
  if (mode != ScreenLayout::kStretchIntoTarget) {
    view.resizeQuad = std::make_unique<TexturedQuad>();
    CreateTexturedQuad(
        *view.resizeQuad, nullptr,
        RectangleCorners(0, 0, static_cast<float>(width), static_cast<float>(height)));
    SetTexturedQuadAlpha(*view.resizeQuad, 0.25f);
  }
  view.sizeStack.emplace_back(view.renderWidth, view.renderHeight);
  view.renderWidth = width;
  view.renderHeight = height;
  // This is the only Configure call here that passes true as its last argument; every other call
  // passes false.
  layout.Configure(width, height, picture_.width, picture_.height, mode, true);
}

// An empty stack makes the call a no-op. The picture size is published again before reconfiguring,
// as SetSize does.
void DS_2D_Light::PopRenderSize() {
  ViewState& view = Kept();
  if (view.sizeStack.empty())
    return;
  std::tie(view.renderWidth, view.renderHeight) = view.sizeStack.back();
  view.sizeStack.pop_back();
  PublishPictureSize(picture_.width, picture_.height);
  Layout().Configure(view.renderWidth, view.renderHeight, picture_.width, picture_.height,
                     view.savedPositionForResizing, false);
}

// ---------------------------------------------------------------------------------------
// Device events

void DS_2D_Light::OnResetDevice() {
  // Device states are applied again after a reset: no depth test or depth writes, no lighting,
  // source-alpha blend factors, linear filtering with mirrored addressing, stage 1 disabled and
  // stage 0 passing texture colour.
  gfx::Device* device = Device();
  if (!device)
    return;
  device->SetRenderState(gfx::RS_ZENABLE, 0);
  device->SetRenderState(gfx::RS_ZWRITEENABLE, 0);
  device->SetRenderState(gfx::RS_LIGHTING, 0);
  device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
  device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
  device->SetSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
  device->SetSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
  device->SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_MIRROR);
  device->SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_MIRROR);
  device->SetTextureStageState(1, gfx::TSS_TEXCOORDINDEX, 1);
  device->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
  device->SetTextureStageState(1, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  if (DS_DocResManager* store = GetResourceStore())
    store->OnResetDevice();
  const gfx::SurfaceDesc backBuffer = GetBackBufferDesc();
  // Only the current view's pair is recreated here, at back-buffer size, while OnLostDevice
  // releases the pairs in every view.
  Kept().renderTargets.Create(backBuffer.width, backBuffer.height);
  // Device loss let go of "Background"; the first object drawn after the reset reads the
  // picture again, as it does after a start.
  background_ = picture_.texture;
}

// Releases the device-bound parts: the render targets and cached picture copies in every view, the
// shared background and the store's device resources. OnResetDevice and later draws rebuild them.
void DS_2D_Light::OnLostDevice() {
  ForEachViewState<ViewState>(this, [](ViewState& view) { view.renderTargets.Release(); });
  ForgetPictureDrawn();
  background_.reset();
  if (DS_DocResManager* store = GetResourceStore())
    store->OnLostDevice();
}

// ---------------------------------------------------------------------------------------
// The camera

void DS_2D_Light::ActivateCamera() {
  // Mode 1 is the value FrameMove checks before moving the camera. Zeroing the segment bounds
  // makes the next FrameMove at phase 0 or later start a fresh segment from the centre pan.
  SetValue(camera.mode, 1, nullptr);
  camera.fromPanX = camera.toPanX = camera.fromPanY = camera.toPanY = 0;
  camera.segmentStart = camera.segmentEnd = 0;
  OnActivate();
}

// The segment type is chosen by ds_rand parity. A pause lasts 0.5 phase units; a pan moves to a
// random point in [-1,1] on both axes over 5 to 7 phase units. Each segment starts from the
// previous target, so the pan stays continuous.
void DS_2D_Light::StartCameraSegment(float phase) {
  camera.segmentStart = phase;
  camera.fromPanX = camera.toPanX;
  camera.fromPanY = camera.toPanY;
  if (ds_rand() % 2 == 0) {
    camera.segmentEnd = phase + 0.5f;  // a pause: the pan stays
    return;
  }
  const auto unit = [] { return static_cast<float>(ds_rand()) / static_cast<float>(kRandMax); };
  camera.toPanX = unit() * 2 - 1;
  camera.toPanY = unit() * 2 - 1;
  camera.segmentEnd = phase + unit() * 2 + 5;
}

// Must run outside rendering because it changes the camera state that every view draws with.
void DS_2D_Light::FrameMove(double seconds) {
  assert(!base::InRenderPhase() && "a view moved the camera");
  camera.speed.Advance(seconds);
  // The phase is read after the speed parameter has advanced by the elapsed seconds.
  const float phase = camera.speed.Phase();
  float zoom = 1, panX = 0, panY = 0;
  // A disabled or inactive camera gives zoom 1 and no pan.
  if (camera.enabled.value() != 0 && camera.mode.value() == 1) {
    if (phase >= camera.segmentEnd)
      StartCameraSegment(phase);
    zoom = camera.zoom.derived();
    const float progress =
        (phase - camera.segmentStart) / (camera.segmentEnd - camera.segmentStart);
    // Cosine easing starts and ends slowly: progress 0, 0.5 and 1 give 0, 0.5 and 1, and progress
    // 0.25 gives about 0.146.
    const float eased = (1 - std::cos(std::numbers::pi_v<float> * progress)) * 0.5f;
    panX = camera.fromPanX + eased * (camera.toPanX - camera.fromPanX);
    panY = camera.fromPanY + eased * (camera.toPanY - camera.fromPanY);
  }
  // The results are stored so that ApplyCamera can replay them into each view's layout.
  cameraZoom_ = zoom;
  cameraPanX_ = panX;
  cameraPanY_ = panY;
  ApplyCamera();
}

// Pushes the stored camera values into the current view's layout; RenderWithObjects calls it so
// that each view picks them up.
void DS_2D_Light::ApplyCamera() const {
  Layout().SetCameraZoom(cameraZoom_, cameraPanX_, cameraPanY_);
}

// ---------------------------------------------------------------------------------------
// Rendering a slide

void DS_2D_Light::DrawPicture(bool clearOnly) {
  gfx::Device* device = Device();
  if (!device)
    return;
  // The transforms and world matrix are set even for a clear-only call, so later draws in the
  // frame see the picture's world.
  ScreenLayout& layout = Layout();
  layout.ApplyTransforms();
  layout.SetWorld(pictureQuad_.worldMatrix);
  if (clearOnly) {
    // Clears only the colour target.
    device->Clear(gfx::CLEAR_TARGET, 0x00FFFFFF, 1.0f, 0);
    return;
  }
  if (picture_.width == 0 || picture_.height == 0)
    return;  // nothing to place
  // In views with bound draws, a cached copy of the drawn picture is blitted instead; when no copy
  // can be used, the picture is drawn normally.
  if (View().boundDraws() && CopyPictureDrawn(*device))
    return;
  device->SetTexture(0, picture_.texture);
  DrawQuadMesh(*device, pictureQuad_);
}

// Returns a key only when copying an earlier draw of the picture gives the same pixels. That
// requires an A8R8G8B8 target, a picture that fills the view, no program, no alpha or depth test,
// and all colour channels written.
std::optional<DS_2D_Light::PictureDrawKey> DS_2D_Light::PictureDrawKeyNow(
    gfx::Device& device) const {
  const std::shared_ptr<gfx::Surface> target = device.GetRenderTarget(0);
  const ScreenLayout& layout = Layout();
  if (!target || !picture_.texture || target->GetDesc().format != gfx::FMT_A8R8G8B8 ||
      !layout.PictureFillsView(pictureQuad_.worldMatrix, picture_.width, picture_.height))
    return std::nullopt;
  const auto renderState = [&](gfx::RenderState state) { return device.GetRenderState(state); };
  const auto stageState = [&](uint32_t stage, gfx::TextureStageState state) {
    return device.GetTextureStageState(stage, state);
  };
  const auto samplerState = [&](gfx::SamplerState state) {
    return device.GetSamplerState(0, state);
  };
  // With blending on, only an opaque X8R8G8B8 picture whose alpha comes straight from the texture
  // qualifies, and only with the usual blend factors.
  if (renderState(gfx::RS_ALPHABLENDENABLE) != 0) {
    // Blending an opaque picture over the usual factors writes the picture itself.
    const bool opaque = picture_.texture->GetFormat() == gfx::FMT_X8R8G8B8 &&
                        stageState(0, gfx::TSS_ALPHAOP) == gfx::TOP_SELECTARG1 &&
                        stageState(0, gfx::TSS_ALPHAARG1) == gfx::TA_TEXTURE;
    if (!opaque || renderState(gfx::RS_SRCBLEND) != gfx::BLEND_SRCALPHA ||
        renderState(gfx::RS_DESTBLEND) != gfx::BLEND_INVSRCALPHA)
      return std::nullopt;
  }
  constexpr uint32_t kColour =
      gfx::COLORWRITEENABLE_RED | gfx::COLORWRITEENABLE_GREEN | gfx::COLORWRITEENABLE_BLUE;
  if (device.GetProgram() || renderState(gfx::RS_ALPHATESTENABLE) != 0 ||
      renderState(gfx::RS_ZENABLE) != 0 ||
      (renderState(gfx::RS_COLORWRITEENABLE) & kColour) != kColour)
    return std::nullopt;
  // Any change to the picture, its content version, the target size, the transform or a listed
  // state makes the key differ and forces a new copy.
  PictureDrawKey key;
  key.picture = picture_.texture.get();
  key.pictureVersion = picture_.texture->ContentVersion();
  key.width = target->GetDesc().width;
  key.height = target->GetDesc().height;
  const base::Matrix transform = layout.WorldViewProjection(pictureQuad_.worldMatrix);
  std::memcpy(key.worldViewProjection, transform.m, sizeof key.worldViewProjection);
  key.states = {renderState(gfx::RS_ALPHABLENDENABLE),
                renderState(gfx::RS_COLORWRITEENABLE),
                renderState(gfx::RS_CULLMODE),
                stageState(0, gfx::TSS_COLOROP),
                stageState(0, gfx::TSS_COLORARG1),
                stageState(0, gfx::TSS_COLORARG2),
                stageState(0, gfx::TSS_ALPHAOP),
                stageState(0, gfx::TSS_ALPHAARG1),
                stageState(0, gfx::TSS_ALPHAARG2),
                stageState(0, gfx::TSS_TEXCOORDINDEX),
                stageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS),
                stageState(1, gfx::TSS_COLOROP),
                samplerState(gfx::SAMP_MINFILTER),
                samplerState(gfx::SAMP_MAGFILTER),
                samplerState(gfx::SAMP_MIPFILTER),
                samplerState(gfx::SAMP_ADDRESSU),
                samplerState(gfx::SAMP_ADDRESSV)};
  return key;
}

// Returns false when no copy can be used, so DrawPicture falls back to drawing the picture itself.
bool DS_2D_Light::CopyPictureDrawn(gfx::Device& device) {
  const std::optional<PictureDrawKey> key = PictureDrawKeyNow(device);
  if (!key)
    return false;
  ViewState& view = Kept();
  if (view.pictureDrawnKey != key) {
    // The old key is dropped first, so a failure below never leaves a key paired with stale
    // pixels.
    view.pictureDrawnKey.reset();
    const gfx::SurfaceDesc drawn =
        view.pictureDrawn ? view.pictureDrawn->GetLevelDesc(0) : gfx::SurfaceDesc{};
    // The copy texture is recreated only when its size differs from the target's.
    if (drawn.width != key->width || drawn.height != key->height)
      CreateArgbTexture(view.pictureDrawn, key->width, key->height, gfx::USAGE_RENDERTARGET);
    if (!view.pictureDrawn)
      return false;
    // The whole picture, whatever the frame's scissor: later frames copy other parts.
    const std::shared_ptr<gfx::Surface> target = device.GetRenderTarget(0);
    const bool scissored = device.GetRenderState(gfx::RS_SCISSORTESTENABLE) != 0;
    const gfx::Rect scissor = device.GetScissorRect();
    device.SetRenderTarget(0, view.pictureDrawn->GetSurfaceLevel(0));
    device.SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
    // The picture goes over opaque black, as over a target cleared for the frame; where
    // the draw does not write alpha, the copy then gives the opaque alpha the target has.
    device.Clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device.SetTexture(0, picture_.texture);
    DrawQuadMesh(device, pictureQuad_);
    // The frame's target, scissor test and scissor rectangle are restored, so the caller's state
    // is unchanged by the copy.
    device.SetRenderTarget(0, target);
    device.SetRenderState(gfx::RS_SCISSORTESTENABLE, scissored ? 1 : 0);
    device.SetScissorRect(scissor);
    view.pictureDrawnKey = key;
  }
  // Each frame copies only its drawable rectangle with point filtering, one to one because both
  // surfaces share the target's size. The blit's result becomes the return value.
  const gfx::Rect rect = DrawableRect(device);
  return device.StretchRect(view.pictureDrawn->GetSurfaceLevel(0), &rect, device.GetRenderTarget(0),
                            &rect, gfx::TEXF_POINT);
}

// Must be paired with EndRenderTarget, which restores the mode saved here.
void DS_2D_Light::BeginRenderTarget() {
  ViewState& view = Kept();
  ScreenLayout& layout = Layout();
  view.savedPosition = layout.mode();
  // The frame's damage bound is in the back buffer's layout; the pair holds the picture
  // stretched over it, so the bound goes through picture pixels into the pair's layout.
  const std::optional<PixelRect>& bound = View().damageBound();
  // The bound is mapped into picture space before Configure switches the layout, because the
  // mapping depends on the back-buffer layout.
  const std::optional<std::array<float, 4>> inPicture =
      bound ? layout.ViewRectToPicture(pictureQuad_.worldMatrix, *bound) : std::nullopt;
  layout.Configure(view.renderWidth, view.renderHeight, picture_.width, picture_.height,
                   ScreenLayout::kStretchIntoTarget, false);
  // When the frame has no bound, the pair gets none either, so the whole pair is drawn.
  view.renderTargets.SetDamageBound(
      bound ? PairDamageBound(layout, pictureQuad_.worldMatrix, inPicture) : std::nullopt);
  view.renderTargets.Begin();
}

// Restores the saved mode before ending the pair. With clear set, the restored target is cleared
// to opaque black along with depth.
RenderTargetPair& DS_2D_Light::EndRenderTarget(bool clear) {
  ViewState& view = Kept();
  Layout().Configure(view.renderWidth, view.renderHeight, picture_.width, picture_.height,
                     view.savedPosition, false);
  view.renderTargets.End();
  if (clear) {
    if (gfx::Device* device = Device()) {
      device->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
  }
  return view.renderTargets;
}

void DS_2D_Light::RenderWithObjects(const std::vector<SharedRef<DS_ABObj>>& objects) {
  // The camera moved with the show; this view's layout follows it.
  ApplyCamera();
  RenderTargetPair& renderTargets = Kept().renderTargets;
  // chained counts the stages still to end: one for the layer itself when it needs a target, plus
  // one for each object that reads the scene.
  int chained = NeedsRenderTarget() ? 1 : 0;
  for (const auto& object : objects) {
    if (object && object->NeedsSceneTexture())
      ++chained;
  }
  if (chained > 0)
    BeginRenderTarget();
  DrawPicture(false);
  // Objects are drawn from the back of the list to the front. With two scene readers and no layer
  // target, the first reader met gets Flip's texture and chained drops to 1; the second gets the
  // finished image from EndRenderTarget and chained drops to 0.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    DS_ABObj* object = it->get();
    if (!object)
      continue;
    if (object->NeedsSceneTexture()) {
      // The last reader of the scene draws into the restored target with the finished
      // image; the others read the picture so far and draw into the other target.
      background_ = chained <= 1 ? EndRenderTarget(false).current() : renderTargets.Flip();
      --chained;
    }
    object->Render(*this);
    // Objects that do not read the scene get the picture as their background.
    background_ = picture_.texture;
  }
}

void DS_2D_Light::DrawBars() {
  Layout().DrawBars();
}

// ---------------------------------------------------------------------------------------
// Drawing services

void DS_2D_Light::DrawIndexedWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) {
  // Unlike DrawIndexedMeshWithEffect, this does not set the world matrix, so the mesh draws with
  // whatever world the caller left.
  gfx::Device* device = Device();
  if (!device || !mesh.vertexBuffer)
    return;
  device->SetIndices(mesh.indexBuffer);
  SetStream(*device, mesh);
  DrawEffectPasses(effect, [&] {
    device->DrawIndexedPrimitive(mesh.primitiveType, 0, 0, mesh.vertexCount, 0,
                                 mesh.primitiveCount);
  });
}

// Draws without indices, using the mesh's world matrix; nothing happens without a device or vertex
// buffer.
void DS_2D_Light::DrawMeshWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) {
  gfx::Device* device = Device();
  if (!device || !mesh.vertexBuffer)
    return;
  Layout().SetWorld(mesh.world);
  SetStream(*device, mesh);
  DrawEffectPasses(effect,
                   [&] { device->DrawPrimitive(mesh.primitiveType, 0, mesh.primitiveCount); });
}

void DS_2D_Light::DrawIndexedMeshWithEffect(const EffectMeshView& mesh, gfx::Effect* effect) {
  gfx::Device* device = Device();
  if (!device || !mesh.vertexBuffer)
    return;
  Layout().SetWorld(mesh.world);
  device->SetIndices(mesh.indexBuffer);
  SetStream(*device, mesh);
  DrawEffectPasses(effect, [&] {
    device->DrawIndexedPrimitive(mesh.primitiveType, 0, 0, mesh.vertexCount, 0,
                                 mesh.primitiveCount);
  });
}

// The instances share one buffer and texture, and each draws with its own world matrix.
void DS_2D_Light::DrawFrameMesh(const FrameMeshView& mesh) {
  gfx::Device* device = Device();
  if (!device || !mesh.vertexBuffer || !mesh.instances)
    return;
  ScreenLayout& layout = Layout();
  layout.ApplyTransforms();
  if (mesh.translucent)
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetTexture(0, mesh.texture);
  device->SetIndices(mesh.indexBuffer);
  device->SetProgram(nullptr);
  device->SetFVF(gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX1);
  // The 32-byte stride matches the format: 12 bytes for position, 12 for the normal and 8 for one
  // texture coordinate pair.
  device->SetStreamSource(0, mesh.vertexBuffer, 0, 32);
  const auto drawInstances = [&](bool turnedAway) {
    for (const DS_Frame* node : *mesh.instances) {
      layout.SetWorld(node->worldMatrix);
      // An instance's winding flips which faces count as front: winding 1 culls counter-clockwise
      // faces on the first pass and clockwise ones on the second.
      const bool front = (node->winding == 1) != turnedAway;
      device->SetRenderState(gfx::RS_CULLMODE, front ? gfx::CULL_CCW : gfx::CULL_CW);
      device->DrawIndexedPrimitive(mesh.primitiveType, 0, 0, mesh.vertexCount, 0,
                                   mesh.primitiveCount);
    }
  };
  // Translucent meshes draw every instance a second time with the opposite culling, so the faces
  // the first pass skipped are blended over it; opaque meshes draw the first pass only.
  drawInstances(false);
  if (mesh.translucent)
    drawInstances(true);
  // Leaves culling and blending off for the next caller.
  device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
}

// Draws both sides of each instance back to back, one per cull mode, whereas DrawFrameMesh draws
// all instances once per side.
void DS_2D_Light::DrawFrameMeshBothSides(const FrameMeshView& mesh) {
  gfx::Device* device = Device();
  if (!device || !mesh.vertexBuffer || !mesh.instances)
    return;
  ScreenLayout& layout = Layout();
  layout.ApplyTransforms();
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
  device->SetTexture(0, mesh.texture);
  device->SetIndices(mesh.indexBuffer);
  device->SetProgram(nullptr);
  device->SetFVF(gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX1);
  device->SetStreamSource(0, mesh.vertexBuffer, 0, 32);
  for (const DS_Frame* node : *mesh.instances) {
    layout.SetWorld(node->worldMatrix);
    for (gfx::Cull cull : {gfx::CULL_CCW, gfx::CULL_CW}) {
      device->SetRenderState(gfx::RS_CULLMODE, cull);
      device->DrawIndexedPrimitive(mesh.primitiveType, 0, 0, mesh.vertexCount, 0,
                                   mesh.primitiveCount);
    }
  }
  device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
}

// Texture and diffuse colours are multiplied, and so are their alphas.
void DS_2D_Light::DrawSpriteArray(const SpriteArrayView& array) {
  gfx::Device* device = Device();
  if (!device || !array.vertexBuffer)
    return;
  ScreenLayout& layout = Layout();
  layout.ApplyTransforms();
  layout.SetWorld(array.world);
  device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
  // For the destination factor, additive arrays without an overlay add onto the target. With an
  // overlay, the base pass blends over and only the overlay pass adds, and only if the array is
  // additive.
  const bool blendOver = array.overlayFrame || !array.additive;
  device->SetRenderState(gfx::RS_DESTBLEND, blendOver ? gfx::BLEND_INVSRCALPHA : gfx::BLEND_ONE);
  device->SetTexture(0, array.frame);
  device->SetIndices(array.indexBuffer);
  device->SetProgram(nullptr);
  device->SetFVF(array.fvf);
  device->SetStreamSource(0, array.vertexBuffer, 0, array.stride);
  const auto draw = [&] {
    device->DrawIndexedPrimitive(array.primitiveType, 0, 0, array.vertexCount, 0,
                                 array.primitiveCount);
  };
  draw();
  if (array.overlayFrame) {
    // The overlay pass takes its colour from the overlay texture alone, while alpha stays
    // modulated by the diffuse colour.
    device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device->SetTexture(0, array.overlayFrame);
    if (array.additive)
      device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    draw();
  }
  // Restores blending off, the usual destination factor and modulated colour.
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
  device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
}

// Blends the quad's diffuse colour and alpha, then switches stage 0's arguments back to the
// texture; blending stays enabled afterwards.
void DS_2D_Light::DrawColorQuad(const RhwColorQuad& quad) {
  gfx::Device* device = Device();
  if (!device)
    return;
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
  DrawQuadMesh(*device, quad);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
}

// Alpha is the texture alpha times the diffuse alpha for this draw and goes back to the texture
// alpha afterwards. Blending and the disabled depth test are left as they are.
void DS_2D_Light::DrawIconOverlay(const TexturedQuad& quad) {
  gfx::Device* device = Device();
  if (!device)
    return;
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
  device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
  device->SetRenderState(gfx::RS_ZENABLE, 0);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
  device->SetTexture(0, quad.texture);
  DrawQuadMesh(*device, quad);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
}

// Drops the cached picture copy and its key in every view, so the next bound draw rebuilds it.
void DS_2D_Light::ForgetPictureDrawn() {
  ForEachViewState<ViewState>(this, [](ViewState& view) {
    view.pictureDrawn.reset();
    view.pictureDrawnKey.reset();
  });
}

// ---------------------------------------------------------------------------------------
// Selection highlights (authoring tool)

void DS_2D_Light::SetSelectionStates(uint32_t alpha) {
  // Colour comes from the texture, and alpha is the texture's alpha times the texture factor's.
  // The low 8 bits of alpha set the factor's alpha over white: 96 gives 0x60FFFFFF.
  gfx::Device* device = Device();
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  device->SetRenderState(gfx::RS_ZENABLE, 0);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_TFACTOR);
  device->SetRenderState(gfx::RS_TEXTUREFACTOR, 0x00FFFFFFu | ((alpha & 0xFF) << 24));
}

void DS_2D_Light::DrawSelectionOutline(const PosColorQuad& quad, bool selected, bool steady) {
  gfx::Device* device = Device();
  if (!device || !quad.vertexBuffer)
    return;
  Layout().SetWorld(quad.worldMatrix);
  // A selected outline is steady at 255 or pulses between 48 and 255. An unselected one pulses
  // twice as fast in a narrower range, 48/3+80=96 to 255/3+80=165.
  const uint32_t alpha = selected ? (steady ? 255 : PulsingAlpha(2.5)) : PulsingAlpha(5.0) / 3 + 80;
  SetSelectionStates(alpha);
  // Only unselected outlines draw the quad mesh itself; both kinds draw the corner sprites.
  if (!selected)
    DrawQuadMesh(*device, quad);
  // The corners are point sprites of size 60, not scaled by distance.
  device->SetRenderState(gfx::RS_POINTSPRITEENABLE, 1);
  device->SetRenderState(gfx::RS_POINTSCALEENABLE, 0);
  device->SetRenderState(gfx::RS_POINTSIZE, gfx::FloatBits(60.0f));
  device->SetFVF(PosColorVertex::kFvf);
  device->SetStreamSource(0, quad.vertexBuffer, 0, sizeof(PosColorVertex));
  // Maps texture i to vertex kVertexOfTexture[i]. Selected outlines use textures 0 to 3 in this
  // order; unselected ones use texture 4 at every vertex.
  static constexpr uint32_t kVertexOfTexture[4] = {1, 3, 2, 0};
  for (int i = 0; i < 4; ++i) {
    device->SetTexture(0, outlineTextures_[selected ? i : 4]);
    device->DrawPrimitive(gfx::PT_POINTLIST, kVertexOfTexture[i], 1);
  }
  // Point sprites and blending are turned off again; the other selection states stay set.
  device->SetRenderState(gfx::RS_POINTSPRITEENABLE, 0);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
}

// Moves the quad to the given corners and draws it at full alpha, or pulsing between 48 and 255
// when blink is set.
void DS_2D_Light::DrawSelectionQuad(TexturedQuad& quad, const QuadCorners& corners, bool blink) {
  gfx::Device* device = Device();
  if (!device)
    return;
  SetTexturedQuadCorners(quad, corners);
  SetSelectionStates(blink ? PulsingAlpha(2.5) : 255);
  device->SetTexture(0, quad.texture);
  DrawQuadMesh(*device, quad);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
}
