/*
 * Implements the fire brush and registers it under "DS_FireFX" so the document factory can build
 * it. Fire fields are read and written ahead of the shared brush section. Prepare resolves the
 * effect, the mask, and the pattern and noise images, then builds the grid mesh that Render draws
 * in place of the picture quad. CanDraw holds only when every one of these resolved and both grid
 * buffers exist. Render derives the frame's constants from the phase and the two colours, then
 * draws the grid indexed.
 */
#include "effects/brushes/fire_fx.h"

#include <algorithm>

#include "document/ab_render.h"
#include "document/factory.h"
#include "document/resource_library.h"
#include "render/render_device.h"
#include "render/screen_layout.h"

namespace {

const RegisterClass<DS_FireFX, DS_ABObj_Constructor> kRegistration(GetConstructorRegistry(),
                                                                   u"DS_FireFX", "fire");

PosTexVertex Lerp(const PosTexVertex& a, const PosTexVertex& b, float t) {
  // t = 0 gives a, t = 1 gives b, and t = 0.5 the midpoint. Position and texture coordinates are
  // interpolated alike.
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
          a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

}  // namespace

DS_FireFX::DS_FireFX()
    : patternLink(kBuiltInLibraryName, kPatternId), noiseLink(kBuiltInLibraryName, kNoiseId) {
  // New fires point at built-in resources: the effect, pattern and noise links all name
  // kBuiltInLibraryName.
  StoreWithoutNotify(effectLink, {kBuiltInLibraryName, kEffectId});
  speed.SetScale(0.02f);
  SetValue(speed, 50u, nullptr);
  fireMesh.primitiveType = gfx::PT_TRIANGLELIST;
}

// fireMesh and indexBuffer are left out of the copy, so a clone shares no GPU buffers. Prepare
// builds its own.
DS_FireFX::DS_FireFX(const DS_FireFX& other)
    : DS_FX_Constructor(other),
      fireArea(other.fireArea),
      fireColor1(other.fireColor1),
      fireColor2(other.fireColor2),
      fireFlag(other.fireFlag),
      patternLink(other.patternLink),
      noiseLink(other.noiseLink),
      fireValue(other.fireValue),
      density(other.density),
      brightness(other.brightness),
      tiling(other.tiling),
      pattern(other.pattern),
      noise(other.noise) {
  fireMesh.primitiveType = gfx::PT_TRIANGLELIST;
}

void DS_FireFX::Read(DS_IOF_Virtual& stream, int32_t version) {
  // Version-1 files hold no fire fields, so those keep their constructor defaults.
  if (version > 1) {
    ReadParam(stream, fireArea);
    ReadParamWithoutNotify(stream, fireColor1);
    ReadParamWithoutNotify(stream, fireColor2);
    ReadParamWithoutNotify(stream, fireFlag);
    ReadParam(stream, patternLink);
    ReadParam(stream, noiseLink);
    ReadParamWithoutNotify(stream, fireValue);
    ReadParam(stream, density);
    ReadParam(stream, brightness);
    ReadParam(stream, tiling);
  }
  // The shared section follows the fire fields, matching Write's order.
  ReadSection(stream);
}

void DS_FireFX::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "fire area", fireArea);
  WriteNamedParam(stream, "color 1", fireColor1);
  WriteNamedParam(stream, "color 2", fireColor2);
  WriteNamedParam(stream, "flag", fireFlag);
  WriteNamedParam(stream, "pattern", patternLink);
  WriteNamedParam(stream, "noise", noiseLink);
  WriteNamedParam(stream, "value", fireValue);
  WriteNamedParam(stream, "density", density);
  WriteNamedParam(stream, "brightness", brightness);
  WriteNamedParam(stream, "tiling", tiling);
  WriteSection(stream);
}

std::unique_ptr<DS_FX_Constructor> DS_FireFX::Clone() const {
  return std::make_unique<DS_FireFX>(*this);
}

