/*
 * Carries the sprite helpers that the particle families call, plus the geometry and the live
 * object of a particle system. ResizeSprites re-creates the buffers and launches new sprites
 * through the constructor's InitSprite. Each frame, UpdateSprites moves the sprites and
 * RebuildVertices writes four vertices per sprite into vertex buffers of at most kSpritesPerBuffer
 * sprites, which share one 16-bit index buffer. DS_SpriteArrayObj::FrameMove runs those steps and
 * records what the sprites cover, and ChangedArea unions that frame's and the previous frame's
 * extents into damage. Extents are measured only after the first ChangedArea call asks for it, so
 * until then the damage is everything.
 */
#include "effects/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/random.h"
#include "document/ab_render.h"
#include "document/resource_store.h"
#include "render/quad.h"
#include "render/render_device.h"
#include "render/screen_layout.h"

namespace {

// A quad's four corners: vertex counts, index bases and buffer sizes are all derived from this.
constexpr uint32_t kVerticesPerSprite = 4;
constexpr uint32_t kOutlineColour = 0x88000000u;

base::Vec3 operator+(base::Vec3 a, base::Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
base::Vec3 operator-(base::Vec3 a, base::Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
base::Vec3 operator*(float s, base::Vec3 v) {
  return {s * v.x, s * v.y, s * v.z};
}

// Swaps the pair to mirror a texture range, e.g. {0.25, 0.5} reversed gives {0.5, 0.25}.
base::Vec2 Ordered(base::Vec2 range, bool reversed) {
  return reversed ? base::Vec2{range.y, range.x} : range;
}

DX_V::PCT Vertex(base::Vec3 p, uint32_t colour, float u, float v) {
  return {p.x, p.y, p.z, colour, u, v};
}

}  // namespace

// Sprite operations

float RandomInRange(float lo, float hi) {
  // ds_rand() / kRandMax lies in 0..1, so the result spans lo..hi inclusive. For example, lo 0.5
  // and hi 1.5 with a draw of half of kRandMax gives 1.0.
  return lo + (hi - lo) * (static_cast<float>(ds_rand()) / static_cast<float>(kRandMax));
}

// s is half the scaled size. For size 40, scale 1 and aspect 0.5, the half extents are width 20
// and height 10; for aspect 2 they are height 20 and width 10, so height / width always equals the
// aspect.
void SetSpriteSize(const DS_BaseSpriteProp&, Sprite& sprite, float sizePixels) {
  const float s = sizePixels * sprite.scale * 0.5f;
  if (sprite.aspect < 1.0f) {
    sprite.halfWidth = s;
    sprite.halfHeight = s * sprite.aspect;
  } else {
    sprite.halfHeight = s;
    sprite.halfWidth = s / sprite.aspect;
  }
}

// The first finite point sets all four edges at once, so an empty extent never takes part in a min
// or max against its zero fields.
void SpriteExtent::Add(const base::Vec3& point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y))
    return;  // a vertex that is not a number shows nowhere
  if (empty) {
    left = right = point.x;
    top = bottom = point.y;
    empty = false;
    return;
  }
  left = std::min(left, point.x), right = std::max(right, point.x);
  top = std::min(top, point.y), bottom = std::max(bottom, point.y);
}

// An empty side contributes nothing: the other extent is returned unchanged, even if it is empty
// too.
SpriteExtent SpriteExtent::United(const SpriteExtent& other) const {
  if (other.empty)
    return *this;
  if (empty)
    return other;
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom), false};
}

// With a negative halfWidth this corner lies on the sprite's right, so the quad comes out
// mirrored.
base::Vec3 SpriteCorner(const Sprite& sprite) {
  return sprite.position - sprite.halfWidth * sprite.xAxis - sprite.halfHeight * sprite.yAxis;
}

void UpdateSpriteColour(const DS_BaseSpriteProp& properties, Sprite& sprite) {
  // nearbyint rounds ties to even under the default rounding mode.
  const float alpha = std::nearbyint(static_cast<float>(properties.opacity()) * sprite.fade);
  // std::clamp is not given a NaN: it becomes alpha 0. Example: opacity 200 and fade 0.5 give 100;
  // fade 1.3 gives 260, which is clamped to 255.
  const auto a = static_cast<uint32_t>(std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 255.0f));
  const uint32_t c = properties.color.value();
  // The tint's low byte goes to bits 16 to 23 and its third byte to the low byte, so the first and
  // third bytes trade places in the ARGB vertex colour.
  sprite.colour = a << 24 | (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF);
}

