#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/math.h"
#include "document/ab_obj.h"
#include "document/media_param.h"
#include "effects/particles/sprite_prop.h"
#include "gfx/device.h"

class DS_ABRender;
struct SpriteArrayView;
namespace gfx {
class Effect;
}

namespace DX_V {
// The particle vertex: position, ARGB colour, one texture coordinate pair (24 bytes).
struct PCT {
  static constexpr uint32_t kFvf = gfx::FVF_XYZ | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(PCT) == 24 && PCT::kFvf == 0x142);
}  // namespace DX_V

// One particle. Positions are picture pixels (z stays 0), velocities picture pixels per
// scaled second.
struct Sprite {
  base::Vec3 acceleration;
  base::Vec3 velocity;
  base::Vec3 position{100.0f, 100.0f, 0.0f};  // the sprite's centre
  float scale = 1.0f;                         // random size factor, drawn at creation
  base::Matrix transform;                     // for families that rotate sprites
  base::Vec2 vRange{0.0f, 1.0f};              // texture v at the top and bottom edge
  base::Vec2 uRange{0.0f, 1.0f};              // texture u at the left and right edge
  float halfWidth = 0.0f;                     // along xAxis; negative mirrors left to right
  float halfHeight = 0.0f;                    // along yAxis
  float aspect = 1.0f;                        // height / width of one texture frame
  base::Vec3 xAxis{1.0f, 0.0f, 0.0f};
  base::Vec3 yAxis{0.0f, 1.0f, 0.0f};
  float fade = 1.0f;        // multiplies the opacity
  double lastChange = 0.0;  // player seconds of the family's last change of course
  uint32_t colour = 0;      // ARGB written into all four vertices
  float fadeRate = 0.0f;    // change of `fade` per scaled second
};

// Sprite operations the families call. `properties` is the live object's private copy.
// lo + (hi - lo) x ds_rand() / 32767: one draw.
float RandomInRange(float lo, float hi);
// The longer side becomes size x scale; the shorter follows the sprite's aspect.
void SetSpriteSize(const DS_BaseSpriteProp& properties, Sprite& sprite, float sizePixels);
// The corner that xAxis and yAxis span the sprite from (top-left when unrotated).
base::Vec3 SpriteCorner(const Sprite& sprite);
// Colour from the tint and opacity x fade (rounded, ties to even, clamped to 0..255).
void UpdateSpriteColour(const DS_BaseSpriteProp& properties, Sprite& sprite);
// Advances the fade by one frame; at either bound it stops there and turns back. Below
// the minimum, `respawnAtMinimum` first launches the sprite again (InitSprite).
void StepFade(DS_BaseSpriteProp& properties, Sprite& sprite, bool respawnAtMinimum);

// Bound tests of a sprite against an area; true when the condition holds.
bool EntirelyLeft(const Sprite& sprite, const AreaPixels& area);
bool EntirelyRight(const Sprite& sprite, const AreaPixels& area);
bool EntirelyBelow(const Sprite& sprite, const AreaPixels& area);
bool EntirelyAbove(const Sprite& sprite, const AreaPixels& area);
bool TopEdgeOut(const Sprite& sprite, const AreaPixels& area);
bool BottomEdgeOut(const Sprite& sprite, const AreaPixels& area);
bool LeftEdgeOut(const Sprite& sprite, const AreaPixels& area);
bool RightEdgeOut(const Sprite& sprite, const AreaPixels& area);

// A rectangle of picture pixels that drawn sprites cover (x and y only: the layout's
// projection is orthographic, so z moves nothing on the view); empty while it holds none.
struct SpriteExtent {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;

  void Add(const base::Vec3& point);
  SpriteExtent United(const SpriteExtent& other) const;
};

// The base of every particle family: its live object is a DS_SpriteArrayObj.
class DS_ParticleSystemCtrl : public DS_BaseSpriteProp {
 public:
  // A DS_SpriteArrayObj owning a Clone() of this constructor, whose version-1 texture
  // references have been converted.
  std::unique_ptr<DS_ABObj> CreateObject() const override;
  virtual std::unique_ptr<DS_ParticleSystemCtrl> Clone() const = 0;
};

