/*
 * Loads, saves and draws glowing particle systems, and builds the arc constructor on them. Records
 * nest outward in: arc fields, then the glow record (colour, strength), then the effect record
 * (effect link), then the base sprite record. DS_GlowingObj owns a prepared clone of the settings;
 * each frame FrameMove runs PreStep, updates the sprites and vertices, and records their extent.
 * Render draws the glow shapes into a small target, lays that over the background through the
 * effect and draws the sprites on top, and ChangedArea joins the old and new extents with the
 * picture. For arcs, PreStep builds two jagged paths and each sprite in turn becomes one segment
 * blended between them.
 */
#include "effects/particles/glow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/log.h"
#include "base/random.h"
#include "document/ab_render.h"
#include "document/factory.h"
#include "document/resource_store.h"
#include "effects/particles/sprite_math.h"
#include "render/quad.h"
#include "render/screen_layout.h"

using namespace particles_detail;

namespace {

// A namespace-scope object, so the arc class is paired with the registry before main runs.
const RegisterClass<DS_DischargeFXConstructor, DS_ABObj_Constructor> kDischargeFX(
    GetConstructorRegistry(), u"DS_DischargeFXConstructor", "arc");

// The library holding the default effect and arc textures.
constexpr char16_t kLibrary[] = u"common_res.dll";

// The first frame of an image link, or empty.
std::shared_ptr<gfx::Texture> FirstFrame(const FileLinkValue& link) {
  DS_DocResManager* store = GetResourceStore();
  // A link equal to a default-constructed FileLinkValue counts as empty and yields no texture.
  if (!store || link == FileLinkValue{})
    return nullptr;
  const ImageEntry& entry = store->GetImage(link);
  // Only the first frame is used, so animated images draw still.
  return entry.frames.empty() ? nullptr : entry.frames.front().texture;
}

// Draws `texture` over the layer's picture quad through the fixed-function stage, as the
// layer draws its picture: how a reader of the scene passes it on unchanged.
void CopyThrough(DS_ABRender& layer, const std::shared_ptr<gfx::Texture>& texture) {
  gfx::Device* device = layer.Device();
  // Without a device or a texture nothing is drawn, not even the background.
  if (!device || !texture)
    return;
  DS_SimpleMesh<PosTexVertex>& mesh = layer.ScreenMesh();
  // The world transform comes from the screen mesh, so the copy lands exactly over the picture
  // quad.
  layer.Layout().SetWorld(mesh.worldMatrix);
  device->SetTexture(0, texture);
  DrawQuadMesh(*device, mesh);
}

base::Vec3 Lerp(base::Vec3 a, base::Vec3 b, float f) {
  return a + f * (b - a);
}

}  // namespace

// DS_FXParticleSystemCtrl

void DS_FXParticleSystemCtrl::ReadSection(DS_IOF_Virtual& stream) {
  ReadClassHeader(stream);
  ReadParam(stream, effectLink);
  DS_BaseSpriteProp::ReadSection(stream);
}

void DS_FXParticleSystemCtrl::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, DS_FXParticleSystemCtrl::kClassName,
                        DS_FXParticleSystemCtrl::kVersion);
  WriteNamedParam(stream, "effect", effectLink);
  DS_BaseSpriteProp::WriteSection(stream);
}

void DS_FXParticleSystemCtrl::PrepareResources() {
  DS_DocResManager* store = GetResourceStore();
  // With no resource store the effect is cleared, and Render then takes the plain path.
  effect = store ? store->GetEffect(effectLink.value()) : nullptr;
}

// DS_GlowEffectCtrl

std::unique_ptr<DS_ABObj> DS_GlowEffectCtrl::CreateObject() const {
  // The clone is converted rather than this object, so the template keeps its settings; the cast
  // below needs Clone() to return a DS_GlowEffectCtrl or a subclass.
  std::unique_ptr<DS_ParticleSystemCtrl> clone = Clone();
  clone->ConvertLegacyTextures();
  return std::make_unique<DS_GlowingObj>(
      std::unique_ptr<DS_GlowEffectCtrl>(static_cast<DS_GlowEffectCtrl*>(clone.release())));
}

void DS_GlowEffectCtrl::ReadSection(DS_IOF_Virtual& stream) {
  ReadClassHeader(stream);
  // Glow fields come before the nested effect record, in the same order WriteSection writes them.
  ReadParam(stream, glowColor);
  ReadParam(stream, glowStrength);
  DS_FXParticleSystemCtrl::ReadSection(stream);
}

