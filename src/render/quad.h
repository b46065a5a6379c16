#pragma once

#include <cstdint>
#include <memory>

#include "gfx/device.h"
#include "render/frame.h"

// Vertex records of flat quads. Colours are 32-bit ARGB.
struct PosTexVertex {
  static constexpr uint32_t kFvf = gfx::FVF_XYZ | gfx::FVF_TEX1;
  float x, y, z, u, v;
};
struct RhwColorVertex {
  static constexpr uint32_t kFvf = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE;
  float x, y, z, rhw;
  uint32_t color;
};
struct PosColorVertex {
  static constexpr uint32_t kFvf = gfx::FVF_XYZ | gfx::FVF_DIFFUSE;
  float x, y, z;
  uint32_t color;
};
struct RhwColorTexVertex {
  static constexpr uint32_t kFvf = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(PosTexVertex) == 20 && sizeof(RhwColorVertex) == 20 &&
              sizeof(PosColorVertex) == 16 && sizeof(RhwColorTexVertex) == 28);

// Four corners in triangle-strip order: 0 bottom-left, 1 top-left, 2 bottom-right,
// 3 top-right, in pixels with y downwards. Written into a pre-transformed vertex, a
// corner's z becomes the rhw and the vertex's z is 0.
struct QuadCorners {
  struct Corner {
    float x = 0, y = 0, z = 1, u = 0, v = 0;
  };
  Corner corner[4];
};

// x and y 0, z 1, u and v (0,1), (0,0), (1,1), (1,0).
void InitQuadCorners(QuadCorners& corners);
// The rectangle from (left, top) to (right, bottom), z and u, v as InitQuadCorners sets.
QuadCorners RectangleCorners(float left, float top, float right, float bottom);
// The whole back buffer.
QuadCorners MakeBackBufferQuad();
// The centred rectangle into which a picture fits inside a width x height area.
QuadCorners MakeFitQuad(float pictureWidth, float pictureHeight, float width, float height);
// Scales x by back-buffer width / width and y by back-buffer height / height.
void ScaleQuadToBackBuffer(QuadCorners& corners, uint32_t width, uint32_t height);

using RhwColorQuad = DS_SimpleMesh<RhwColorVertex>;
using PosColorQuad = DS_SimpleMesh<PosColorVertex>;
struct TexturedQuad : DS_SimpleMesh<RhwColorTexVertex> {
  std::shared_ptr<gfx::Texture> texture;
};

// Creating operations make a new 4-vertex buffer; writing operations lock it and write,
// and do nothing when it is missing. Alphas are floats 0..1 stored as the low 8 bits of
// trunc(a x 255), in the order corners 0, 2, 1, 3.
void CreateRhwColorQuad(RhwColorQuad& mesh, uint32_t color, const QuadCorners& corners);
void SetRhwColorQuadCorners(RhwColorQuad& mesh, const QuadCorners& corners);
void SetRhwColorQuadAlphas(RhwColorQuad& mesh, float a, float b, float c, float d);
void CreatePosColorQuad(PosColorQuad& mesh, uint32_t color, const QuadCorners& corners);
void SetPosColorQuadCorners(PosColorQuad& mesh, const QuadCorners& corners);
void SetPosColorQuadRgb(PosColorQuad& mesh, uint32_t rgb);
void SetPosColorQuadAlphas(PosColorQuad& mesh, float a, float b, float c, float d);
void CreateTexturedQuad(TexturedQuad& mesh, const std::shared_ptr<gfx::Texture>& texture,
                        const QuadCorners& corners);
void SetTexturedQuadCorners(TexturedQuad& mesh, const QuadCorners& corners);
// Alpha of all four corners: the low 8 bits of trunc(x x 128).
void SetTexturedQuadAlpha(TexturedQuad& mesh, float x);
// A rectangle 2h/3 wide and h/3 high centred in the width x height area.
QuadCorners CenteredOverlayCorners(float width, float height);

// Draws a quad mesh with the stream, FVF and one DrawPrimitive (states are the caller's).
template <class V>
void DrawQuadMesh(gfx::Device& device, const DS_SimpleMesh<V>& mesh) {
  if (!mesh.vertexBuffer)
    return;
  device.SetProgram(nullptr);
  device.SetFVF(V::kFvf);
  device.SetStreamSource(0, mesh.vertexBuffer, 0, sizeof(V));
  device.DrawPrimitive(static_cast<gfx::PrimitiveType>(mesh.primitiveType), 0,
                       static_cast<uint32_t>(mesh.primitiveCount));
}
