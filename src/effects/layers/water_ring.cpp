/*
 * Simulates a rippling water surface and draws the layer's picture, or the rendered slide, through
 * it as a lit, textured mesh. WaterGrid keeps a height field of cells and sizes it in Build. It
 * fills a spiral index strip once per buffer creation, and on each Simulate it runs several Steps
 * and then rewrites every vertex with a refracted texture coordinate taken from the shared
 * refraction table. DS_WaterRingLight turns its stored parameters into the grid's constants and
 * rebuilds the grid on prepare, activation and picture change. Each frame it drops disturbances on
 * a clock before stepping, and DrawWater sets texture stages, transforms and lighting around the
 * grid's draw. Device loss releases only the buffers; the cells keep their ripples, and reset
 * re-creates whichever buffer is missing.
 */
#include "effects/layers/water_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/log.h"
#include "base/random.h"
#include "document/factory.h"
#include "render/screen_layout.h"

namespace {
// Registers the layer in the layer registry under its class name with the key "water-surface", as
// a kind of DS_2D_Light.
const RegisterClass<DS_WaterRingLight, DS_2D_Light> kRegistration(GetLayerRegistry(),
                                                                   u"DS_WaterRingLight", "water-surface");

// Ratio of the refraction indices, used in the table: the sine of the refracted angle is the sine
// of incidence divided by this.
constexpr float kWaterIndex = 1.333f;
// The weights of the neighbours in a step: the four diagonal ones and the four edge ones
// sum to 1 (as stored floats).
constexpr float kDiagonalWeight = 0.083333336f;
constexpr float kEdgeWeight = 0.16666667f;
// Fraction of the gap between a cell's height and its neighbours' weighted mean that is added to
// its velocity in each step.
constexpr float kPull = 0.25f;

// n made even by clearing its lowest bit, then kept within [lowest, highest].
uint32_t EvenWithin(double n, uint32_t lowest, uint32_t highest) {
  // Truncates first, so negatives become 0 and anything past highest becomes highest. Example: 7.9
  // gives 7, then 6; 3 gives 2, then lowest 4.
  const double clamped = std::clamp(std::trunc(n), 0.0, static_cast<double>(highest));
  return std::max(static_cast<uint32_t>(clamped) & ~1u, lowest);
}

// For a = i/256 as the cosine of incidence, s is the sine of incidence, refracted is the refracted
// sine and c its cosine. k1 = 1.333·c − a and k2 = −1/1.333.
std::array<RefractionEntry, 256> BuildRefractionTable() {
  std::array<RefractionEntry, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    const double a = i / 256.0;
    const double s = std::sin(std::acos(a));
    const double refracted = s / kWaterIndex;
    const double c = std::cos(std::asin(refracted));
    // fade is at most 255³, below 2²⁴, so shifting bits 16..23 left by 8 fills only the alpha
    // byte. Example: i = 0 gives 0xFD02FF, masked to 0xFD0000, giving alpha 0xFD; i = 255 gives
    // alpha 0.
    const uint32_t fade = (255 - i) * (255 - i) * (255 - i);
    table[i] = {static_cast<float>(kWaterIndex * c - a), -1.0f / kWaterIndex,
                (fade & 0xFFFF0000u) << 8};
  }
  return table;
}

}  // namespace

const std::array<RefractionEntry, 256>& RefractionTable() {
  // A function-local static, so the table is built once, even when first calls come from several
  // threads.
  static const std::array<RefractionEntry, 256> table = BuildRefractionTable();
  return table;
}

// ---------------------------------------------------------------------------------------
// The grid