void DS_GlowEffectCtrl::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, DS_GlowEffectCtrl::kClassName, DS_GlowEffectCtrl::kVersion);
  WriteNamedParam(stream, "glow color", glowColor);
  WriteNamedParam(stream, "glow strength", glowStrength);
  DS_FXParticleSystemCtrl::WriteSection(stream);
}

void DS_GlowEffectCtrl::PrepareResources() {
  // The effect is prepared first, then the glow shapes come from the overlay texture and the
  // sprites from the main texture.
  DS_FXParticleSystemCtrl::PrepareResources();
  glowFrame = FirstFrame(overlayTexture.value());
  spriteFrame = FirstFrame(texture.value());
}

// DS_GlowingObj

DS_GlowingObj::DS_GlowingObj(std::unique_ptr<DS_GlowEffectCtrl> properties)
    : DS_ABObj(std::move(properties)),
      properties_(static_cast<DS_GlowEffectCtrl*>(implementation())),
      geometry_(*properties_) {
  // Prepared before the sprites are launched, so that they start from the settings that
  // preparing completes (an arc's end points).
  properties_->PrepareResources();
  // Logged only in verbose mode; the object still works and draws through DrawWithoutEffect.
  if (!properties_->effect && IsVerbose()) {
    LogLine("particles: \"" + ToUtf8(properties_->name) + "\" has no effect (" +
            ToUtf8(properties_->effectLink.path()) + " " +
            std::to_string(properties_->effectLink.key()) + "): drawn without its glow");
  }
  // Later changes to the count resize the sprite array.
  Bind(properties_->count, &geometry_, &ParticleGeomArray::ResizeSprites);
  glowTarget_.Create(kGlowTargetSize, kGlowTargetSize);
}

void DS_GlowingObj::FrameMove(double seconds) {
  properties_->PreStep();
  geometry_.UpdateSprites(seconds);
  geometry_.RebuildVertices();
  // The previous extent is kept so ChangedArea can cover where the sprites were as well as where
  // they are.
  drawnBefore_ = drawnNow_;
  // Not ready gives an empty extent; ready but unmeasured gives no extent, which makes ChangedArea
  // report everything.
  if (!geometry_.ReadyToDraw())
    drawnNow_ = SpriteExtent{};
  else if (geometry_.extentMeasured())
    drawnNow_ = geometry_.extent();
  else
    drawnNow_ = std::nullopt;
}

void DS_GlowingObj::DrawWithoutEffect(DS_ABRender& layer) {
  // The background goes first, because this path has no effect pass to lay it down.
  CopyThrough(layer, layer.BackgroundSlot());
  if (!properties_->spriteFrame)
    return;
  SpriteArrayView look;
  look.frame = properties_->spriteFrame;
  // Any nonzero value counts as additive here.
  look.additive = properties_->additive.value() != 0;
  geometry_.DrawSprites(layer, look);
}

void DS_GlowingObj::Render(DS_ABRender& layer) {
  gfx::Effect* effect = properties_->effect.get();
  gfx::Device* device = layer.Device();
  if (!effect || !device) {
    DrawWithoutEffect(layer);
    return;
  }
  // Example: 0xFF9900 gives components 0.0, 0.6 and 1.0 from its lowest byte upwards, with the
  // derived glow strength as the fourth value.
  const uint32_t c = properties_->glowColor.value();
  const float blendColor[4] = {
      static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
      static_cast<float>((c >> 16) & 0xFF) / 255.0f, properties_->glowStrength.derived()};

  // The glow shapes, at a fraction of the picture's resolution: the magnification softens
  // them. Without its target (it could not be created) the glow is left out; clearing
  // would otherwise wipe the target the scene is drawn in.
  if (glowTarget_.current()) {
    effect->SetTexture("Texture1", properties_->glowFrame);
    effect->SetTechnique("Blend_Max");
    glowTarget_.Begin();
    layer.PushRenderSize(kGlowTargetSize, kGlowTargetSize, ScreenLayout::kStretchIntoTarget);
    // Cleared to transparent black so only this frame's glow shapes remain in the target.
    device->Clear(gfx::CLEAR_TARGET, 0x00000000, 1.0f, 0);
    geometry_.DrawSpritesWithEffect(layer, effect);
    glowTarget_.End();
    layer.PopRenderSize();
  }

  // The whole picture again: the scene so far with the glow laid over it.
  effect->SetTechnique(properties_->additive.value() == 1 ? "Blend_Screen" : "Blend_Normal");
  effect->SetFloatArray("BlendColor", blendColor, 4);
  effect->SetTexture("Texture1", layer.BackgroundSlot());
  // When the target could not be created this passes no texture, so the glow layer is left empty.
  effect->SetTexture("Texture2", glowTarget_.current());
  layer.DrawMeshWithEffect(ViewOf(layer.ScreenMesh()), effect);

  // Last pass: the sprites themselves, sharp, over the composited picture.
  effect->SetTechnique("Common");
  effect->SetTexture("Texture1", properties_->spriteFrame);
  geometry_.DrawSpritesWithEffect(layer, effect);
}