void StepFade(DS_BaseSpriteProp& properties, Sprite& sprite, bool respawnAtMinimum) {
  const float f = properties.frameDelta * sprite.fadeRate + sprite.fade;
  sprite.fade = f;
  if (f < properties.blinkMin) {
    // The fade and the reversal are applied after InitSprite, so they override whatever fade
    // InitSprite set and negate its fadeRate.
    if (respawnAtMinimum)
      properties.InitSprite(sprite);
    sprite.fade = properties.blinkMin;
    sprite.fadeRate = -sprite.fadeRate;
  } else if (f > properties.blinkMax) {
    sprite.fade = properties.blinkMax;
    sprite.fadeRate = -sprite.fadeRate;
  }
}

// The Entirely tests use the absolute half extents, so a mirrored sprite still counts its full
// width. y grows downward: the top edge is the smaller y.
bool EntirelyLeft(const Sprite& s, const AreaPixels& a) {
  return s.position.x + std::fabs(s.halfWidth) < a.left;
}
bool EntirelyRight(const Sprite& s, const AreaPixels& a) {
  return a.right < s.position.x - std::fabs(s.halfWidth);
}
bool EntirelyBelow(const Sprite& s, const AreaPixels& a) {
  return a.bottom < s.position.y - std::fabs(s.halfHeight);
}
bool EntirelyAbove(const Sprite& s, const AreaPixels& a) {
  return s.position.y + std::fabs(s.halfHeight) < a.top;
}
// The edge tests use the signed half extents as they stand.
bool TopEdgeOut(const Sprite& s, const AreaPixels& a) {
  return s.position.y - s.halfHeight < a.top;
}
bool BottomEdgeOut(const Sprite& s, const AreaPixels& a) {
  return a.bottom < s.position.y + s.halfHeight;
}
bool LeftEdgeOut(const Sprite& s, const AreaPixels& a) {
  return s.position.x - s.halfWidth < a.left;
}
bool RightEdgeOut(const Sprite& s, const AreaPixels& a) {
  return a.right < s.position.x + s.halfWidth;
}

// DS_ParticleSystemCtrl

std::unique_ptr<DS_ABObj> DS_ParticleSystemCtrl::CreateObject() const {
  // The clone is converted before DS_SpriteArrayObj's constructor resolves the textures, so
  // resolving sees the converted references.
  std::unique_ptr<DS_ParticleSystemCtrl> clone = Clone();
  clone->ConvertLegacyTextures();
  return std::make_unique<DS_SpriteArrayObj>(std::move(clone));
}

// ParticleGeomArray

uint32_t ParticleGeomArray::WantedSpriteCount() const {
  // Example: a count of 300000 gives 262144, i.e. 16 buffers of 16384 sprites.
  return std::min(properties_->count.value(), kMaxSprites);
}

bool ParticleGeomArray::ReadyToDraw() const {
  // False between a count change and the ResizeSprites that follows it, and while freshly created
  // buffers hold no vertices.
  return !verticesStale_ && builtSprites_ != 0 && builtSprites_ == WantedSpriteCount();
}

void ParticleGeomArray::ResizeSprites(unsigned int n) {
  // A count of 0 keeps the old buffers and sprites. They are then not drawn, because builtSprites_
  // no longer equals WantedSpriteCount().
  if (n == 0)
    return;
  n = std::min(n, kMaxSprites);
  CreateBuffers(n);
  if (sprites_.size() < n) {
    // Reserving first keeps the list from reallocating while AddSprite hands InitSprite a
    // reference to its last element.
    sprites_.reserve(n);
    while (sprites_.size() < n)
      AddSprite();
  }
}

void ParticleGeomArray::CreateBuffers(uint32_t n) {
  chunks_.clear();
  indexBuffer_.reset();
  // Set even when there is no device. The chunk list then stays empty, verticesStale_ stays true
  // and nothing is drawn.
  builtSprites_ = n;
  verticesStale_ = true;
  gfx::Device* device = RenderDevice();
  if (!device)
    return;
  // Example: n = 40000 makes chunks of 16384, 16384 and 7232 sprites.
  for (uint32_t first = 0; first < n; first += kSpritesPerBuffer) {
    VertexChunk chunk;
    chunk.spriteCount = std::min(kSpritesPerBuffer, n - first);
    chunk.vertexBuffer = device->CreateVertexBuffer(
        chunk.spriteCount * kVerticesPerSprite * static_cast<uint32_t>(sizeof(DX_V::PCT)),
        gfx::USAGE_WRITEONLY, DX_V::PCT::kFvf, gfx::POOL_MANAGED);
    chunks_.push_back(std::move(chunk));
  }
  // Every chunk numbers its vertices from 0, so one index buffer sized for the largest chunk
  // serves them all.
  const uint32_t spritesPerBuffer = std::min(n, kSpritesPerBuffer);
  indexBuffer_ = device->CreateIndexBuffer(
      spritesPerBuffer * kIndicesPerSprite * static_cast<uint32_t>(sizeof(uint16_t)),
      gfx::USAGE_WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED);
  WriteIndices(spritesPerBuffer);
}

