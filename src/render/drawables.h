#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/math.h"
#include "gfx/device.h"
#include "render/frame.h"

// What the image layer's drawing services draw, described by value so that the services
// need not know the mesh records of every object family. The buffers are shared, not
// copied; a description lives for one call.

// A frame's world matrix and buffers, for the mesh-with-effect services.
struct EffectMeshView {
  base::Matrix world = base::Matrix::Identity();
  std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
  uint32_t fvf = 0, stride = 0;
  std::shared_ptr<gfx::IndexBuffer> indexBuffer;
  gfx::PrimitiveType primitiveType = gfx::PT_TRIANGLESTRIP;
  uint32_t vertexCount = 0;
  uint32_t primitiveCount = 0;  // of the indexed draw when there is an index buffer
};

template <class V>
EffectMeshView ViewOf(const DS_SimpleMesh<V>& mesh) {
  EffectMeshView view;
  view.world = mesh.worldMatrix;
  view.vertexBuffer = mesh.vertexBuffer;
  view.fvf = V::kFvf;
  view.stride = sizeof(V);
  view.primitiveType = static_cast<gfx::PrimitiveType>(mesh.primitiveType);
  view.vertexCount = static_cast<uint32_t>(mesh.vertexCount);
  view.primitiveCount = static_cast<uint32_t>(mesh.primitiveCount);
  return view;
}

// A particle system's indexed sprite geometry.
struct SpriteArrayView {
  base::Matrix world = base::Matrix::Identity();
  std::shared_ptr<gfx::Texture> frame;         // the current animation frame
  std::shared_ptr<gfx::Texture> overlayFrame;  // drawn a second time over it, when present
  bool additive = false;
  std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
  uint32_t fvf = 0, stride = 0;
  std::shared_ptr<gfx::IndexBuffer> indexBuffer;
  gfx::PrimitiveType primitiveType = gfx::PT_TRIANGLELIST;
  uint32_t vertexCount = 0;
  uint32_t primitiveCount = 0;
};

// A textured 3D mesh (FVF 0x112, stride 32) placed once per instance node.
struct FrameMeshView {
  std::shared_ptr<gfx::Texture> texture;
  std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
  std::shared_ptr<gfx::IndexBuffer> indexBuffer;
  gfx::PrimitiveType primitiveType = gfx::PT_TRIANGLELIST;
  uint32_t vertexCount = 0;
  uint32_t primitiveCount = 0;
  bool translucent = false;
  const std::vector<DS_Frame*>* instances = nullptr;
};
