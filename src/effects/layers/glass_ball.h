#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/math.h"
#include "gfx/device.h"
#include "render/quad.h"
#include "scene/image_layer.h"

// A vertex of the ball and front quads: a position and two texture coordinate sets (the
// second is replaced by the camera-space position where a stage generates it).
struct BallVertex {
  static constexpr uint32_t kFvf = gfx::FVF_XYZ | gfx::FVF_TEX2;
  float x, y, z;
  float u0, v0;
  float u1, v1;
};
static_assert(sizeof(BallVertex) == 28 && BallVertex::kFvf == 0x202);

// An image layer that shows the slide inside a glass ball. The slide is rendered into the
// layer's render-target pair; the ball is a square in a small 3D scene that samples that
// rendering by projective texturing through a hemispherical bump map, so the scene is
// seen refracted through a sphere. Around the ball a background (a vertical gradient, or a
// second picture laid out like the layer's) is cut out by a circular mask, decorations
// are blended over the ball, and the scene behind it may scroll or the refraction pulse.
// The layer changes the whole view each frame.
class DS_GlassBallLight : public DS_2D_Light {
 public:
  static constexpr char16_t kClassName[] = u"DS_GlassBallLight";
  static constexpr int32_t kVersion = 1;
  static constexpr uint32_t kBumpSize = 256;
  static constexpr uint32_t kGradientSize = 256;
  static constexpr uint32_t kMaskSize = 1024;
  static constexpr float kFrameUnits = 500;  // the ball position's frame, ±250 units
  static constexpr float kEyeDistance = -600;
  static constexpr float kQuadHalfSide = 256;
  static constexpr float kSceneEyeZ = -2001;
  static constexpr float kFieldOfView = 0.7853982f;  // π/4
  static constexpr float kNear = 1, kFar = 3000;

  // What UpdateLens derives from the ball size and the lens.
  struct Lens {
    float eyeDistance;      // z of the eye, negative
    float refractionScale;  // stretches the refracted scene's mapping
    float pulseAmplitude;   // the pulse's reach in texture units
    float extra;            // lens × 0.5 × 0.18 / 100; nothing reads it yet
  };
  // The ball size s and lens l in percent, zoom x and fit fraction y; zoom × fit of 0 is
  // taken as 1.
  static Lens ComputeLens(unsigned int ballSize, unsigned int lens, float zoomX, float fitY);
  // The bump texel (x, y) of the hemisphere of radius 128: atan of the height steps to the
  // right and down, in the signed 16-bit range.
  static std::array<int16_t, 2> BumpTexel(int x, int y);
  // Row i of the gradient (A8R8G8B8, opaque) between two 0x00BBGGRR colours.
  static uint32_t GradientRow(uint32_t top, uint32_t bottom, uint32_t row);
  // The mask texel: 255 outside the circle of radius 508 about the centre, 0 inside.
  static uint8_t MaskTexel(int x, int y);
  // The small 3D scene of the ball: seen from (0, 0, -2001) towards the origin, a vertical
  // field of view of π/4, aspect 1, depth 1..3000.
  static base::Matrix SceneView();
  static base::Matrix SceneProjection();
  // The triangle wave of the pulse, -1..1, for a phase.
  static float PulseAt(double phase);

  DS_GlassBallLight();

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  void PushRenderSize(uint32_t width, uint32_t height, int32_t mode) override;
  void PopRenderSize() override;
  void Prepare() override;
  void OnResetDevice() override;
  void OnLostDevice() override;
  void DrawBars() override;
  void DrawPicture(bool clearOnly) override;
  void FrameMove(double seconds) override;
  void SetSize(uint32_t width, uint32_t height) override;
  void SetPicturePosition(int32_t mode) override;
  // The surface moves everywhere each frame.
  Damage ChangedArea() const override { return Damage::Everything(); }
  bool NeedsRenderTarget() const override { return effectOff.value() == 0; }

  // Sets the world, view and projection of the ball and the generated coordinates of
  // stage 1: into the rendered slide (refraction pass) or into the background.
  void PlaceBall(bool refractionPass);