bool WaterGrid::Build(float width, float height, float rowFactor, float columnFactor,
                      gfx::Device* device) {
  // Everything is reset before validation, so a rejected call leaves no cells, no buffers, size 0
  // and inverses of 1.
  ReleaseBuffers();
  cells_.clear();
  indexCount_ = vertexCount_ = 0;
  width_ = height_ = 0;
  inverseWidth_ = inverseHeight_ = 1;
  const bool usable = std::isfinite(width) && std::isfinite(height) && std::isfinite(rowFactor) &&
                      std::isfinite(columnFactor) && width > 0 && height > 0 && rowFactor > 0 &&
                      columnFactor > 0;
  if (!usable)
    return false;
  // In double precision, so that huge densities clamp instead of overflowing; the rows
  // follow the column count before it was made even.
  const double n = std::trunc(static_cast<double>(columnFactor) * 128);
  constexpr uint32_t kLongestSide = kMaxVertices / kMinSide;
  columns_ = EvenWithin(n, kMinSide, kLongestSide);
  // Example: a 40 × 30 surface with row factor 1 gives trunc(128 × 0.75) = 96 rows, so 12288
  // vertices.
  rows_ = EvenWithin(n * (static_cast<double>(height) / width) * rowFactor, kMinSide, kLongestSide);
  // The product is taken in 64 bits so it cannot wrap. Example: 896 × 672 = 602112 exceeds 65536,
  // so the columns become 65536/672 = 97, made even to 96.
  if (static_cast<uint64_t>(columns_) * rows_ > kMaxVertices)
    columns_ = EvenWithin(kMaxVertices / rows_, kMinSide, kLongestSide);
  width_ = width;
  height_ = height;
  inverseWidth_ = 1 / width;
  inverseHeight_ = 1 / height;
  vertexCount_ = columns_ * rows_;
  // Two indices per vertex, because the spiral emits vertices in pairs.
  indexCount_ = 2 * vertexCount_;
  cells_.assign(vertexCount_, Cell{});
  // Without a device this creates nothing, and Draw then returns false.
  CreateBuffers(device);
  return true;
}

std::vector<uint16_t> WaterGrid::SpiralIndices(uint32_t rows, uint32_t columns, uint32_t count) {
  std::vector<uint16_t> indices;
  indices.reserve(count);
  // Stops adding once count indices exist, so the spiral never outgrows the buffer.
  auto emit = [&](uint32_t row, uint32_t column) {
    if (indices.size() < count)
      indices.push_back(static_cast<uint16_t>(row * columns + column));
  };
  // Ring k runs round the rectangle of rows k..rows-1-k and columns k..columns-1-k, each
  // step emitting the vertex on the outer edge, then the one next to it inside.
  for (uint32_t k = 0; k + 1 < rows - k && k + 1 < columns - k && indices.size() < count; ++k) {
    const uint32_t lastRow = rows - 1 - k, lastColumn = columns - 1 - k;
    for (uint32_t c = k; c <= lastColumn; ++c) {
      emit(k, c);
      emit(k + 1, c);
    }
    for (uint32_t r = k + 1; r <= lastRow; ++r) {
      emit(r, lastColumn);
      emit(r, lastColumn - 1);
    }
    // Written as c + 1 > k because c is unsigned: at k = 0, decrementing past 0 wraps c so that c
    // + 1 is 0 and the loop ends.
    for (uint32_t c = lastColumn - 1; c + 1 > k; --c) {
      emit(lastRow, c);
      emit(lastRow - 1, c);
    }
    for (uint32_t r = lastRow - 1; r > k; --r) {
      emit(r, k);
      emit(r, k + 1);
    }
  }
  // Whatever the spiral leaves over repeats its end: degenerate triangles, never a stray
  // one to vertex 0.
  const uint16_t last = indices.empty() ? 0 : indices.back();
  // Indices fit 16 bits because Build caps vertices at 65536, so no index exceeds 65535.
  indices.resize(count, last);
  return indices;
}

