#include "effects/brushes/brush.h"

#include <array>
#include <random>
#include <string>

#include "base/log.h"
#include "document/resource_store.h"
#include "render/quad.h"
#include "render/render_device.h"
#include "render/screen_layout.h"
#include "document/ab_render.h"

namespace {

// The log says once per brush why it is skipped, not once per frame.
void LogSkipped(const DS_FX_Constructor& brush) {
  if (!IsVerbose())
    return;
  std::string reason = "a texture it needs could not be resolved";
  if (!brush.effect) {
    const DS_DocResManager* store = GetResourceStore();
    reason = "its effect did not load: " +
             (store ? store->EffectFailure(brush.effectLink.value()) : "no document is loaded");
  }
  LogLine("brush \"" + ToUtf8(brush.name) + "\" (effect " + ToUtf8(brush.effectLink.path()) + " " +
          std::to_string(brush.effectLink.key()) + ") is skipped: " + reason);
}

}  // namespace

Guid NewRandomGuid() {
  std::random_device entropy;
  std::array<uint8_t, 16> bytes{};
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t word = entropy();
    for (size_t j = 0; j < 4; ++j)
      bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  Guid guid;
  guid.data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  guid.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (size_t i = 0; i < 8; ++i)
    guid.data4[i] = bytes[8 + i];
  return guid;
}

void CopyBackgroundThrough(DS_ABRender& layer) {
  gfx::Device* device = RenderDevice();
  if (!device)
    return;
  DS_SimpleMesh<PosTexVertex>& mesh = layer.ScreenMesh();
  ScreenLayout::Get().SetWorld(mesh.worldMatrix);
  device->SetTexture(0, layer.BackgroundSlot());
  DrawQuadMesh(*device, mesh);
}

std::shared_ptr<gfx::Texture> FirstImageFrame(const FileLinkValue& link) {
  DS_DocResManager* store = GetResourceStore();
  if (!store)
    return nullptr;
  const ImageEntry& image = store->GetImage(link);
  return image.Empty() ? nullptr : image.frames.front().texture;
}

float ColorChannel(uint32_t color, int byte) {
  return static_cast<float>((color >> (8 * byte)) & 0xFF) / 255.0f;
}

float PictureAspect(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0)
    return 1.0f;
  return static_cast<float>(static_cast<double>(width) / height);
}

// DS_FX_Constructor

DS_FX_Constructor::DS_FX_Constructor() : maskId(NewRandomGuid()) {}

std::unique_ptr<DS_ABObj> DS_FX_Constructor::CreateObject() const {
  std::unique_ptr<DS_FX_Constructor> clone = Clone();
  DS_FX_Constructor& brush = *clone;
  auto object = std::make_unique<DS_BrushObj>(std::move(clone));
  if (DS_DocResManager* store = GetResourceStore()) {
    brush.Prepare(store->GetMaskTexture(brush.maskId));
  } else {
    std::shared_ptr<gfx::Texture> noMask;
    brush.Prepare(noMask);
  }
  if (!brush.CanDraw())
    LogSkipped(brush);
  return object;
}

void DS_FX_Constructor::Renew() {
  mask.reset();
  maskId = NewRandomGuid();
  maskName.clear();
  maskFlag = true;
}

void DS_FX_Constructor::Prepare(std::shared_ptr<gfx::Texture>& maskSlot) {
  DS_DocResManager* store = GetResourceStore();
  effect = store ? store->GetEffect(effectLink.value()) : nullptr;
  SetMask(maskSlot);
}

void DS_FX_Constructor::FrameMove(double seconds) {
  speed.Advance(seconds);
}

void DS_FX_Constructor::ApplyBrush(DS_ABRender& layer) {
  if (!effect)
    return;
  // A stored scale of 0 would divide by zero: it counts as 1, like a missing picture's
  // aspect, so that the effect never sees an infinity.
  const float aspect = PictureAspect(layer.PictureWidth(), layer.PictureHeight());
  const float s = scale.derived() != 0.0f ? scale.derived() : 1.0f;
  const float textureScale[2] = {aspect / s, 1.0f / s};
  effect->SetFloatArray("Scale", textureScale, 2);
  effect->SetTechnique(IsChained() ? "MainFX" : "Main");
  effect->SetTexture("Mask", mask);
  effect->SetTexture("Background", layer.BackgroundSlot());
  layer.DrawMeshWithEffect(ViewOf(layer.ScreenMesh()), effect.get());
}

void DS_FX_Constructor::ReadSection(DS_IOF_Virtual& stream) {
  const ClassHeader header = ReadClassHeader(stream);
  ReadParam(stream, speed);
  ReadParamWithoutNotify(stream, chained);
  maskId = ReadGuidString(stream, "brush mask GUID");
  stream.ReadString(maskName);
  stream.ReadBool(maskFlag);
  ReadParam(stream, effectLink);
  if (header.version > 1)
    ReadParam(stream, scale);
  DS_ABObj_Constructor::ReadSection(stream);
}

void DS_FX_Constructor::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "speed", speed);
  WriteNamedParam(stream, "chained", chained);
  WriteNamedString(stream, "mask id", maskId.ToString());
  WriteNamedString(stream, "mask name", maskName);
  WriteNamedBool(stream, "mask flag", maskFlag);
  WriteNamedParam(stream, "effect", effectLink);
  WriteNamedParam(stream, "scale", scale);
  DS_ABObj_Constructor::WriteSection(stream);
}

// DS_BrushObj

DS_BrushObj::DS_BrushObj(std::unique_ptr<DS_FX_Constructor> clone)
    : DS_ABObj(std::move(clone)), brush_(static_cast<DS_FX_Constructor*>(this->implementation())) {}

void DS_BrushObj::Render(DS_ABRender& layer) {
  if (brush_->CanDraw())
    brush_->Render(layer);
  else if (brush_->IsChained())
    CopyBackgroundThrough(layer);
}

void DS_BrushObj::DrawOutline(void* target, int /*mode*/) {
  brush_->DrawOutlineHook(target);
}

void DS_BrushObj::FrameMove(double seconds) {
  brush_->FrameMove(seconds);
}