  // The motion phase shared by every glass ball of the process, and its clock.
  static double SharedPhase();
  static void ResetSharedPhaseForTests();

  const Lens& lens_values() const { return lens_; }
  float fitX() const { return fitX_; }
  float fitY() const { return fitY_; }
  float pulse() const { return pulse_; }
  float panX() const { return panX_; }
  float panY() const { return panY_; }
  const base::Matrix& stageOneMatrix() const { return stageOneMatrix_; }
  const std::shared_ptr<gfx::Texture>& bumpTexture() const { return bumpTexture_; }
  const std::shared_ptr<gfx::Texture>& maskTexture() const { return maskTexture_; }
  const std::shared_ptr<gfx::Texture>& gradientTexture() const { return gradientTexture_; }
  const std::shared_ptr<gfx::Texture>& backgroundInUse() const { return backgroundInUse_; }
  const std::shared_ptr<gfx::Texture>& decorationTexture(int i) const { return decorations_[i]; }
  const TexturedQuad& scrollQuad(int i) const { return scrollQuads_[i]; }

  DS_ImageFileLink decoration1{u"common_res.dll", 58};
  DS_ImageFileLink decoration2{u"common_res.dll", 59};
  DS_ImageFileLink frontDecoration{u"common_res.dll", 60};
  DS_ImageFileLink backgroundPicture{u"common_res.dll", 5};
  UINTSclaleTo<float> speed{0, 0.02f, 1.0f};  // rate of the motion phase: 0 is 1.0
  MediaParamTB<Point> ballPosition{Point{0, 0}};  // in the 500 × 500 unit frame
  MediaParamT<unsigned int> ballSize{100};        // percent; sets the eye distance
  MediaParamT<unsigned int> lens{0};              // percent; strengthens refraction and pulse
  MediaParamT<int> effectOff{0};                  // non-zero: only the bars; not stored
  MediaParamT<int> decoration1On{1};
  MediaParamT<int> decoration2On{1};
  MediaParamT<int> frontDecorationOn{0};
  MediaParamT<int> backgroundMode{0};  // 1: the background picture; otherwise the gradient
  MediaParamT<int> motion{3};          // 0 none, 1 scroll left, 2 scroll right, 3 pulse
  MediaColor gradientTop{0};           // 0x00BBGGRR
  MediaColor gradientBottom{0};

 private:
  void CreateProceduralTextures();
  void CreateQuads();
  void LoadDecorations();
  void UpdateLens();
  void PlaceScrollQuads();
  void DrawScrollingScene();
  void DrawBallQuad(gfx::Device& device, const std::shared_ptr<gfx::VertexBuffer>& buffer);
  float InverseWholeAspect() const;
  base::Matrix StageOneMatrix(bool refractionPass, float x, float y, float width,
                              float height) const;

  std::shared_ptr<gfx::Texture> bumpTexture_, maskTexture_, gradientTexture_;
  TextureRecord background_;
  std::shared_ptr<gfx::Texture> decorations_[3];
  std::shared_ptr<gfx::VertexBuffer> ballBuffer_, frontBuffer_;
  std::array<RhwColorQuad, 4> bars_;
  TexturedQuad ballBackground_;
  std::shared_ptr<gfx::Texture> backgroundInUse_;
  TexturedQuad scrollQuads_[2];
  Lens lens_{kEyeDistance, 1.0f, 0, 0};
  float fitX_ = 1, fitY_ = 1;
  float panX_ = 0, panY_ = 0;  // pixels
  int32_t ballLayoutMode_ = 1, savedBallLayoutMode_ = 1;
  float zoomX_ = 1, zoomY_ = 1;
  bool pushedSize_ = false;
  uint32_t savedWidth_ = 0, savedHeight_ = 0;
  base::Matrix stageOneMatrix_ = base::Matrix::Identity();
  float pulse_ = 0;
  float scrollFraction_ = 0;  // of a screen width, 0..1
};