void WaterGrid::CreateBuffers(gfx::Device* device) {
  if (!device || vertexCount_ == 0)
    return;
  if (!indexBuffer_) {
    // Size in bytes: two bytes per 16-bit index.
    indexBuffer_ = device->CreateIndexBuffer(indexCount_ * 2, gfx::USAGE_NONE, gfx::FMT_INDEX16,
                                             gfx::POOL_DEFAULT);
    void* data = nullptr;
    // If the lock fails, the buffer is dropped, so Draw refuses to draw and a later CreateBuffers
    // tries again.
    if (indexBuffer_ && indexBuffer_->Lock(0, 0, &data)) {
      const std::vector<uint16_t> indices = SpiralIndices(rows_, columns_, indexCount_);
      std::memcpy(data, indices.data(), indices.size() * sizeof(uint16_t));
      indexBuffer_->Unlock();
    } else {
      indexBuffer_.reset();
    }
  }
  // Left unfilled here; the next Simulate writes every vertex.
  if (!vertexBuffer_) {
    vertexBuffer_ = device->CreateVertexBuffer(vertexCount_ * sizeof(WaterVertex), gfx::USAGE_DYNAMIC,
                                               WaterVertex::kFvf, gfx::POOL_DEFAULT);
  }
}

void WaterGrid::ReleaseBuffers() {
  indexBuffer_.reset();
  vertexBuffer_.reset();
}

void WaterGrid::Push(uint32_t row, uint32_t column, float amount) {
  // Subtracting makes a drop push the surface down.
  cells_[row * columns_ + column].velocity -= amount;
}

void WaterGrid::AddDrop() {
  if (cells_.empty())
    return;
  // The modulo and +1 keep the centre within 1..columns−2, so all eight neighbours stay inside the
  // grid; Build guarantees at least 4 columns and rows.
  const uint32_t c = static_cast<uint32_t>(ds_rand()) % (columns_ - 2) + 1;
  const uint32_t r = static_cast<uint32_t>(ds_rand()) % (rows_ - 2) + 1;
  const float s = dropStrength;
  // The weights 0.25 + 4 × 0.125 + 4 × 0.0625 sum to 1, so one drop adds dropStrength in total.
  Push(r, c, 0.25f * s);
  for (const auto& [dr, dc] : {std::pair{0, -1}, {0, 1}, {-1, 0}, {1, 0}})
    Push(r + dr, c + dc, 0.125f * s);
  for (const auto& [dr, dc] : {std::pair{-1, -1}, {-1, 1}, {1, -1}, {1, 1}})
    Push(r + dr, c + dc, 0.0625f * s);
}

void WaterGrid::Step() {
  if (cells_.empty())
    return;
  double sum = 0;
  for (uint32_t r = 0; r < rows_; ++r) {
    for (uint32_t c = 0; c < columns_; ++c) {
      Cell& cell = cells_[r * columns_ + c];
      // Borders are zeroed in every step, so waves die at the edge.
      if (r == 0 || c == 0 || r + 1 == rows_ || c + 1 == columns_) {
        cell = {};
        continue;
      }
      // Neighbours are read before any height changes, since heights move only in the second loop,
      // so each step's velocities use the previous heights.
      const float diagonal = Height(r - 1, c - 1) + Height(r - 1, c + 1) + Height(r + 1, c - 1) +
                             Height(r + 1, c + 1);
      const float edge = Height(r - 1, c) + Height(r + 1, c) + Height(r, c - 1) + Height(r, c + 1);
      const float average = diagonal * kDiagonalWeight + edge * kEdgeWeight;
      // Example: v = 0, h = 0 and average −0.1 give velocity −0.025.
      cell.velocity = cell.velocity * damping + (average - cell.height) * kPull;
      sum += cell.height + cell.velocity;
    }
  }
  // The sum is divided by every vertex, borders included. Subtracting the mean keeps the overall
  // level from drifting away from 0.
  const float mean = static_cast<float>(sum / vertexCount_);
  for (Cell& cell : cells_)
    cell.height += cell.velocity * waveGain - mean;
}

