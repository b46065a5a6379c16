#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "base/math.h"
#include "effects/brushes/brush.h"
#include "render/frame.h"
#include "render/quad.h"

// Fire brush: animated flames inside a four-cornered area of the picture. Unlike the other
// brushes it draws its own 9 x 9 vertex grid spanning the area (picture pixels, placed
// through the screen layout's transforms); its effect (92, with a vertex function) colours
// the grid from a flame pattern and a noise texture scrolled at three speeds, tinted
// between two colours and limited by the mask. The area's corners: P0 top of the flames
// at texture (0, 0), P1 their base at (0, 1), P2 and P3 the same across at u = 1 / tiling.
class DS_FireFX : public DS_FX_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_FireFX";
  static constexpr int32_t kVersion = 2;
  static constexpr int64_t kEffectId = 92;
  static constexpr int64_t kPatternId = 93;
  static constexpr int64_t kNoiseId = 8;

  static constexpr uint32_t kGridSide = 9;  // vertices along each side
  static constexpr uint32_t kGridVertices = kGridSide * kGridSide;
  static constexpr uint32_t kGridCells = kGridSide - 1;
  static constexpr uint32_t kGridTriangles = 2 * kGridCells * kGridCells;
  static constexpr uint32_t kGridIndices = 3 * kGridTriangles;

  // The constants of one frame that do not come from the screen layout.
  struct Constants {
    float c11[2], c12[2], c13[2];  // the noise's three scroll offsets
    float colorK1[3];              // near end of the colour ramp (fireColor2)
    float colorK2[3];              // far end (fireColor1) minus near end
    float brightness;
    float density;
  };

  DS_FireFX();
  // Copies every stored field and shares the textures; the grid is built by Prepare.
  DS_FireFX(const DS_FireFX& other);

  // Version 1 stores only the "DS_FX_Constructor" section: every fire field keeps its
  // default.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  // The effect and mask, the first frames of the pattern and noise images (empty when an
  // image has none), then the grid's buffers, filled from fireArea and tiling.
  void Prepare(std::shared_ptr<gfx::Texture>& maskSlot) override;
  // Skipped without its effect, either texture or the grid's buffers.
  bool CanDraw() const override;
  // The grid: the bounding box of the fire area's corners.
  PictureRect DrawnArea(uint32_t width, uint32_t height) const override;
  // Sets the constants and draws the grid through the layer's indexed service with
  // technique "Main", whatever `chained` holds. A chained fire first copies the scene so
  // far into its target: its grid covers only part of the picture.
  void Render(DS_ABRender& layer) override;

  Constants ComputeConstants() const;
  // 1 / tiling: the grid's u at the P2 / P3 side. A tiling of 0 counts as 1.
  float TextureWidth() const;
  // The grid's vertices: row r (0..8) runs from P0 + (P2 - P0) r / 8 to
  // P1 + (P3 - P1) r / 8, position and texture coordinates interpolated alike.
  static void FillGrid(const std::array<base::Vec3, 4>& corners, float textureWidth,
                       PosTexVertex* vertices);
  // Two triangles per cell: 9a + j, 9a + j + 1, 9(a + 1) + j, 9(a + 1) + j, 9a + j + 1,
  // 9(a + 1) + j + 1.
  static void FillIndices(uint16_t* indices);

  MediaQuad fireArea;                              // P0..P3 in picture pixels
  MediaColor fireColor1{0xFFFF};                   // far end of the colour ramp, 0x00BBGGRR
  MediaColor fireColor2{0xFF};                     // near end
  MediaParamT<int> fireFlag{0};                    // stored, not used for drawing
  DS_ImageFileLink patternLink;                    // flame pattern
  DS_ImageFileLink noiseLink;                      // noise
  MediaParamTB<int> fireValue{0};                  // stored, not used for drawing
  UINTSclaleTo<float> density{100, 0.01f, -1.0f};  // "Density"; 100 is 0
  UINTSclaleTo<float> brightness{15, 0.02f};       // "Brightness"; 15 is 0.3
  UINTSclaleTo<float> tiling{100, 0.01f};          // u runs 0 .. 1 / tiling; 100 is 1
  std::shared_ptr<gfx::Texture> pattern;
  std::shared_ptr<gfx::Texture> noise;
  DS_SimpleMesh<PosTexVertex> fireMesh;  // triangle list; world matrix stays identity
  std::shared_ptr<gfx::IndexBuffer> indexBuffer;
  uint32_t gridColumns = kGridCells, gridRows = kGridCells;

 private:
  void BuildGrid();
};