void ParticleGeomArray::WriteIndices(uint32_t spritesPerBuffer) {
  void* data = nullptr;
  if (!indexBuffer_ || !indexBuffer_->Lock(0, 0, &data))
    return;
  auto* indices = static_cast<uint16_t*>(data);
  for (uint32_t i = 0; i < spritesPerBuffer; ++i) {
    const auto base = static_cast<uint16_t>(i * kVerticesPerSprite);
    // Two triangles per quad, (0, 1, 2) and (2, 1, 3), sharing the 1 to 2 diagonal. The largest
    // base is 16383 x 4 = 65532, which fits 16 bits.
    const uint16_t quad[kIndicesPerSprite] = {base,
                                              static_cast<uint16_t>(base + 1),
                                              static_cast<uint16_t>(base + 2),
                                              static_cast<uint16_t>(base + 2),
                                              static_cast<uint16_t>(base + 1),
                                              static_cast<uint16_t>(base + 3)};
    std::memcpy(indices + i * kIndicesPerSprite, quad, sizeof quad);
  }
  indexBuffer_->Unlock();
}

void ParticleGeomArray::AddSprite() {
  DS_BaseSpriteProp& p = *properties_;
  Sprite sprite;
  sprite.scale = RandomInRange(p.scaleMin, p.scaleMax);
  sprite.aspect = textureAspect;
  // A strip shows one column, 1 / columns of the texture's width. For example, texture aspect 0.25
  // with 4 columns gives a frame aspect of 1.
  if (p.animateFrames)
    sprite.aspect *= static_cast<float>(p.StripFrames());
  SetSpriteSize(p, sprite, static_cast<float>(p.spriteSize.value()));
  sprite.lastChange = 0.0;
  sprite.fade = 1.0f;
  // Half of the sprites start fading one way and half the other, at random.
  sprite.fadeRate = p.blinkSpeed * ((ds_rand() & 1) ? -1.0f : 1.0f);
  UpdateSpriteColour(p, sprite);
  sprites_.push_back(sprite);
  p.InitSprite(sprites_.back());
}

void ParticleGeomArray::UpdateSprites(double seconds) {
  properties_->StepTime(seconds);
  for (Sprite& sprite : sprites_)
    properties_->UpdateSprite(sprite);
}

void ParticleGeomArray::AdvanceStrip() {
  const DS_BaseSpriteProp& p = *properties_;
  const double now = p.scaledTime;
  // Example: 10 frames per second switches after more than 0.1 scaled seconds. A rate of 0 gives
  // an infinite interval, so the strip never advances.
  if (p.animateFrames && now - stripSwitchTime_ > 1.0 / static_cast<double>(p.framesPerSecond)) {
    stripFrame_ = p.NextFrame(stripFrame_);
    stripSwitchTime_ = now;
  } else if (stripSwitchTime_ > now) {
    // Without this reset, a clock moved back would hold the strip until it caught up with the old
    // switch time.
    stripSwitchTime_ = 0.0;  // the clock went back
  }
}

void ParticleGeomArray::RebuildVertices() {
  if (builtSprites_ == 0 || builtSprites_ != WantedSpriteCount())
    return;
  AdvanceStrip();
  uint32_t first = 0;
  for (const VertexChunk& chunk : chunks_) {
    if (!WriteChunk(chunk, first)) {
      // A lock that fails skips the rest of the rebuild for this frame: the buffers hold
      // old vertices after the new ones, whose extent is not known.
      extentMeasured_ = false;
      return;
    }
    first += chunk.spriteCount;
  }
  // Stays stale when there are no chunks (no device), so ReadyToDraw stays false.
  verticesStale_ = chunks_.empty();
  extentMeasured_ = measureExtent_;
  if (measureExtent_)
    extent_ = MeasureSprites(first);
}