WaterVertex WaterGrid::VertexAt(uint32_t r, uint32_t c, const base::Vec3& eye) const {
  // Neighbours wrap around at the edges, where the heights are held near 0 anyway.
  const uint32_t up = (r + rows_ - 1) % rows_, down = (r + 1) % rows_;
  const uint32_t left = (c + columns_ - 1) % columns_, right = (c + 1) % columns_;
  WaterVertex v{};
  // Example: c = 0 gives −width/2 and c = columns−1 gives +width/2; rows span z the same way.
  v.x = -width_ * 0.5f + static_cast<float>(c) * width_ / static_cast<float>(columns_ - 1);
  v.y = Height(r, c);
  v.z = -height_ * 0.5f + static_cast<float>(r) * height_ / static_cast<float>(rows_ - 1);
  const float gx = (Height(up, left) - Height(down, right)) - (Height(up, right) - Height(down, left)) +
                   (Height(r, left) - Height(r, right));
  const float gz = (Height(up, left) - Height(down, right)) + (Height(up, c) - Height(down, c)) +
                   (Height(up, right) - Height(down, left));
  // The fixed y of 1 gives a flat surface the normal (0, 1, 0).
  const base::Vec3 normal = base::Vec3Normalize({gx, 1, gz});
  v.nx = normal.x;
  v.ny = normal.y;
  v.nz = normal.z;

  const base::Vec3 toEye = base::Vec3Normalize({eye.x - v.x, eye.y - v.y, eye.z - v.z});
  // A normal turned away from the eye would index before the table: kept within it.
  const float cosine = base::Vec3Dot(toEye, normal) * 255;
  const int k = std::isfinite(cosine) ? std::clamp(static_cast<int>(std::lround(cosine)), 0, 255) : 0;
  const RefractionEntry& entry = RefractionTable()[k];
  v.color = entry.color;
  const base::Vec3 d{entry.k2 * (toEye.x + entry.k1 * normal.x), entry.k2 * (toEye.y + entry.k1 * normal.y),
                     entry.k2 * (toEye.z + entry.k1 * normal.z)};
  // Where the refracted ray leaves the sphere under the surface, scaled by the
  // refraction factor. A ray that would miss it (pictures wider than about 2.2:1 reach
  // past the sphere) leaves at the nearest point instead of giving no number at all.
  const base::Vec3 p{v.x, v.y - kSphereHeight, v.z};
  // The ray p + t·d meets the sphere where t² + b·t + q = 0 for a unit d; the larger root is
  // taken, which is the exit.
  const float b = 2 * base::Vec3Dot(d, p);
  const float q = base::Vec3Dot(p, p) - kSphereRadius * kSphereRadius;
  const float t = (std::sqrt(std::max(b * b - 4 * q, 0.0f)) - b) * 0.5f * refraction;
  // Example: refraction 0.2 gives a shrink of 0.99; refraction 0 gives t = 0, shrink 1, and u =
  // x/width + 0.5, which runs 0..1 across the grid.
  const float shrink = 1 - refraction * 0.05f;
  v.u = shrink * ((v.x + d.x * t) * inverseWidth_) + 0.5f;
  v.v = shrink * ((v.z + d.z * t) * inverseHeight_) + 0.5f;
  return v;
}

void WaterGrid::Simulate(const base::Vec3& eye) {
  // The steps run even without a vertex buffer, so ripples go on while the device is lost.
  for (int i = 0; i < kStepsPerFrame; ++i)
    Step();
  if (!vertexBuffer_)
    return;
  void* data = nullptr;
  // A failed lock skips this frame's vertices only.
  if (!vertexBuffer_->Lock(0, 0, &data))
    return;
  auto* out = static_cast<WaterVertex*>(data);
  // Row-major order, matching the indices row × columns + column.
  for (uint32_t r = 0; r < rows_; ++r) {
    for (uint32_t c = 0; c < columns_; ++c)
      *out++ = VertexAt(r, c, eye);
  }
  vertexBuffer_->Unlock();
}

bool WaterGrid::Draw(gfx::Device& device) const {
  // Fewer than 3 indices make no triangle.
  if (!vertexBuffer_ || !indexBuffer_ || indexCount_ < 3)
    return false;
  device.SetFVF(WaterVertex::kFvf);
  device.SetStreamSource(0, vertexBuffer_, 0, sizeof(WaterVertex));
  device.SetIndices(indexBuffer_);
  // A strip of n indices makes n − 2 triangles.
  device.DrawIndexedPrimitive(gfx::PT_TRIANGLESTRIP, 0, 0, vertexCount_, 0, indexCount_ - 2);
  return true;
}

