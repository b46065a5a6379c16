/*
 * Registers DS_FlameLight in the layer registry under "heat-haze" and reads and writes its
 * parameters along with the embedded fire brush. Prepare resolves the distortion effect and bump
 * image. It must run before FrameMove or drawing, because UpdateHaze and DrawHaze both fall back
 * when effect_ is null. Each frame, FrameMove advances the haze phase and pushes strength, offset
 * and scale into the effect. DrawBars then ends the render-target pass and draws the captured
 * slide through that effect.
 */
#include "effects/layers/heat_haze_layer.h"

#include "document/factory.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/layers/prefixed_names.h"
#include "render/screen_layout.h"

namespace {
const RegisterClass<DS_FlameLight, DS_2D_Light> kRegistration(GetLayerRegistry(),
                                                              u"DS_FlameLight", "heat-haze");
}

DS_FlameLight::DS_FlameLight()
    : bumpImage(kBuiltInLibraryName, kBumpImageId), effectLink(kBuiltInLibraryName, kEffectId) {
  StoreWithoutNotify(fire.patternLink, {kBuiltInLibraryName, kFirePatternId});
  StoreWithoutNotify(fire.noiseLink, {kBuiltInLibraryName, kFireNoiseId});
  fire.maskId = Guid{};  // the fire is never drawn: no mask, and no random key
}

// Fields are read in stored order. In version 1 the fire's speed sits between height offset and
// bump image, and two file links after bump scale are read and dropped. Version 2 stores the whole
// fire brush with its own class header, whose version goes to fire.Read.
void DS_FlameLight::Read(DS_IOF_Virtual& stream, int32_t version) {
  ReadParamWithoutNotify(stream, firstOption);
  ReadParamWithoutNotify(stream, enabled);
  ReadParamWithoutNotify(stream, heightOffset);
  if (version <= 1)
    ReadParam(stream, fire.speed);
  ReadParam(stream, bumpImage);
  ReadParam(stream, effectLink);
  ReadParam(stream, hazeSpeed);
  ReadParam(stream, strength);
  ReadParam(stream, bumpScale);
  if (version <= 1) {
    DS_FileLink3 discarded;
    ReadParamWithoutNotify(stream, discarded);
    ReadParamWithoutNotify(stream, discarded);
  } else {
    const ClassHeader header = ReadClassHeader(stream);
    fire.Read(stream, header.version);
  }
  ReadBaseSection(stream);
}

void DS_FlameLight::Write(DS_IOF_Virtual& stream) const {
  // Always writes the version-2 layout, so a version-1 document is converted when it is saved
  // again.
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "option", firstOption);
  WriteNamedParam(stream, "enabled", enabled);
  WriteNamedParam(stream, "height offset", heightOffset);
  WriteNamedParam(stream, "bump image", bumpImage);
  WriteNamedParam(stream, "effect", effectLink);
  WriteNamedParam(stream, "haze speed", hazeSpeed);
  WriteNamedParam(stream, "strength", strength);
  WriteNamedParam(stream, "bump scale", bumpScale);
  {
    // The prefixing writer is scoped so that it is gone before the layer's own fields are written.
    PrefixedNames named(stream, "fire ");
    fire.Write(named);
  }
  WriteFields(stream);
}

void DS_FlameLight::Prepare() {
  DS_2D_Light::Prepare();
  DS_DocResManager* store = GetResourceStore();
  bumpTexture_ = FirstImageFrame(bumpImage.value());
  // Without a store effect_ stays null; the layer then sets enabled to 0, so NeedsRenderTarget is
  // false and no render-target pass begins.
  effect_ = store ? store->GetEffect(effectLink.value()) : nullptr;
  if (!effect_)
    SetValue(enabled, 0, nullptr);
  OnPictureChanged();
  std::shared_ptr<gfx::Texture> noMask;
  fire.Prepare(noMask);
}

void DS_FlameLight::OnResetDevice() {
  DS_2D_Light::OnResetDevice();
  gfx::Device* device = Device();
  if (!device)
    return;
  device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_CLAMP);
  device->SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_CLAMP);
}

void DS_FlameLight::FrameMove(double seconds) {
  fire.FrameMove(seconds);
  DS_2D_Light::FrameMove(seconds);
  UpdateHaze(seconds);
}

void DS_FlameLight::OnPictureChanged() {
  DS_2D_Light::OnPictureChanged();
  aspect_ = AspectOf(PictureWidth(), PictureHeight());
}

float DS_FlameLight::AspectOf(uint32_t width, uint32_t height) {
  // A 1920 × 1080 picture gives 0.5625.
  return width == 0 ? 1.0f : static_cast<float>(height) / static_cast<float>(width);
}

DS_FlameLight::Constants DS_FlameLight::ComputeConstants() const {
  const float p = hazeSpeed.Phase();
  const float s = bumpScale.derived();
  // With the defaults, strength 25 derives 0.05, which becomes 0.0025 here. Bump scale 88 derives
  // 0.208, so on a 0.5625 aspect the scale pair is (0.208, 0.117). The offset moves the two
  // coordinates by the same phase in opposite directions.
  return {strength.derived() * 0.05f, {p, -p}, {s, aspect_ * s}};
}

void DS_FlameLight::UpdateHaze(double seconds) {
  if (!effect_)
    return;
  hazeSpeed.Advance(seconds);
  const Constants k = ComputeConstants();
  effect_->SetFloat("stenght", k.strength);
  effect_->SetFloatArray("Offset", k.offset, 2);
  effect_->SetFloatArray("bump_scale", k.bumpScale, 2);
}

void DS_FlameLight::DrawHaze(const std::shared_ptr<gfx::Texture>& scene) {
  // The background slot is filled first so the fallback copy below also shows the captured slide.
  BackgroundSlot() = scene;
  if (!effect_ || !bumpTexture_ || !effect_->SetTechnique("BumpmapDistortLow2")) {
    CopyBackgroundThrough(*this);
    return;
  }
  effect_->SetTexture("SceneTex", scene);
  effect_->SetTexture("Bumpmap", bumpTexture_);
  DrawMeshWithEffect(ViewOf(ScreenMesh()), effect_.get());
}

void DS_FlameLight::DrawBars() {
  // Only a layer that began the render-target pass ends it (enabled exactly 1).
  if (NeedsRenderTarget())
    DrawHaze(EndRenderTarget(false).current());
  // Culling is turned off for the bars, and alpha blending is turned back on after them.
  gfx::Device* device = Device();
  if (device)
    device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  Layout().DrawBars();
  if (device)
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
}
