#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/math.h"
#include "gfx/device.h"

// Meshes from .x models (text, binary or compressed), in the device's left-handed
// conventions: clockwise front faces, z into the screen, texture coordinate (0, 0) at the
// top-left texel.

namespace gfx {

// One vertex of FVF 0x112 (kMeshFvf): position, normal, one texture coordinate pair.
struct MeshVertex {
  base::Vec3 position;
  base::Vec3 normal;
  float u = 0, v = 0;
};
static_assert(sizeof(MeshVertex) == 32);

constexpr std::uint32_t kMeshFvf = FVF_XYZ | FVF_NORMAL | FVF_TEX1;

// A model in memory, ready for a vertex and a 16-bit index buffer.
struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;  // a triangle list, three per face
  // The bounding sphere of the vertex positions: centre = their average, radius = the
  // largest distance from it (the classic extension library's sphere, not the smallest).
  base::Vec3 boundCentre;
  float boundRadius = 0;
  // The diffuse texture file of each material, as the model names it (folders separated
  // by backslashes, as written); empty for a material without one.
  std::vector<std::string> textureNames;

  bool Empty() const { return indices.empty(); }
  std::uint32_t FaceCount() const { return static_cast<std::uint32_t>(indices.size() / 3); }
};

// Reads a .x model from memory. Every mesh of the file is placed by its frames'
// transforms and merged into one, faces grouped by material; positions, winding and
// texture coordinates stay as the file has them. Normals are recomputed (each vertex the
// normalised mean of the unit normals of its faces), faces are ordered for the vertex
// cache and vertices renumbered by first use (unused ones dropped). Points and lines are
// dropped. Empty, with a line in the verbose log naming `name`, when the bytes are not a
// .x model, are corrupt or truncated, hold no triangle, or need more than 65535 vertices
// (16-bit indices; large meshes are refused, not split).
MeshData LoadXMesh(std::span<const std::uint8_t> bytes, std::string_view name = "mesh");

// A mesh on a device: what a 3D object draws with DrawIndexedPrimitive (triangle list,
// vertex stride 32, FVF kMeshFvf).
struct Mesh {
  std::shared_ptr<VertexBuffer> vertexBuffer;
  std::shared_ptr<IndexBuffer> indexBuffer;
  std::uint32_t vertexCount = 0;
  std::uint32_t faceCount = 0;
  base::Vec3 boundCentre;
  float boundRadius = 0;
  std::vector<std::string> textureNames;
};

// Managed-pool buffers filled from `data`; empty for empty data or when a buffer cannot
// be made.
std::shared_ptr<Mesh> CreateMesh(Device& device, const MeshData& data);

// LoadXMesh then CreateMesh.
std::shared_ptr<Mesh> LoadMeshFromX(Device& device, std::span<const std::uint8_t> bytes,
                                    std::string_view name = "mesh");

}  // namespace gfx