void DS_FireFX::Prepare(std::shared_ptr<gfx::Texture>& maskSlot) {
  DS_FX_Constructor::Prepare(maskSlot);
  pattern = FirstImageFrame(patternLink.value());
  noise = FirstImageFrame(noiseLink.value());
  // The grid is built last, once fireArea and tiling hold their read values.
  BuildGrid();
}

bool DS_FireFX::CanDraw() const {
  return effect && pattern && noise && fireMesh.vertexBuffer && indexBuffer;
}

PictureRect DS_FireFX::DrawnArea(uint32_t /*width*/, uint32_t /*height*/) const {
  // The grid's world matrix stays identity: its vertices are these picture pixels.
  const base::Vec3 first = fireArea.corners[0].value();
  // Starting from the first corner, rather than from zeros, keeps a fire area lying entirely at
  // positive coordinates from being stretched to the origin. Corners at x 10 and 300 and y 20 and
  // 200 give {10, 20, 300, 200}.
  PictureRect area{first.x, first.y, first.x, first.y};
  for (const auto& corner : fireArea.corners) {
    const base::Vec3 p = corner.value();
    area.left = std::min(area.left, p.x), area.right = std::max(area.right, p.x);
    area.top = std::min(area.top, p.y), area.bottom = std::max(area.bottom, p.y);
  }
  return area;
}

float DS_FireFX::TextureWidth() const {
  const float t = tiling.derived();
  // A tiling of 100 derives 1.0 and gives a width of 1. A tiling deriving 0.5 gives 2.
  return t != 0.0f ? 1.0f / t : 1.0f;
}

void DS_FireFX::FillGrid(const std::array<base::Vec3, 4>& corners, float textureWidth,
                         PosTexVertex* vertices) {
  const auto corner = [&](int i, float u, float v) {
    return PosTexVertex{corners[i].x, corners[i].y, corners[i].z, u, v};
  };
  // u is 0 on the P0/P1 side and textureWidth on the P2/P3 side. v is 0 at P0 and P2 and 1 at P1
  // and P3.
  const PosTexVertex p0 = corner(0, 0, 0), p1 = corner(1, 0, 1);
  const PosTexVertex p2 = corner(2, textureWidth, 0), p3 = corner(3, textureWidth, 1);
  const auto cells = static_cast<float>(kGridCells);
  for (uint32_t r = 0; r < kGridSide; ++r) {
    const PosTexVertex left = Lerp(p0, p2, static_cast<float>(r) / cells);
    const PosTexVertex right = Lerp(p1, p3, static_cast<float>(r) / cells);
    for (uint32_t k = 0; k < kGridSide; ++k)
      vertices[k + kGridSide * r] = Lerp(left, right, static_cast<float>(k) / cells);
  }
}

void DS_FireFX::FillIndices(uint16_t* indices) {
  for (uint32_t a = 0; a < kGridCells; ++a) {
    for (uint32_t j = 0; j < kGridCells; ++j) {
      // For the cell a = 0, j = 0, here is 0 and below is 9, giving triangles (0, 1, 9) and (9, 1,
      // 10). The 64 cells produce kGridIndices = 384 indices.
      const auto here = static_cast<uint16_t>(kGridSide * a + j);
      const auto below = static_cast<uint16_t>(kGridSide * (a + 1) + j);
      const uint16_t cell[6] = {
          here,  static_cast<uint16_t>(here + 1), below,
          below, static_cast<uint16_t>(here + 1), static_cast<uint16_t>(below + 1)};
      for (uint16_t index : cell)
        *indices++ = index;
    }
  }
}

