/*
 * Builds four-vertex triangle-strip quad buffers for three vertex layouts, computes corner
 * rectangles (the back buffer, a fitted picture, a centred overlay), and rewrites positions,
 * colours or alphas in place. Creating drops any old buffer and makes a managed write-only one on
 * the render device. Every later write goes through WriteQuad, which locks the whole buffer and
 * does nothing when there is no buffer or the lock fails. Callers usually build corners with
 * RectangleCorners or MakeFitQuad, optionally scale them to the back buffer, then create or update
 * a mesh.
 */
#include "render/quad.h"

#include <cmath>

#include "render/render_device.h"
#include "render/render_target.h"

namespace {

// Example: a 0.5 with factor 255 gives trunc(127.5) = 127; a 1.2 gives 306, whose low byte is 50.
uint8_t AlphaByte(float a, float factor) {
  const double scaled = std::trunc(static_cast<double>(a) * factor);
  // Out-of-range values keep their low 8 bits, as an integer conversion would; values
  // without an integer (NaN, infinities) give 0.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18)
    return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(scaled) & 0xFF);
}

uint32_t WithAlpha(uint32_t color, uint8_t alpha) {
  // Keeps the RGB bits and replaces only the top byte; 0x80FF0000 with alpha 0x40 becomes
  // 0x40FF0000.
  return (color & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

template <class V>
void CreateQuadBuffer(DS_SimpleMesh<V>& mesh) {
  // The old buffer is released first, so without a device the mesh ends with no buffer and later
  // writes do nothing, though the counts below are still set.
  mesh.vertexBuffer.reset();
  if (gfx::Device* device = RenderDevice()) {
    mesh.vertexBuffer =
        device->CreateVertexBuffer(4 * sizeof(V), gfx::USAGE_WRITEONLY, V::kFvf, gfx::POOL_MANAGED);
  }
  // Four vertices in a strip make two triangles.
  mesh.vertexCount = 4;
  mesh.primitiveType = gfx::PT_TRIANGLESTRIP;
  mesh.primitiveCount = 2;
}

// Locks the whole buffer, lets `write` fill the four vertices, unlocks.
template <class V, class Write>
void WriteQuad(DS_SimpleMesh<V>& mesh, Write write) {
  if (!mesh.vertexBuffer)
    return;
  void* data = nullptr;
  // A failed lock or a null pointer leaves the buffer untouched and skips `write`.
  if (!mesh.vertexBuffer->Lock(0, 0, &data) || !data)
    return;
  // lockedVertices is set only while `write` runs and is null at every other time.
  mesh.lockedVertices = static_cast<V*>(data);
  write(mesh.lockedVertices);
  mesh.lockedVertices = nullptr;
  mesh.vertexBuffer->Unlock();
}

// Pre-transformed positions: the corner's z becomes the rhw, the vertex's z is 0.
template <class V>
void SetRhwPositions(V* v, const QuadCorners& corners) {
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners.corner[i].x;
    v[i].y = corners.corner[i].y;
    v[i].z = 0;
    v[i].rhw = corners.corner[i].z;
  }
}

template <class V>
void SetAlphas(V* v, float a, float b, float c, float d) {
  // Corner 0 is bottom-left, 2 bottom-right, 1 top-left and 3 top-right, so a and b set the bottom
  // edge and c and d the top edge.
  v[0].color = WithAlpha(v[0].color, AlphaByte(a, 255));
  v[2].color = WithAlpha(v[2].color, AlphaByte(b, 255));
  v[1].color = WithAlpha(v[1].color, AlphaByte(c, 255));
  v[3].color = WithAlpha(v[3].color, AlphaByte(d, 255));
}

void SetTexturedVertices(RhwColorTexVertex* v, const QuadCorners& corners) {
  // Positions as for the colour quads, then each corner's texture coordinates; the colour is left
  // to the caller.
  SetRhwPositions(v, corners);
  for (int i = 0; i < 4; ++i) {
    v[i].u = corners.corner[i].u;
    v[i].v = corners.corner[i].v;
  }
}

}  // namespace

void InitQuadCorners(QuadCorners& corners) {
  // In strip order these put v = 1 on the bottom corners and v = 0 on the top ones, which keeps
  // the texture upright with y downwards.
  static constexpr float kU[4] = {0, 0, 1, 1};
  static constexpr float kV[4] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i)
    corners.corner[i] = {0, 0, 1, kU[i], kV[i]};
}

QuadCorners RectangleCorners(float left, float top, float right, float bottom) {
  QuadCorners corners;
  InitQuadCorners(corners);
  corners.corner[0].x = left, corners.corner[0].y = bottom;
  corners.corner[1].x = left, corners.corner[1].y = top;
  corners.corner[2].x = right, corners.corner[2].y = bottom;
  corners.corner[3].x = right, corners.corner[3].y = top;
  return corners;
}

QuadCorners MakeBackBufferQuad() {
  const gfx::SurfaceDesc desc = GetBackBufferDesc();
  return RectangleCorners(0, 0, static_cast<float>(desc.width), static_cast<float>(desc.height));
}

