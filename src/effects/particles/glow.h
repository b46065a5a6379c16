#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "document/file_link.h"
#include "effects/particles/particle_system.h"
#include "gfx/effect.h"
#include "render/render_target.h"

// Particle systems drawn through an effect instead of the fixed-function sprite drawing,
// and the glow drawn around them. The effect provides the techniques "Blend_Max" (glow
// shapes into the glow target, keeping the brightest), "Blend_Screen" and "Blend_Normal"
// (the picture redrawn with the glow laid over it, screened or mixed) and "Common" (the
// sprites themselves), with the parameters "Texture1", "Texture2" and "BlendColor".

// The sprite look with an effect. Its live object is the plain DS_SpriteArrayObj.
class DS_FXParticleSystemCtrl : public DS_ParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_FXParticleSystemCtrl";
  static constexpr int32_t kVersion = 1;

  // The "DS_FXParticleSystemCtrl" record: header, the effect link, then the
  // "DS_BaseSpriteProp" record.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  // Resolves `effectLink` through the resource store (empty without a store or when it
  // does not resolve). Called on the live object's private copy before its sprites exist.
  virtual void PrepareResources();

  DS_HLSLEffectFile effectLink;
  std::shared_ptr<gfx::Effect> effect;
};

// An effect-drawn system with a glow: its live object is a DS_GlowingObj.
class DS_GlowEffectCtrl : public DS_FXParticleSystemCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_GlowEffectCtrl";
  static constexpr int32_t kVersion = 1;

  // A DS_GlowingObj owning a Clone(), prepared before its sprites are launched.
  std::unique_ptr<DS_ABObj> CreateObject() const override;

  // The "DS_GlowEffectCtrl" record: header, glow colour, glow strength, then the
  // "DS_FXParticleSystemCtrl" record.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  // The effect, then the first frames of `overlayTexture` (the glow) and `texture` (the
  // sprites), each empty when it does not resolve.
  void PrepareResources() override;
  // Once per frame before the sprites move; the base does nothing.
  virtual void PreStep() {}

  MediaColor glowColor{0};                       // COLORREF, red in the low byte
  UINTSclaleTo<float> glowStrength{100, 0.01f};  // derived: the glow's opacity, 100 is 1.0
  std::shared_ptr<gfx::Texture> glowFrame;
  std::shared_ptr<gfx::Texture> spriteFrame;
};

// The live glowing system: draws the sprites' glow into a 512 x 512 target, lays it over
// the scene drawn so far in the glow colour and strength, then draws the sprites.
class DS_GlowingObj : public DS_ABObj {
 public:
  static constexpr uint32_t kGlowTargetSize = 512;

  explicit DS_GlowingObj(std::unique_ptr<DS_GlowEffectCtrl> properties);

  // Without the effect the glow is skipped: the scene is copied through unchanged and the
  // sprites are drawn as a plain sprite array.
  void Render(DS_ABRender& layer) override;
  void DrawOutline(void*, int) override {}
  // PreStep, the sprites' steps, then the vertices (every frame).
  void FrameMove(double seconds) override;
  void SyncArea() override {}
  // The scene so far is the picture the glow is laid over.
  bool NeedsSceneTexture() const override { return true; }
  // All of the picture, since the glow is laid over the whole scene drawn so far, and
  // wherever the sprites reached past it in this frame or the previous one (everything
  // until both are measured: the first call starts the measuring).
  Damage ChangedArea(DS_ABRender& layer) const override;

  DS_GlowEffectCtrl& properties() const { return *properties_; }
  ParticleGeomArray& geometry() { return geometry_; }
  const RenderTargetPair& glowTarget() const { return glowTarget_; }

 private:
  void DrawWithoutEffect(DS_ABRender& layer);

  DS_GlowEffectCtrl* properties_;  // the implementation, typed
  ParticleGeomArray geometry_;
  RenderTargetPair glowTarget_;
  // Updated once a frame, by FrameMove; empty optional: not measured.
  std::optional<SpriteExtent> drawnBefore_{SpriteExtent{}}, drawnNow_{SpriteExtent{}};
};

// An electric arc: a chain of sprites along a jagged line between two points that is
// formed anew ten times per scaled second, the segments moving from the old shape towards
// the new one and flickering between the two variants of the arc texture.
class DS_DischargeFXConstructor : public DS_GlowEffectCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_DischargeFXConstructor";
  static constexpr int32_t kVersion = 1;
  static constexpr int64_t kThinArcTexture = 95;    // arcStyle non-zero
  static constexpr int64_t kPlasmaArcTexture = 98;  // arcStyle 0
  static constexpr int64_t kGlowEffect = 97;
  static constexpr double kReformSeconds = 0.1;  // scaled seconds between shapes
  // Texture u where the arc's end caps end and begin: inner segments show only the part
  // between, so that the caps appear at the arc's two ends alone.
  static constexpr float kCapEnd = 0.195f;
  static constexpr float kCapStart = 0.805f;

  // One segment of a shape.
  struct PathEntry {
    base::Vec3 midpoint;
    base::Vec3 direction;  // unit
    base::Vec3 normal;     // unit, across the segment
    float length = 0.0f;
  };

  DS_DischargeFXConstructor();

  // After the class header: start and end points, jitter, style, flicker interval, morph
  // speed, then the "DS_GlowEffectCtrl" record.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // The effect, the arc texture of the style, the glow frames. A constructor whose flag is
  // 0 (new in an editor) gets an arc from (100, 100) to 100 pixels inside the area's
  // bottom-right corner.
  void PrepareResources() override;
  // Sets up the arc on the next PreStep: its two shapes are formed once for a new count
  // rather than once per new sprite.
  void InitSprite(Sprite& sprite) override;
  // Places the next sprite on its segment of the shape between the old and the new one;
  // a sprite beyond the shapes (after the count was lowered) is left alone.
  void UpdateSprite(Sprite& sprite) override;
  // Starts the sprite walk; forms the arc when its count changed, and a new shape once a
  // tenth of a scaled second has passed.
  void PreStep() override;
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override;

  // Fills `path` with one segment per sprite from `arcStart` to `arcEnd`, each covering
  // an equal share of the distance still left; all but the last stray by up to the
  // jitter (two draws each). A segment without a direction on the picture (zero length,
  // purely in depth, not a number) is left empty: length 0 where the walk stands.
  void GeneratePath(std::vector<PathEntry>& path) const;

  const std::vector<PathEntry>& previousPath() const { return previousPath_; }
  const std::vector<PathEntry>& currentPath() const { return currentPath_; }
  double lastReform() const { return lastReform_; }
  bool reformed() const { return reformed_; }

  MediaParamT<base::Vec3> arcStart;  // picture pixels
  MediaParamT<base::Vec3> arcEnd;
  UINTSclaleTo<float> jitter{50, 0.01f};  // derived: how far a segment may stray
  MediaParamT<int> arcStyle{1};           // non-zero: the thin arc, 0: the plasma arc
  // Derived: least real seconds between two texture-half changes of a segment.
  UINTSclaleTo<float> flickerInterval{100, -0.001f, 0.1f};
  // Derived: how fast the segments move from the old shape to the new one.
  UINTSclaleTo<float> morphSpeed{50, 0.1f};

 private:
  uint32_t SegmentCount() const;

  std::vector<PathEntry> previousPath_, currentPath_;
  base::Vec3 cursor_{};
  uint32_t segmentIndex_ = 0;
  double lastReform_ = 0.0;
  bool reformed_ = true;
  bool pathsStale_ = true;
};