void DS_FireFX::BuildGrid() {
  // The old buffers are dropped first, so any early return below leaves CanDraw false rather than
  // drawing a stale grid.
  fireMesh.vertexBuffer.reset();
  indexBuffer.reset();
  fireMesh.vertexCount = static_cast<int32_t>(kGridVertices);
  fireMesh.primitiveCount = static_cast<int32_t>(kGridTriangles);
  gfx::Device* device = RenderDevice();
  if (!device)
    return;
  auto vertices =
      device->CreateVertexBuffer(kGridVertices * sizeof(PosTexVertex), gfx::USAGE_WRITEONLY,
                                 PosTexVertex::kFvf, gfx::POOL_MANAGED);
  auto indices = device->CreateIndexBuffer(kGridIndices * sizeof(uint16_t), gfx::USAGE_WRITEONLY,
                                           gfx::FMT_INDEX16, gfx::POOL_MANAGED);
  void* data = nullptr;
  // An early return discards the new buffers, and both members stay empty.
  if (!vertices || !vertices->Lock(0, 0, &data) || !data)
    return;
  std::array<base::Vec3, 4> corners;
  for (size_t i = 0; i < corners.size(); ++i)
    corners[i] = fireArea.corners[i].value();
  FillGrid(corners, TextureWidth(), static_cast<PosTexVertex*>(data));
  vertices->Unlock();
  data = nullptr;
  if (!indices || !indices->Lock(0, 0, &data) || !data)
    return;
  FillIndices(static_cast<uint16_t*>(data));
  indices->Unlock();
  // Both buffers are stored only after both were filled, so CanDraw never sees half a grid.
  fireMesh.vertexBuffer = std::move(vertices);
  indexBuffer = std::move(indices);
}

DS_FireFX::Constants DS_FireFX::ComputeConstants() const {
  Constants k{};
  const float p = Phase();
  const float scroll[3] = {1.3f, 2.1f, 2.3f};
  float* offsets[3] = {k.c11, k.c12, k.c13};
  for (int i = 0; i < 3; ++i) {
    offsets[i][0] = 0.0f;
    // At phase 2 the offsets are (0, 2.6), (0, 4.2) and (0, 4.6): each noise layer scrolls in v at
    // its own rate.
    offsets[i][1] = scroll[i] * p;
  }
  for (int i = 0; i < 3; ++i) {
    k.colorK1[i] = ColorChannel(fireColor2.value(), i);
    // With the default colours 0xFFFF and 0xFF, ColorK1 is (1, 0, 0) and ColorK2 is (1, 1, 0) -
    // (1, 0, 0) = (0, 1, 0).
    k.colorK2[i] = ColorChannel(fireColor1.value(), i) - k.colorK1[i];
  }
  k.brightness = brightness.derived();
  k.density = density.derived();
  return k;
}

void DS_FireFX::Render(DS_ABRender& layer) {
  if (IsChained())
    CopyBackgroundThrough(layer);
  const ScreenLayout& layout = layer.Layout();
  effect->SetMatrix("WorldViewProj", layout.WorldViewProjection(fireMesh.worldMatrix));
  effect->SetMatrix("ViewProj", layout.PictureViewProjection());
  effect->SetTexture("Noise", noise);
  effect->SetTexture("Pattern", pattern);
  const Constants k = ComputeConstants();
  effect->SetFloatArray("c11", k.c11, 2);
  effect->SetFloatArray("c12", k.c12, 2);
  effect->SetFloatArray("c13", k.c13, 2);
  effect->SetFloatArray("ColorK1", k.colorK1, 3);
  effect->SetFloatArray("ColorK2", k.colorK2, 3);
  const bool intoTarget = layout.mode() == ScreenLayout::kStretchIntoTarget;
  // When stretching into the target, the background needs no scaling. Otherwise the layout's
  // target-to-fit factors are passed on.
  const float bgScale[2] = {intoTarget ? 1.0f : layout.targetToFitX(),
                            intoTarget ? 1.0f : layout.targetToFitY()};
  effect->SetFloatArray("bg_scale_factor", bgScale, 2);
  effect->SetTexture("Mask", mask);
  effect->SetTexture("Background", layer.BackgroundSlot());
  effect->SetFloat("Brightness", k.brightness);
  effect->SetFloat("Density", k.density);
  effect->SetTechnique("Main");
  EffectMeshView view = ViewOf(fireMesh);
  // The index buffer is kept apart from the mesh, so it is attached to the view here.
  view.indexBuffer = indexBuffer;
  layer.DrawIndexedWithEffect(view, effect.get());
}