QuadCorners MakeFitQuad(float pictureWidth, float pictureHeight, float width, float height) {
  // Example: a 400 x 300 picture (e 0.75) in a 1000 x 500 area (s 0.5): e > s, so it is 666.7 wide
  // and 500 high, with left 166.7 and top 0.
  const float e = pictureHeight / pictureWidth;  // picture aspect
  const float s = height / width;                // area aspect
  float fitWidth, fitHeight, left, top;
  if (e > s) {  // the picture is relatively taller: it fills the height
    fitWidth = height / e;
    fitHeight = height;
    left = (width - fitWidth) * 0.5f;
    top = 0;
  } else {
    fitWidth = width;
    fitHeight = width * e;
    left = 0;
    top = (height - fitHeight) * 0.5f;
  }
  return RectangleCorners(left, top, left + fitWidth, top + fitHeight);
}

void ScaleQuadToBackBuffer(QuadCorners& corners, uint32_t width, uint32_t height) {
  const gfx::SurfaceDesc desc = GetBackBufferDesc();
  // Example: corners laid out for 800 x 600 on a 1600 x 1200 back buffer have every x and y
  // doubled; z, u and v are untouched.
  const float sx = static_cast<float>(desc.width) / static_cast<float>(width);
  const float sy = static_cast<float>(desc.height) / static_cast<float>(height);
  for (auto& c : corners.corner) {
    c.x *= sx;
    c.y *= sy;
  }
}

void CreateRhwColorQuad(RhwColorQuad& mesh, uint32_t color, const QuadCorners& corners) {
  // The buffer is created first so WriteQuad finds it; all four vertices get the same colour,
  // alpha included.
  CreateQuadBuffer(mesh);
  WriteQuad(mesh, [&](RhwColorVertex* v) {
    SetRhwPositions(v, corners);
    for (int i = 0; i < 4; ++i)
      v[i].color = color;
  });
}

void SetRhwColorQuadCorners(RhwColorQuad& mesh, const QuadCorners& corners) {
  WriteQuad(mesh, [&](RhwColorVertex* v) { SetRhwPositions(v, corners); });
}

void SetRhwColorQuadAlphas(RhwColorQuad& mesh, float a, float b, float c, float d) {
  WriteQuad(mesh, [&](RhwColorVertex* v) { SetAlphas(v, a, b, c, d); });
}

void CreatePosColorQuad(PosColorQuad& mesh, uint32_t color, const QuadCorners& corners) {
  CreateQuadBuffer(mesh);
  WriteQuad(mesh, [&](PosColorVertex* v) {
    for (int i = 0; i < 4; ++i) {
      // Untransformed positions keep the corner's z as a real depth; this layout has no rhw.
      v[i] = {corners.corner[i].x, corners.corner[i].y, corners.corner[i].z, color};
    }
  });
}

void SetPosColorQuadCorners(PosColorQuad& mesh, const QuadCorners& corners) {
  WriteQuad(mesh, [&](PosColorVertex* v) {
    for (int i = 0; i < 4; ++i) {
      v[i].x = corners.corner[i].x;
      v[i].y = corners.corner[i].y;
      v[i].z = corners.corner[i].z;
    }
  });
}

void SetPosColorQuadRgb(PosColorQuad& mesh, uint32_t rgb) {
  WriteQuad(mesh, [&](PosColorVertex* v) {
    for (int i = 0; i < 4; ++i)
      v[i].color = (v[i].color & 0xFF000000u) | (rgb & 0x00FFFFFFu);
  });
}

void SetPosColorQuadAlphas(PosColorQuad& mesh, float a, float b, float c, float d) {
  WriteQuad(mesh, [&](PosColorVertex* v) { SetAlphas(v, a, b, c, d); });
}

void CreateTexturedQuad(TexturedQuad& mesh, const std::shared_ptr<gfx::Texture>& texture,
                        const QuadCorners& corners) {
  // The texture is stored even when no buffer can be made.
  mesh.texture = texture;
  CreateQuadBuffer(mesh);
  WriteQuad(mesh, [&](RhwColorTexVertex* v) {
    SetTexturedVertices(v, corners);
    for (int i = 0; i < 4; ++i)
      v[i].color = 0xFFFFFFFFu;
  });
}

void SetTexturedQuadCorners(TexturedQuad& mesh, const QuadCorners& corners) {
  WriteQuad(mesh, [&](RhwColorTexVertex* v) { SetTexturedVertices(v, corners); });
}

void SetTexturedQuadAlpha(TexturedQuad& mesh, float x) {
  // With factor 128, x 1.0 gives alpha 128 and x 0.5 gives 64.
  const uint8_t alpha = AlphaByte(x, 128);
  WriteQuad(mesh, [&](RhwColorTexVertex* v) {
    for (int i = 0; i < 4; ++i)
      v[i].color = WithAlpha(v[i].color, alpha);
  });
}

QuadCorners CenteredOverlayCorners(float width, float height) {
  const float h = height;
  // Example: width 1200, height 900 gives a box 600 wide from x 300 to 900, running from y 300 to
  // 600.
  const float left = (width - 2 * h / 3) / 2;
  return RectangleCorners(left, h / 3, left + 2 * h / 3, 2 * h / 3);
}