// ---------------------------------------------------------------------------------------
// The layer: stored form

void DS_WaterRingLight::Read(DS_IOF_Virtual& stream, int32_t version) {
  // Streams older than version 2 hold only the mode, so the other parameters keep their defaults.
  if (version >= 2) {
    ReadParam(stream, waveGain);
    ReadParam(stream, rowDensity);
    ReadParam(stream, columnDensity);
    ReadParam(stream, dropStrength);
    ReadParam(stream, damping);
    ReadParam(stream, refraction);
    ReadParam(stream, dropRate);
    ReadParam(stream, specular);
    ReadParam(stream, shininess);
  }
  ReadParam(stream, mode);
  // The base section comes last, matching Write, which writes it inside the object section after
  // the mode.
  ReadBaseSection(stream);
}

void DS_WaterRingLight::Write(DS_IOF_Virtual& stream) const {
  // The section object brackets everything written below it.
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "wave gain", waveGain);
  WriteNamedParam(stream, "row density", rowDensity);
  WriteNamedParam(stream, "column density", columnDensity);
  WriteNamedParam(stream, "drop strength", dropStrength);
  WriteNamedParam(stream, "damping", damping);
  WriteNamedParam(stream, "refraction", refraction);
  WriteNamedParam(stream, "drop rate", dropRate);
  WriteNamedParam(stream, "specular", specular);
  WriteNamedParam(stream, "shininess", shininess);
  WriteNamedParam(stream, "water mode", mode);
  WriteFields(stream);  // the base section, inside the object
}

// ---------------------------------------------------------------------------------------
// The layer: constants

float DS_WaterRingLight::WaveGainFor(unsigned int value) {
  // Examples: 0 gives 1 and 50 gives 2.
  return static_cast<float>(value) * 0.02f + 1.0f;
}

float DS_WaterRingLight::DropStrengthFor(unsigned int value) {
  // Example: the default 50 gives 0.45.
  return static_cast<float>(value) * 0.01f * 0.7f + 0.1f;
}

float DS_WaterRingLight::DampingFor(unsigned int value) {
  const float p = static_cast<float>(value);
  // Two slopes meeting at 50: 0 gives 0.9, 49 gives 0.9882, 50 gives 0.99, 100 gives 0.999.
  return value < 50 ? p * 0.09f * 0.02f + 0.9f : (p - 50) * 0.009f * 0.02f + 0.99f;
}

float DS_WaterRingLight::RefractionFor(unsigned int value) {
  // Example: the default 20 gives 0.2.
  return static_cast<float>(value) * 0.01f;
}

float DS_WaterRingLight::DensityFactorFor(unsigned int value) {
  // Examples: 0 gives 1 and 100 gives 2.
  return static_cast<float>(value) * 0.01f + 1.0f;
}

float DS_WaterRingLight::PictureAspect() const {
  const TextureRecord& record = PictureRecord();
  // Height over width, and 0 when the picture has no size, which callers treat as no picture.
  if (record.width == 0 || record.height == 0)
    return 0;
  return static_cast<float>(record.height) / static_cast<float>(record.width);
}

// ---------------------------------------------------------------------------------------
// The layer: preparation and device

void DS_WaterRingLight::Prepare() {
  DS_2D_Light::Prepare();
  // Builds the shared table now rather than at the first vertex write.
  RefractionTable();
  // A camera turned to look down the y axis, placed at kEye; the view is its inverse.
  camera_ = base::MatrixRotationX(-std::numbers::pi_v<float> / 2);
  camera_(3, 0) = kEye.x;
  camera_(3, 1) = kEye.y;
  camera_(3, 2) = kEye.z;
  // If the inverse fails, the view falls back to identity rather than staying undefined.
  if (!base::MatrixInverse(camera_, &view_))
    view_ = base::Matrix::Identity();
  RebuildGrid();
}

