#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/math.h"
#include "gfx/device.h"
#include "scene/image_layer.h"

// A vertex of the water grid: position, normal, diffuse colour (ARGB, only its alpha is
// used) and the texture coordinate into the picture.
struct WaterVertex {
  static constexpr uint32_t kFvf = gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;
  float x, y, z;
  float nx, ny, nz;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(WaterVertex) == 36 && WaterVertex::kFvf == 0x152);

// One entry of the refraction table, for a = i / 256 taken as the cosine of the angle of
// incidence: the refracted direction is k2 × (V + k1 × N).
struct RefractionEntry {
  float k1, k2;
  uint32_t color;  // alpha = bits 16..23 of (255 - i)^3, red, green and blue 0
};

// The 256-entry table for water (index of refraction 1.333), built on first use and
// shared by every grid of the process.
const std::array<RefractionEntry, 256>& RefractionTable();

// The simulated water surface and its mesh: a height field of columns × rows cells in the
// x-z plane, width × height world units, centred on the origin. Drops disturb it, Step
// spreads, damps and re-centres the heights, and the vertex write refracts each vertex's
// view ray into the picture.
class WaterGrid {
 public:
  static constexpr uint32_t kMaxVertices = 65536;  // 16-bit indices
  static constexpr uint32_t kMinSide = 4;
  static constexpr float kSphereRadius = 35;    // the ray leaves a sphere of this radius
  static constexpr float kSphereHeight = 20;    // centred this far above the mid-point
  static constexpr int kStepsPerFrame = 4;

  WaterGrid() = default;
  WaterGrid(const WaterGrid&) = delete;
  WaterGrid& operator=(const WaterGrid&) = delete;

  // Sizes the grid for a surface of width × height world units: about 128 × columnFactor
  // columns, rows in proportion to height / width × rowFactor, both even and at least 4,
  // at most kMaxVertices vertices in all. Zeroes the cells and re-creates the buffers
  // on `device` (none without one). Returns false, leaving the grid empty, for a size or factor
  // that is not positive and finite.
  bool Build(float width, float height, float rowFactor, float columnFactor, gfx::Device* device);
  // Creates whichever buffer is missing: the spiral strip of indices and the dynamic
  // vertex buffer, on `device`. Nothing without one or on failure; Draw then draws nothing.
  void CreateBuffers(gfx::Device* device);
  void ReleaseBuffers();

  // One drop at a random interior cell (column drawn first, then row), deepest at the
  // centre; nothing on an empty grid.
  void AddDrop();
  // One step of the height field: velocities pulled towards the neighbours' weighted mean
  // and damped, borders held at 0, then the heights moved and the mean level kept at 0.
  void Step();
  // kStepsPerFrame steps, then the vertices for an eye at `eye` (world units). Writes the
  // vertex buffer in place; allocates nothing.
  void Simulate(const base::Vec3& eye);
  // The vertex of cell (row, column) as Simulate writes it.
  WaterVertex VertexAt(uint32_t row, uint32_t column, const base::Vec3& eye) const;
  // The strip of the whole grid; false (nothing drawn) without buffers.
  bool Draw(gfx::Device& device) const;

  // The index strip for a grid of `rows` × `columns` vertices, `count` indices long: a
  // rectangular spiral two vertices wide that winds inward; what the spiral does not
  // fill repeats its last index (degenerate triangles).
  static std::vector<uint16_t> SpiralIndices(uint32_t rows, uint32_t columns, uint32_t count);

  uint32_t columns() const { return columns_; }
  uint32_t rows() const { return rows_; }
  uint32_t vertexCount() const { return vertexCount_; }
  uint32_t indexCount() const { return indexCount_; }
  float width() const { return width_; }
  float height() const { return height_; }
  float HeightAt(uint32_t row, uint32_t column) const { return cells_[row * columns_ + column].height; }
  float VelocityAt(uint32_t row, uint32_t column) const {
    return cells_[row * columns_ + column].velocity;
  }
  const std::shared_ptr<gfx::VertexBuffer>& vertexBuffer() const { return vertexBuffer_; }
  const std::shared_ptr<gfx::IndexBuffer>& indexBuffer() const { return indexBuffer_; }

  float waveGain = 1.0f;      // factor of the velocity when the heights move
  float dropStrength = 0.5f;  // depth of one drop
  float damping = 0.99f;      // velocity kept per step
  float refraction = 0.2f;    // length factor of the refracted ray

 private:
  struct Cell {
    float height = 0, velocity = 0;
  };
  float Height(uint32_t row, uint32_t column) const { return cells_[row * columns_ + column].height; }
  void Push(uint32_t row, uint32_t column, float amount);

  float width_ = 0, height_ = 0;
  float inverseWidth_ = 1, inverseHeight_ = 1;
  uint32_t indexCount_ = 0, vertexCount_ = 0;
  uint32_t columns_ = kMinSide, rows_ = kMinSide;
  std::vector<Cell> cells_;
  std::shared_ptr<gfx::IndexBuffer> indexBuffer_;
  std::shared_ptr<gfx::VertexBuffer> vertexBuffer_;
};