Damage DS_GlowingObj::ChangedArea(DS_ABRender& layer) const {
  // The sprites share the picture quad's world transform (identity, in picture pixels).
  const SpriteExtent picture{0.0f, 0.0f, static_cast<float>(layer.PictureWidth()),
                             static_cast<float>(layer.PictureHeight()), false};
  // Measured here so the next FrameMove can report a measured extent.
  geometry_.MeasureExtent();
  // Either extent unknown means the changed area cannot be bounded, so everything is redrawn.
  if (!drawnBefore_ || !drawnNow_)
    return Damage::Everything();
  // The picture rectangle is always in the union, so the reported area never shrinks below the
  // picture; sprites beyond it widen it.
  const SpriteExtent changed = picture.United(*drawnBefore_).United(*drawnNow_);
  return Damage::Within(layer.Layout().PictureRectToView(
      geometry_.worldMatrix, changed.left, changed.top, changed.right, changed.bottom));
}

// DS_DischargeFXConstructor

DS_DischargeFXConstructor::DS_DischargeFXConstructor() {
  SetValue(spriteSize, 14u, nullptr);
  SetValue(additive, 1, nullptr);
  SetValue(color, 0xFFFFCCu, nullptr);
  SetValue(glowColor, 0xFF9900u, nullptr);
  // The effect link points into the shared library by key.
  SetValue(effectLink, FileLinkValue{kLibrary, kGlowEffect}, nullptr);
}

void DS_DischargeFXConstructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  // Six arc fields in this order, then the glow record, matching Write.
  ReadParam(stream, arcStart);
  ReadParam(stream, arcEnd);
  ReadParam(stream, jitter);
  ReadParam(stream, arcStyle);
  ReadParam(stream, flickerInterval);
  ReadParam(stream, morphSpeed);
  DS_GlowEffectCtrl::ReadSection(stream);
}

void DS_DischargeFXConstructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "arc start", arcStart);
  WriteNamedParam(stream, "arc end", arcEnd);
  WriteNamedParam(stream, "jitter", jitter);
  WriteNamedParam(stream, "arc style", arcStyle);
  WriteNamedParam(stream, "flicker interval", flickerInterval);
  WriteNamedParam(stream, "morph speed", morphSpeed);
  DS_GlowEffectCtrl::WriteSection(stream);
}

void DS_DischargeFXConstructor::PrepareResources() {
  DS_FXParticleSystemCtrl::PrepareResources();
  // A nonzero style picks the thin arc texture, zero the plasma one.
  const int64_t arcTexture = arcStyle.value() != 0 ? kThinArcTexture : kPlasmaArcTexture;
  // The texture setting is replaced on every prepare, so the style decides it regardless of what
  // was stored.
  SetValue(texture, FileLinkValue{kLibrary, arcTexture}, nullptr);
  glowFrame = FirstFrame(overlayTexture.value());
  spriteFrame = FirstFrame(texture.value());
  // Only while `flag` is 0: with an area right of 800 and bottom of 600 the arc runs from (100,
  // 100) to (700, 500); setting `flag` to 1 keeps later prepares from moving user end points.
  if (flag == 0) {
    const AreaPixels area = GetArea();
    SetValue(arcStart, base::Vec3{100.0f, 100.0f, 0.0f}, nullptr);
    SetValue(arcEnd, base::Vec3{area.right - 100.0f, area.bottom - 100.0f, 0.0f}, nullptr);
    flag = 1;
  }
}

uint32_t DS_DischargeFXConstructor::SegmentCount() const {
  // The segment count is the sprite count capped at the geometry's limit.
  return std::min(count.value(), ParticleGeomArray::kMaxSprites);
}