SpriteExtent ParticleGeomArray::MeasureSprites(uint32_t count) const {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  float left = kInfinity, top = kInfinity, right = -kInfinity, bottom = -kInfinity;
  for (uint32_t i = 0; i < count; ++i) {
    const Sprite& s = sprites_[i];
    // The quad's bounds: its centre give or take the half extents of both axes. A
    // coordinate that is not a number loses every comparison and is left out.
    const float hx = std::fabs(s.halfWidth * s.xAxis.x) + std::fabs(s.halfHeight * s.yAxis.x);
    const float hy = std::fabs(s.halfWidth * s.xAxis.y) + std::fabs(s.halfHeight * s.yAxis.y);
    left = std::min(left, s.position.x - hx);
    right = std::max(right, s.position.x + hx);
    top = std::min(top, s.position.y - hy);
    bottom = std::max(bottom, s.position.y + hy);
  }
  // Fails when there are no sprites, or when every coordinate is not a number, since the
  // infinities are then left in place. The extent is then empty.
  if (!(left <= right && top <= bottom))
    return {};
  return {left, top, right, bottom, false};
}

bool ParticleGeomArray::WriteChunk(const VertexChunk& chunk, uint32_t firstSprite) {
  void* data = nullptr;
  if (!chunk.vertexBuffer || !chunk.vertexBuffer->Lock(0, 0, &data))
    return false;
  const DS_BaseSpriteProp& p = *properties_;
  const bool flipU = p.flipHorizontal.value() != 0;
  const bool flipV = p.flipVertical.value() != 0;
  const bool strip = p.animateFrames != 0;
  const auto columns = static_cast<float>(p.StripFrames());
  // All sprites show the same strip column. Column 2 of 4 gives u from 0.5 to 0.75, or 0.75 to 0.5
  // when flipped.
  const base::Vec2 stripU = Ordered(
      {static_cast<float>(stripFrame_) / columns, static_cast<float>(stripFrame_ + 1) / columns},
      flipU);
  auto* vertices = static_cast<DX_V::PCT*>(data);
  for (uint32_t i = 0; i < chunk.spriteCount; ++i) {
    const Sprite& s = sprites_[firstSprite + i];
    const base::Vec3 corner = SpriteCorner(s);
    const base::Vec3 across = 2.0f * s.halfWidth * s.xAxis;
    const base::Vec3 down = 2.0f * s.halfHeight * s.yAxis;
    const base::Vec2 u = strip ? stripU : Ordered(s.uRange, flipU);
    const base::Vec2 v = Ordered(s.vRange, flipV);
    DX_V::PCT* quad = vertices + i * kVerticesPerSprite;
    // Unrotated, the vertices are 0 bottom-left, 1 top-left, 2 bottom-right and 3 top-right, the
    // order the indices expect. The bottom edge takes v.y.
    quad[0] = Vertex(corner + down, s.colour, u.x, v.y);
    quad[1] = Vertex(corner, s.colour, u.x, v.x);
    quad[2] = Vertex(corner + across + down, s.colour, u.y, v.y);
    quad[3] = Vertex(corner + across, s.colour, u.y, v.x);
  }
  chunk.vertexBuffer->Unlock();
  return true;
}

void ParticleGeomArray::DrawSprites(DS_ABRender& layer, const SpriteArrayView& look) const {
  if (!ReadyToDraw())
    return;
  SpriteArrayView view = look;
  view.world = worldMatrix;
  view.indexBuffer = indexBuffer_;
  view.fvf = DX_V::PCT::kFvf;
  view.stride = sizeof(DX_V::PCT);
  view.primitiveType = gfx::PT_TRIANGLELIST;
  for (const VertexChunk& chunk : chunks_) {
    view.vertexBuffer = chunk.vertexBuffer;
    view.vertexCount = chunk.spriteCount * kVerticesPerSprite;
    // Each sprite is two triangles.
    view.primitiveCount = chunk.spriteCount * 2;
    layer.DrawSpriteArray(view);
  }
}

void ParticleGeomArray::DrawSpritesWithEffect(DS_ABRender& layer, gfx::Effect* effect) const {
  if (!ReadyToDraw())
    return;
  EffectMeshView view;
  view.world = worldMatrix;
  view.fvf = DX_V::PCT::kFvf;
  view.stride = sizeof(DX_V::PCT);
  view.indexBuffer = indexBuffer_;
  view.primitiveType = gfx::PT_TRIANGLELIST;
  for (const VertexChunk& chunk : chunks_) {
    view.vertexBuffer = chunk.vertexBuffer;
    view.vertexCount = chunk.spriteCount * kVerticesPerSprite;
    view.primitiveCount = chunk.spriteCount * 2;
    layer.DrawIndexedMeshWithEffect(view, effect);
  }
}

// DS_SpriteArrayObj