// An image layer whose picture is seen through a rippling water surface. Drops fall at
// the stored rate at random places; the surface is a lit grid seen from straight above,
// each vertex sampling the picture where its refracted view ray leaves a sphere under the
// surface, with specular glints from one directional light. Mode 0 shows the bare
// picture through the water; mode 1 renders the whole slide into the layer's
// render-target pair first and shows that. The layer changes the whole view each frame.
class DS_WaterRingLight : public DS_2D_Light {
 public:
  static constexpr char16_t kClassName[] = u"DS_WaterRingLight";
  static constexpr int32_t kVersion = 2;
  static constexpr float kGridHeight = 30;  // world units; the width follows the picture
  static constexpr base::Vec3 kEye{0, 120, 0};

  DS_WaterRingLight() = default;

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // The grid's constants from the parameters.
  static float WaveGainFor(unsigned int value);
  static float DropStrengthFor(unsigned int value);
  static float DampingFor(unsigned int value);
  static float RefractionFor(unsigned int value);
  static float DensityFactorFor(unsigned int value);

  // The grid is the show's: built when the show is prepared, built afresh from one drop
  // when the slide becomes current or the picture changes, stepped by FrameMove. Views
  // only draw it; a view's layout or a device reset leaves the ripples where they are.
  void Prepare() override;
  // A fresh grid: the ripples start again from one drop.
  void OnActivate() override;
  void OnPictureChanged() override;
  // The base's states and render targets, then the water's light, material and sampler
  // states, and the grid's buffers if device loss took them (their vertices are written
  // by the next FrameMove, before any view draws).
  void OnResetDevice() override;
  void OnLostDevice() override;
  void DrawBars() override;
  void DrawPicture(bool clearOnly) override;
  // The drop clock, then kStepsPerFrame steps of the grid and its vertices.
  void FrameMove(double seconds) override;
  // The surface moves everywhere each frame.
  Damage ChangedArea() const override { return Damage::Everything(); }
  bool NeedsRenderTarget() const override { return mode.value() == 1; }

  // The grid's constants from the parameters, the grid rebuilt for the picture's aspect
  // and one drop; nothing without a picture.
  void RebuildGrid();
  // The drop clock of FrameMove: a drop when more than 1 / drop rate seconds passed since
  // the last; a clock that went back restarts the interval. True when a drop fell.
  bool AdvanceDropClock(double seconds);
  // The grid drawn with `texture` through the current layout and camera.
  void DrawWater(const std::shared_ptr<gfx::Texture>& texture);
  // The view transform of DrawWater: grid units into the ortho camera, zoomed and panned
  // as the layout's camera chain moves the picture.
  base::Matrix WaterView() const;

  const WaterGrid& grid() const { return grid_; }
  WaterGrid& grid() { return grid_; }
  // The orthographic projection that shows the whole grid in a width × height view, the
  // spare space beside or above and below it; the current view's for projection().
  base::Matrix ProjectionFor(uint32_t width, uint32_t height) const;
  base::Matrix projection() const { return ProjectionFor(renderWidth(), renderHeight()); }
  const base::Matrix& view() const { return view_; }
  double lastDropTime() const { return lastDropTime_; }

  MediaParamT<int> mode{0};                   // 0: the picture; 1: the rendered slide
  MediaParamT<unsigned int> waveGain{0};      // gain = value × 0.02 + 1
  MediaParamT<unsigned int> rowDensity{0};    // row factor = value × 0.01 + 1
  MediaParamT<unsigned int> columnDensity{0}; // column factor = value × 0.01 + 1
  MediaParamT<unsigned int> dropStrength{50}; // depth = value × 0.007 + 0.1
  MediaParamT<unsigned int> damping{50};      // 0: 0.9, 50: 0.99, 100: 0.999
  MediaParamT<unsigned int> refraction{20};   // factor = value × 0.01
  // Drops per second: 30 is 0.5. The scale is the float nearest 1/60 as stored.
  UINTSclaleTo<float> dropRate{30, std::bit_cast<float>(0x3C888889u)};
  UINTSclaleTo<float> specular{90, 0.01f};  // grey level of the glints: 90 is 0.9
  // Specular power: 50 is about 40 (the scale is the float just below 0.8).
  UINTSclaleTo<float> shininess{50, std::bit_cast<float>(0x3F4CCCCCu)};

  base::Vec3 lightDirection{0.5f, -1.0f, 1.0f};
  gfx::ColorValue lightColor{1, 1, 1, 1};

 private:
  // Light 0 and the material of the glints.
  void ApplyLighting() const;
  float PictureAspect() const;

  WaterGrid grid_;
  base::Matrix world_ = base::Matrix::Identity();
  base::Matrix view_ = base::Matrix::Identity();
  base::Matrix camera_ = base::Matrix::Identity();
  double lastDropTime_ = 0;  // player seconds
};