void DS_DischargeFXConstructor::GeneratePath(std::vector<PathEntry>& path) const {
  const uint32_t n = SegmentCount();
  path.resize(n);
  const float j = jitter.derived();
  const base::Vec3 end = arcEnd.value();
  base::Vec3 q = arcStart.value();
  for (uint32_t i = 0; i < n; ++i) {
    const base::Vec3 d = end - q;
    // Length is the remaining distance shared among the remaining segments: from (100, 100) to
    // (700, 100) with 3 segments the first is 200 long, and later ones are recomputed from where
    // the path actually got to.
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / static_cast<float>(n - i);
    base::Vec3 v = d;
    // Every segment but the last is bent by the jitter; the last aims exactly at the end and,
    // being the only one left, reaches it.
    if (i + 1 < n) {
      const float a = RandomInRange(-j, j);
      const float b = RandomInRange(-j, j);
      v = {d.x + a * d.y, d.y + b * d.x, 2.0f * d.z};
    }
    PathEntry& entry = path[i];
    const base::Vec3 direction = base::Vec3Normalize(v);
    const base::Vec3 normal = base::Vec3Normalize({direction.y, -direction.x, 0.0f});
    const bool onPicture = std::isfinite(length) && length > 0.0f && std::isfinite(normal.x) &&
                           (normal.x != 0.0f || normal.y != 0.0f);
    // A zero or non-finite length, or a direction with no x or y part, leaves a zero-length
    // segment at the current point with plain axes, and the point does not move.
    if (!onPicture) {
      entry = {q, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f};
      continue;
    }
    entry.direction = direction;
    entry.normal = normal;
    entry.midpoint = q + (length * 0.5f) * direction;
    entry.length = length;
    q = q + length * direction;
  }
}

void DS_DischargeFXConstructor::InitSprite(Sprite&) {
  // Called once per sprite; the flag makes the next PreStep rebuild both paths only once.
  pathsStale_ = true;
}

void DS_DischargeFXConstructor::PreStep() {
  cursor_ = arcStart.value();
  // Restarted every frame so the UpdateSprite calls of this frame take segments 0, 1, 2 and so on
  // in call order.
  segmentIndex_ = 0;
  // Both paths are rebuilt when stale or when the count changed, so every segment index has an
  // entry in both.
  if (pathsStale_ || currentPath_.size() != SegmentCount()) {
    GeneratePath(previousPath_);
    GeneratePath(currentPath_);
    pathsStale_ = false;
  }
  // A new shape every kReformSeconds of scaled time; in between, sprites blend from the old shape
  // toward the new.
  if (scaledTime - lastReform_ > kReformSeconds) {
    lastReform_ = scaledTime;
    reformed_ = true;
    // The shape just shown becomes the old one; swapping keeps both buffers.
    previousPath_.swap(currentPath_);
    GeneratePath(currentPath_);
  } else {
    reformed_ = false;
  }
}

void DS_DischargeFXConstructor::UpdateSprite(Sprite& sprite) {
  const uint32_t i = segmentIndex_++;
  // Also covers an empty path, so the size - 1 below cannot wrap.
  if (i >= currentPath_.size() || i >= previousPath_.size())
    return;  // beyond the count: not drawn
  const PathEntry& from = previousPath_[i];
  const PathEntry& to = currentPath_[i];
  // Blend factor from time since the last reform: with a derived morph speed of 4, 0.1 scaled
  // seconds gives 0.4.
  const auto f = static_cast<float>((scaledTime - lastReform_) * morphSpeed.derived());
  sprite.position = Lerp(from.midpoint, to.midpoint, f);
  sprite.xAxis = Lerp(from.direction, to.direction, f);
  sprite.yAxis = Lerp(from.normal, to.normal, f);
  // Half the blended segment length, so adjacent segments meet end to end.
  sprite.halfWidth = (from.length + f * (to.length - from.length)) * 0.5f;
  sprite.halfHeight = static_cast<float>(spriteSize.value()) * 0.5f;
  sprite.acceleration = {0.0f, 0.0f, 0.0f};
  // Motion is cleared; the sprite's place comes only from the path.
  sprite.velocity = {0.0f, 0.0f, 0.0f};

  // The arc texture holds two variants, one in each half, each drawable upside down.
  if (lastTime - sprite.lastChange > flickerInterval.derived()) {
    // Flicker is timed in real seconds, unlike the reform in scaled seconds.
    sprite.lastChange = lastTime;
    // One draw picks a half of the texture, a second draw swaps the range to show it upside down.
    sprite.vRange = (ds_rand() & 1) ? base::Vec2{0.0f, 0.5f} : base::Vec2{0.5f, 1.0f};
    if (ds_rand() & 1)
      sprite.vRange = {sprite.vRange.y, sprite.vRange.x};
  }
  const uint32_t last = static_cast<uint32_t>(currentPath_.size()) - 1;
  // Only the first and last segments reach the texture's ends; inner segments use the span between
  // kCapEnd and kCapStart.
  sprite.uRange = {i == 0 ? 0.0f : kCapEnd, i == last ? 1.0f : kCapStart};
  UpdateSpriteColour(*this, sprite);
}

std::unique_ptr<DS_ParticleSystemCtrl> DS_DischargeFXConstructor::Clone() const {
  return std::make_unique<DS_DischargeFXConstructor>(*this);
}