// The sprites of one system and their vertex and index buffers. Sprites live in one
// contiguous list in creation order. The buffers hold at most kSpritesPerBuffer sprites
// each, so that 16-bit indices reach every vertex: larger systems are drawn in several
// calls that share one index buffer. A system has at most kMaxSprites sprites.
class ParticleGeomArray {
 public:
  static constexpr uint32_t kSpritesPerBuffer = 16384;  // 65536 vertices
  static constexpr uint32_t kMaxSprites = 16 * kSpritesPerBuffer;
  static constexpr uint32_t kIndicesPerSprite = 6;

  struct VertexChunk {
    std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
    uint32_t spriteCount = 0;
  };

  explicit ParticleGeomArray(DS_BaseSpriteProp& properties) : properties_(&properties) {}
  ParticleGeomArray(const ParticleGeomArray&) = delete;
  ParticleGeomArray& operator=(const ParticleGeomArray&) = delete;

  // Re-creates the buffers for min(n, kMaxSprites) sprites and writes the indices;
  // launches new sprites until the list is that long (surplus sprites stay and keep
  // moving but are not drawn). n = 0 does nothing. Bound to the `count` parameter.
  void ResizeSprites(unsigned int n);
  // The clock step, then every sprite's UpdateSprite in list order.
  void UpdateSprites(double seconds);
  // Writes the vertices of the drawn sprites, advancing the strip animation at most one
  // column. Nothing while the buffers do not match the current count.
  void RebuildVertices();

  // Draws the written sprites through the layer's fixed-function sprite drawing, one call
  // per vertex buffer; `look` gives the textures and the blending. Nothing until
  // ReadyToDraw.
  void DrawSprites(DS_ABRender& layer, const SpriteArrayView& look) const;
  // The same through the passes of `effect` (the layer's DrawIndexedMeshWithEffect).
  void DrawSpritesWithEffect(DS_ABRender& layer, gfx::Effect* effect) const;

  // The sprites the buffers are sized for: min(count, kMaxSprites).
  uint32_t WantedSpriteCount() const;
  // True when the buffers hold vertices for the current count.
  bool ReadyToDraw() const;

  ControllerList& bound_controllers() { return controllers_; }
  std::vector<Sprite>& sprites() { return sprites_; }
  const std::vector<Sprite>& sprites() const { return sprites_; }
  const std::vector<VertexChunk>& chunks() const { return chunks_; }
  const std::shared_ptr<gfx::IndexBuffer>& indexBuffer() const { return indexBuffer_; }
  uint32_t builtSprites() const { return builtSprites_; }
  uint32_t stripFrame() const { return stripFrame_; }
  bool verticesStale() const { return verticesStale_; }
  // What the vertices in the buffers cover. Measured only once asked for (MeasureExtent:
  // it costs a pass over the sprites each rebuild), then with every complete rebuild;
  // extentMeasured() says whether extent() is that of the vertices in the buffers.
  void MeasureExtent() const { measureExtent_ = true; }
  bool extentMeasured() const { return extentMeasured_; }
  // True while a measure was asked for and the buffers' vertices are not measured yet.
  bool ExtentOutstanding() const { return measureExtent_ && !extentMeasured_; }
  const SpriteExtent& extent() const { return extent_; }

  base::Matrix worldMatrix = base::Matrix::Identity();
  float textureAspect = 1.0f;  // height / width of the resolved texture

 private:
  void CreateBuffers(uint32_t n);
  void WriteIndices(uint32_t spritesPerBuffer);
  void AddSprite();
  void AdvanceStrip();
  bool WriteChunk(const VertexChunk& chunk, uint32_t firstSprite);
  SpriteExtent MeasureSprites(uint32_t count) const;