void DS_WaterRingLight::RebuildGrid() {
  grid_.waveGain = WaveGainFor(waveGain.value());
  grid_.dropStrength = DropStrengthFor(dropStrength.value());
  grid_.damping = DampingFor(damping.value());
  grid_.refraction = RefractionFor(refraction.value());
  const float aspect = PictureAspect();
  if (aspect <= 0) {
    // No picture: no surface to build (its width would be infinite).
    grid_.Build(0, 0, 1, 1, Device());
    LogLine("water surface: no picture, no water drawn");
    return;
  }
  // Example: an 800 × 600 picture (aspect 0.75) gives a 40 × 30 surface. A drop is added only when
  // Build succeeds.
  if (grid_.Build(kGridHeight / aspect, kGridHeight, DensityFactorFor(rowDensity.value()),
                  DensityFactorFor(columnDensity.value()), Device()))
    grid_.AddDrop();
}

void DS_WaterRingLight::ApplyLighting() const {
  gfx::Device* device = Device();
  if (!device)
    return;
  gfx::Light light;
  light.type = gfx::LIGHT_DIRECTIONAL;
  light.diffuse = lightColor;
  light.specular = {1, 1, 1, 0};
  light.direction = lightDirection;
  device->SetLight(0, light);
  device->LightEnable(0, true);
  gfx::Material material;
  // A black diffuse material, so lighting adds only the specular glints.
  material.diffuse = {0, 0, 0, 1};
  const float s = specular.derived();
  material.specular = {s, s, s, 0};
  material.power = shininess.derived();
  device->SetMaterial(material);
}

void DS_WaterRingLight::OnActivate() {
  RebuildGrid();
}

void DS_WaterRingLight::OnPictureChanged() {
  DS_2D_Light::OnPictureChanged();
  RebuildGrid();
}

void DS_WaterRingLight::OnResetDevice() {
  // The base's states, the resource store's objects and the render targets first, so that
  // everything else on the slide keeps what it expects; the water's own states follow.
  DS_2D_Light::OnResetDevice();
  gfx::Device* device = Device();
  if (!device)
    return;
  ApplyLighting();
  // Mirror addressing reflects refracted coordinates that fall outside 0..1 back into the picture.
  device->SetSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
  device->SetSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
  device->SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_MIRROR);
  device->SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_MIRROR);
  // The surface is the show's and moves on; only what device loss took is made again.
  grid_.CreateBuffers(device);
}

void DS_WaterRingLight::OnLostDevice() {
  DS_2D_Light::OnLostDevice();
  // The buffers are released here so that the reset's CreateBuffers makes them again.
  grid_.ReleaseBuffers();
}

base::Matrix DS_WaterRingLight::ProjectionFor(uint32_t width, uint32_t height) const {
  const float aspect = PictureAspect();
  if (width == 0 || height == 0 || aspect <= 0)
    return base::Matrix::Identity();
  const float d = static_cast<float>(width) / static_cast<float>(height);
  float halfWidth, halfHeight;
  // Example: a 0.75 picture in a 1920 × 1080 view (d ≈ 1.78) gives 1.33 > 1, so the half sizes are
  // 26.7 × 15 and space is spare at the sides. In a 1024 × 1024 view, 0.75 ≤ 1 gives 20 × 20, with
  // space spare above and below.
  if (aspect * d > 1) {
    halfWidth = d * kGridHeight * 0.5f;
    halfHeight = kGridHeight * 0.5f;
  } else {
    halfWidth = kGridHeight / aspect * 0.5f;
    halfHeight = halfWidth / d;
  }
  // The depth range −1..2000 takes in the eye 120 units above the surface.
  return base::MatrixOrthoOffCenterRH(-halfWidth, halfWidth, -halfHeight, halfHeight, -1, 2000);
}

// ---------------------------------------------------------------------------------------
// The layer: every frame