DS_SpriteArrayObj::DS_SpriteArrayObj(std::unique_ptr<DS_ParticleSystemCtrl> properties)
    : DS_ABObj(std::move(properties)),
      properties_(static_cast<DS_ParticleSystemCtrl*>(implementation())),
      geometry_(*properties_) {
  ResolveTextures();
  Bind(properties_->count, &geometry_, &ParticleGeomArray::ResizeSprites);
}

void DS_SpriteArrayObj::ResolveTextures() {
  DS_DocResManager* store = GetResourceStore();
  if (!store)
    return;
  const FileLinkValue& link = properties_->texture.value();
  // A sequence source loads every frame of an image sequence. Otherwise a single image supplies
  // its frames, and entry.values serve as the per-frame durations.
  const ImageEntry& entry = properties_->textureSource == DS_BaseSpriteProp::kTextureSourceSequence
                                ? store->GetImageSequence(link)
                                : store->GetImage(link);
  geometry_.frames.reserve(entry.frames.size());
  for (const TextureRecord& frame : entry.frames)
    geometry_.frames.push_back(frame.texture);
  geometry_.frameDurations = entry.values;
  geometry_.textureWidth = entry.width;
  geometry_.textureHeight = entry.height;
  geometry_.textureAspect = entry.aspect;
  geometry_.currentFrame = 0;
  geometry_.frameSwitchTime = 0.0;
  // Only a set overlay link is looked up, and only its first frame is used.
  if (properties_->overlayTexture.value() != FileLinkValue{}) {
    const ImageEntry& overlay = store->GetImage(properties_->overlayTexture.value());
    if (!overlay.frames.empty())
      overlayFrame_ = overlay.frames.front().texture;
  }
}

void DS_SpriteArrayObj::FrameMove(double seconds) {
  geometry_.UpdateSprites(seconds);
  const bool changed = geometry_.StepTextureFrame(properties_->scaledTime);
  // A static system still rebuilds on a frame change, on new buffers and while a requested extent
  // is unmeasured, so ChangedArea's measure is never left waiting.
  if (properties_->staticGeometry.value() == 0 || changed || geometry_.verticesStale() ||
      geometry_.ExtentOutstanding())
    geometry_.RebuildVertices();
  // The old "now" becomes "before" only after the rebuild, so both extents describe whole frames.
  drawnBefore_ = drawnNow_;
  drawnNow_ = DrawnExtent();
}

std::optional<SpriteExtent> DS_SpriteArrayObj::DrawnExtent() const {
  // Nothing is drawn, a known empty extent, rather than an unknown one.
  if (!geometry_.CurrentFrameTexture() || !geometry_.ReadyToDraw())
    return SpriteExtent{};
  if (!geometry_.extentMeasured())
    return std::nullopt;
  return geometry_.extent();
}

void DS_SpriteArrayObj::Render(DS_ABRender& layer) {
  const std::shared_ptr<gfx::Texture>& frame = geometry_.CurrentFrameTexture();
  if (!frame)
    return;
  SpriteArrayView look;
  look.frame = frame;
  look.overlayFrame = overlayFrame_;
  const int32_t additive = properties_->additive.value();
  // With an overlay only the overlay pass can be additive, and only for exactly 1.
  look.additive = overlayFrame_ ? additive == 1 : additive != 0;
  geometry_.DrawSprites(layer, look);
}

Damage DS_SpriteArrayObj::ChangedArea(DS_ABRender& layer) const {
  // Asks for measuring, so the next FrameMove rebuilds and records a measured extent.
  geometry_.MeasureExtent();
  if (!drawnBefore_ || !drawnNow_)
    return Damage::Everything();
  // Sprites that moved away leave pixels to restore; sprites that arrived cover new ones.
  const SpriteExtent changed = drawnBefore_->United(*drawnNow_);
  if (changed.empty)
    return Damage::Nothing();
  return Damage::Within(layer.Layout().PictureRectToView(
      geometry_.worldMatrix, changed.left, changed.top, changed.right, changed.bottom));
}

void DS_SpriteArrayObj::DrawOutline(void* target, int mode) {
  auto* layer = static_cast<DS_ABRender*>(target);
  if (!layer || !layer->Device())
    return;
  PosColorQuad quad;
  CreatePosColorQuad(quad, kOutlineColour, properties_->GetAreaQuad());
  // Both flags are passed as booleans: any non-zero highlight or mode counts.
  layer->DrawSelectionOutline(quad, highlightFlags_ != 0, mode != 0);
}

void DS_SpriteArrayObj::SyncArea() {
  properties_->SyncAreaPixels();
}

bool DS_SpriteArrayObj::HitTest(float x, float y) const {
  return properties_->HitTest(x, y);
}