  DS_BaseSpriteProp* properties_;  // not owned: the live object's private copy
  ControllerList controllers_;
  std::vector<Sprite> sprites_;
  std::vector<VertexChunk> chunks_;
  std::shared_ptr<gfx::IndexBuffer> indexBuffer_;
  uint32_t builtSprites_ = 0;
  bool verticesStale_ = true;  // buffers (re)created and not written yet
  SpriteExtent extent_;
  mutable bool measureExtent_ = false;
  bool extentMeasured_ = false;
  double stripSwitchTime_ = 0.0;
  uint32_t stripFrame_ = 0;
};

// Geometry with the frames of its texture: an animated image steps through its frames
// by their durations on the object's clock.
template <class Geometry>
class AnimatedTexture : public Geometry {
 public:
  using Geometry::Geometry;

  // Advances to the next frame when the current one's duration has passed at `time`
  // (scaled seconds). True when the frame changed. Never with no durations.
  bool StepTextureFrame(double time) {
    if (frameDurations.empty())
      return false;
    if (time - frameSwitchTime > frameDurations[currentFrame]) {
      frameSwitchTime = time;
      currentFrame = (currentFrame + 1) % static_cast<uint32_t>(frameDurations.size());
      return true;
    }
    return false;
  }
  // The texture of the current frame; empty when there are no frames. A duration list
  // longer than the frames wraps around them.
  const std::shared_ptr<gfx::Texture>& CurrentFrameTexture() const {
    static const std::shared_ptr<gfx::Texture> kNone;
    if (frames.empty())
      return kNone;
    return frames[currentFrame % frames.size()];
  }

  std::vector<std::shared_ptr<gfx::Texture>> frames;
  std::vector<float> frameDurations;  // seconds per frame
  uint32_t textureWidth = 0, textureHeight = 0;
  uint32_t currentFrame = 0;
  double frameSwitchTime = 0.0;
};

// The live particle system: owns its constructor's private copy, moves its sprites every
// frame and draws them through the layer.
class DS_SpriteArrayObj : public DS_ABObj {
 public:
  explicit DS_SpriteArrayObj(std::unique_ptr<DS_ParticleSystemCtrl> properties);

  // One or two indexed draws per vertex buffer through the layer's DrawSpriteArray.
  // Nothing while the texture resolved to no frame or the vertices are not written.
  void Render(DS_ABRender& layer) override;
  // `target` is the layer (DS_ABRender*), `mode` non-zero for a steady highlight.
  void DrawOutline(void* target, int mode) override;
  // Moves every sprite, steps the texture's frame and rewrites the vertices unless the
  // geometry is static and nothing changed.
  void FrameMove(double seconds) override;
  void SyncArea() override;
  bool HitTest(float x, float y) const override;
  // What the sprites covered in the previous frame and cover in this one (every family
  // shapes its sprites differently: rays as tall as the picture, sheared blades, turned
  // puffs, so the written vertices are measured), placed through the layout. The first
  // call starts the measuring: everything until both frames are measured.
  Damage ChangedArea(DS_ABRender& layer) const override;

  DS_ParticleSystemCtrl& properties() const { return *properties_; }
  AnimatedTexture<ParticleGeomArray>& geometry() { return geometry_; }
  // Passed on by DrawOutline; 1 marks a placed (static) object.
  int32_t highlightFlags() const { return highlightFlags_; }
  void SetHighlightFlags(int32_t flags) { highlightFlags_ = flags; }
  const std::shared_ptr<gfx::Texture>& overlayFrame() const { return overlayFrame_; }

 private:
  void ResolveTextures();
  // What Render draws now: the written vertices' extent, nothing, or not known.
  std::optional<SpriteExtent> DrawnExtent() const;

  DS_ParticleSystemCtrl* properties_;  // the implementation, typed
  AnimatedTexture<ParticleGeomArray> geometry_;
  // Updated once a frame, by FrameMove; empty optional: not measured. Before the first
  // frame nothing was drawn.
  std::optional<SpriteExtent> drawnBefore_{SpriteExtent{}}, drawnNow_{SpriteExtent{}};
  std::shared_ptr<gfx::Texture> overlayFrame_;
  int32_t highlightFlags_ = 0;
};