bool DS_WaterRingLight::AdvanceDropClock(double seconds) {
  if (seconds < lastDropTime_)
    lastDropTime_ = seconds;
  const float rate = dropRate.derived();
  // Written as !(x > y) so that a NaN time also yields no drop. Example: rate 0.5 needs more than
  // 2 seconds since the last drop.
  if (rate <= 0 || !(seconds - lastDropTime_ > 1.0 / rate))
    return false;
  grid_.AddDrop();
  lastDropTime_ = seconds;
  return true;
}

void DS_WaterRingLight::FrameMove(double seconds) {
  DS_2D_Light::FrameMove(seconds);
  // The drop comes before the steps, so it already ripples in this frame.
  AdvanceDropClock(seconds);
  grid_.Simulate(kEye);
}

void DS_WaterRingLight::DrawPicture(bool /*clearOnly*/) {
  // Mode 1 draws the picture into the render-target pass; DrawBars then shows the water.
  if (mode.value() == 1) {
    DS_2D_Light::DrawPicture(false);  // into the render-target pass
    return;
  }
  DrawWater(PictureTexture());
}

void DS_WaterRingLight::DrawBars() {
  if (mode.value() == 1) {
    // The water is drawn with the pair's current target as its texture, then the bars on top.
    RenderTargetPair& targets = EndRenderTarget(true);
    DrawWater(targets.current());
  }
  DS_2D_Light::DrawBars();
}

base::Matrix DS_WaterRingLight::WaterView() const {
  const float w = grid_.width(), h = grid_.height();
  // The layout moves the picture by p -> p × s + t in picture pixels (camera, then zoom);
  // the same move in grid units, with the camera's y pointing up where pixels point down.
  const ScreenLayout& layout = Layout();
  // The chain's diagonal gives the zoom, and its translation row gives the pan in picture pixels.
  const base::Matrix chain = layout.cameraMatrix() * layout.zoomTranslation() * layout.zoomScale();
  const float pw = static_cast<float>(PictureWidth()), ph = static_cast<float>(PictureHeight());
  // Pixels converted to grid units. Example: a 100-pixel pan on an 800-pixel picture with a
  // 40-unit grid moves 5 units.
  const float tx = pw > 0 ? chain(3, 0) * w / pw : 0;
  const float ty = ph > 0 ? -chain(3, 1) * h / ph : 0;
  return base::MatrixTranslation(w * 0.5f, 0, h * 0.5f) * view_ *
         base::MatrixScaling(chain(0, 0), chain(1, 1), 1) * base::MatrixTranslation(tx, ty, 0) *
         base::MatrixTranslation(-w * 0.5f, h * 0.5f, 0);
}

void DS_WaterRingLight::DrawWater(const std::shared_ptr<gfx::Texture>& texture) {
  gfx::Device* device = Device();
  // An empty grid, such as one with no picture, draws nothing.
  if (!device || grid_.vertexCount() == 0)
    return;
  // Colour and alpha come from the texture alone; the specular glint is added after this stage.
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_CURRENT);
  // Stage 1 is switched off so that no texture left bound there blends in.
  device->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
  device->SetTextureStageState(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
  device->SetTransform(gfx::TS_WORLD, world_);
  device->SetTransform(gfx::TS_VIEW, WaterView());
  device->SetTransform(gfx::TS_PROJECTION, projection());
  device->SetTexture(0, texture);
  ApplyLighting();
  // Lit only here: the glints are the specular term added after the texture; everything
  // else on the slide draws unlit, as the image layer leaves the device.
  device->SetRenderState(gfx::RS_LIGHTING, 1);
  device->SetRenderState(gfx::RS_SPECULARENABLE, 1);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
  // No depth test, and no culling, since the strip's triangles do not all face the same way.
  device->SetRenderState(gfx::RS_ZENABLE, 0);
  device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  grid_.Draw(*device);
  // Lighting and specular are switched off again, and the layout's transforms are restored for
  // whatever draws next.
  device->SetRenderState(gfx::RS_LIGHTING, 0);
  device->SetRenderState(gfx::RS_SPECULARENABLE, 0);
  Layout().ApplyTransforms();
}
