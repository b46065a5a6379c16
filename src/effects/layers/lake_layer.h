#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "document/guid.h"
#include "document/media_param.h"
#include "gfx/types.h"
#include "render/frame.h"
#include "render/quad.h"
#include "scene/image_layer.h"

// A vertex of the lake's reflection: position, bump-map coordinates (stage 0) and picture
// coordinates (stage 1).
struct LakeVertex {
  static constexpr uint32_t kFvf = gfx::FVF_XYZ | gfx::FVF_TEX2;
  float x, y, z;
  float u0, v0;
  float u1, v1;
};
static_assert(sizeof(LakeVertex) == 28);

// The strip covering the bottom fraction x of a quad's sides (corners as QuadCorners),
// textured with the band of the same height just above it, upside down: its top edge is
// the horizon. x, z and u stay.
QuadCorners MirrorStrip(QuadCorners corners, float x);

// Lake-reflection layer: the lower part of the picture becomes a lake that mirrors the
// band above it, shimmering through a V8U8 bump map turned a little every frame
// (fixed-function bump-environment mapping), under two tint quads: one over the water,
// stronger towards the viewer, and a thin band above the horizon that fades the tint in.
// The bump map is the resource store's mask under the layer's GUID. Stored as
// "FakeLake2D". All lake geometry is in picture pixels, drawn through the picture's world
// matrix like the picture.
class FakeLake2D : public DS_2D_Light {
 public:
  static constexpr char16_t kClassName[] = u"FakeLake2D";
  static constexpr int32_t kVersion = 2;
  // The reflection source's side is 128 << level, kept within 128..2048.
  static constexpr int32_t kMaxReflectionLevel = 4;

  FakeLake2D();

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  // The layer redraws the whole picture every frame.
  Damage ChangedArea() const override { return Damage::Everything(); }

  void Prepare() override;
  void OnResetDevice() override;
  void FrameMove(double seconds) override;
  // The picture, the mirrored strip through the bump map, then the two tint quads.
  void DrawPicture(bool clearOnly) override;
  void OnPictureChanged() override;

  // Lays the lake out over a picture of width x height pixels (the picture's own size when
  // the picture changes): reflection vertices, tint quads and their colours.
  void LayoutFor(uint32_t width, uint32_t height);

  // What the layout computed, for drawing and for tests.
  float LakeFraction() const { return lakeSize.derived(); }
  // False when the lake covers nothing (a lake size of 100 and above).
  bool HasLake() const { return LakeFraction() > 0.0f; }
  const std::array<LakeVertex, 6>& reflectionVertices() const { return reflection_; }
  const QuadCorners& waterCorners() const { return waterCorners_; }
  const QuadCorners& shoreCorners() const { return shoreCorners_; }
  // Opacity at the near edge (a) and at the horizon (b).
  float NearAlpha() const;
  float HorizonAlpha() const;
  // Elements 00, 01, 10, 11 of the bump-environment matrix of the last FrameMove.
  const std::array<float, 4>& bumpMatrix() const { return bumpMatrix_; }
  // The water colour (a 0x00BBGGRR colour word) as a 0xRRGGBB device colour.
  static uint32_t DeviceRgb(uint32_t colorref);
  // 128 << level with the level kept within 0..kMaxReflectionLevel.
  static uint32_t ReflectionSide(int32_t level);
  const std::shared_ptr<gfx::Texture>& bumpMap() const { return bumpMap_; }

  MediaSpeedParam speed{50, 0.02f};                   // bump rotation rate; 50 is 1.0
  UINTSclaleTo<float> bumpTiling{100, 0.01f};         // bump coordinate at the far edges
  UINTSclaleTo<float> lakeSize{25, -0.005f, 0.5f};    // fraction of the height; 25 is 0.375
  UINTSclaleTo<float> flattening{100, 0.01f};         // for rebuilding the bump map only
  UINTSclaleTo<float> waterStrength{31, 0.008f};      // tint opacity at the near edge
  UINTSclaleTo<float> horizonReflection{58, 0.01f};   // how much weaker at the horizon
  MediaParamT<unsigned int> waveHeight{25};           // for rebuilding the bump map only
  MediaParamT<unsigned int> shoreBand{7};             // pixels of the fade above the horizon
  MediaParamT<int> reflectionLevel{1};
  MediaColor waterColour{0x408000};
  Guid maskId;
  ds_string maskName;
  bool maskFlag = true;

  ControllerList& bound_controllers() { return controllers_; }

 private:
  void PlaceWaterQuads(const QuadCorners& strip, uint32_t pictureHeight);
  void SetReflectionCorners(const QuadCorners& strip);
  void SetBumpTiling(float s);
  void UploadReflection();
  void UploadTints();
  void MakeReflectionSource();
  void SetupBumpStages(gfx::Device& device);
  void DrawTint(gfx::Device& device, const PosColorQuad& quad);

  std::array<LakeVertex, 6> reflection_{};
  QuadCorners waterCorners_{}, shoreCorners_{};
  std::array<float, 4> bumpMatrix_{};
  DS_SimpleMesh<LakeVertex> reflectionMesh_;
  PosColorQuad waterQuad_, shoreQuad_;
  std::shared_ptr<gfx::Texture> reflectionSource_;
  std::shared_ptr<gfx::Texture> bumpMap_;
  ControllerList controllers_;
};
