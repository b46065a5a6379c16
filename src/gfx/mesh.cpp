/*
 * Loads a .x model through assimp into MeshData, then copies that data into managed vertex and
 * index buffers. LoadXMesh checks the signature and the importer guard and reads the file
 * unshaped. It refuses empty faces and only then applies the shaping steps. The resulting meshes
 * are sorted by material, appended, renumbered by first use, given averaged normals and a bounding
 * sphere, and paired with one diffuse texture name per material. CreateMesh copies the vertices
 * and 16-bit indices into device buffers, and LoadMeshFromX chains the two.
 */
#include "gfx/mesh.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "base/log.h"
#include "gfx/x_importer_guard.h"

namespace gfx {
namespace {

// 65535 keeps every vertex index within a uint16_t, the index format of the buffers.
constexpr std::size_t kMaxVertices = 0xFFFF;

// Every .x file starts with "xof " and a version; checking it keeps other importers from
// reading arbitrary bytes as some other format.
bool HasXSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 16 && std::memcmp(bytes.data(), "xof ", 4) == 0;
}

// The importer turns the file's left-handed data right-handed; ConvertToLeftHanded
// undoes exactly that (z, winding and v come back as written).
constexpr unsigned kImportSteps = aiProcess_ConvertToLeftHanded | aiProcess_Triangulate |
                                  aiProcess_SortByPType | aiProcess_PreTransformVertices |
                                  aiProcess_JoinIdenticalVertices | aiProcess_ImproveCacheLocality;

base::Vec3 Sub(const base::Vec3& a, const base::Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Length(const base::Vec3& v) {
  return std::sqrt(base::Vec3Dot(v, v));
}

// Appends the triangles of one assimp mesh; false when the vertex limit is passed.
bool AppendMesh(const aiMesh& mesh, MeshData& data) {
  // SortByPType leaves each mesh with a single primitive type, so point and line meshes are
  // skipped whole without counting as failure.
  if ((mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) {
    return true;
  }
  const std::size_t first = data.vertices.size();
  // This is checked before any vertex is added: with 65000 vertices already kept, a 600-vertex
  // mesh gives 65600 and the model is refused.
  if (first + mesh.mNumVertices > kMaxVertices) {
    return false;
  }
  for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
    MeshVertex vertex;
    vertex.position = {mesh.mVertices[i].x, mesh.mVertices[i].y, mesh.mVertices[i].z};
    // Only the first UV set is read; without one, the vertex keeps MeshVertex's default u and v.
    if (mesh.HasTextureCoords(0)) {
      vertex.u = mesh.mTextureCoords[0][i].x;
      vertex.v = mesh.mTextureCoords[0][i].y;
    }
    data.vertices.push_back(vertex);
  }
  for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    // Faces that are not triangles are dropped rather than read as three corners.
    if (face.mNumIndices != 3) {
      continue;
    }
    for (unsigned k = 0; k < 3; ++k) {
      // first offsets this mesh's local indices into the shared vertex array, and the limit check
      // above keeps the sum within 16 bits.
      data.indices.push_back(static_cast<std::uint16_t>(first + face.mIndices[k]));
    }
  }
  return true;
}

// Faces keep their order; vertices are renumbered in order of first use, unused ones go.
void CompactVertices(MeshData& data) {
  constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> newIndex(data.vertices.size(), kUnused);
  std::vector<MeshVertex> ordered;
  ordered.reserve(data.vertices.size());
  // For indices {5, 2, 5}, vertex 5 becomes 0 and vertex 2 becomes 1, giving indices {0, 1, 0} and
  // vertices [v5, v2].
  for (std::uint16_t& index : data.indices) {
    if (newIndex[index] == kUnused) {
      newIndex[index] = static_cast<std::uint32_t>(ordered.size());
      ordered.push_back(data.vertices[index]);
    }
    index = static_cast<std::uint16_t>(newIndex[index]);
  }
  data.vertices = std::move(ordered);
}

// A front face is clockwise in left-handed space, so (b - a) × (c - a) points out of it.
void ComputeNormals(MeshData& data) {
  for (MeshVertex& vertex : data.vertices) {
    vertex.normal = {};
  }
  // Each face normal is normalised before it is added, so every face touching a vertex weighs the
  // same whatever its area; the sums are normalised at the end.
  for (std::size_t i = 0; i + 2 < data.indices.size(); i += 3) {
    MeshVertex& a = data.vertices[data.indices[i]];
    MeshVertex& b = data.vertices[data.indices[i + 1]];
    MeshVertex& c = data.vertices[data.indices[i + 2]];
    const base::Vec3 n = base::Vec3Normalize(
        base::Vec3Cross(Sub(b.position, a.position), Sub(c.position, a.position)));
    for (MeshVertex* vertex : {&a, &b, &c}) {
      vertex->normal = {vertex->normal.x + n.x, vertex->normal.y + n.y, vertex->normal.z + n.z};
    }
  }
  for (MeshVertex& vertex : data.vertices) {
    vertex.normal = base::Vec3Normalize(vertex.normal);
  }
}

void ComputeBoundingSphere(MeshData& data) {
  // The centre is the vertex mean, summed in double to limit rounding, and the radius is the
  // distance to the farthest vertex. The sphere therefore holds every vertex but need not be the
  // smallest one. LoadXMesh calls this only after triangles were found, so count is not zero
  // there.
  double x = 0, y = 0, z = 0;
  for (const MeshVertex& vertex : data.vertices) {
    x += vertex.position.x;
    y += vertex.position.y;
    z += vertex.position.z;
  }
  const double count = static_cast<double>(data.vertices.size());
  data.boundCentre = {static_cast<float>(x / count), static_cast<float>(y / count),
                      static_cast<float>(z / count)};
  data.boundRadius = 0;
  for (const MeshVertex& vertex : data.vertices) {
    data.boundRadius = std::max(data.boundRadius, Length(Sub(vertex.position, data.boundCentre)));
  }
}

std::vector<std::string> TextureNames(const aiScene& scene) {
  std::vector<std::string> names;
  for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
    aiString path;
    // An empty name stands for a material without a diffuse texture, which keeps entry i paired
    // with material i.
    if (scene.mMaterials[i]->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS) {
      names.emplace_back(path.C_Str());
    } else {
      names.emplace_back();
    }
  }
  return names;
}

// assimp's shaping steps assume every face has corners (its triangulation aborts the
// process on an empty one), so the file is read first, checked, and only then shaped.
bool HasEmptyFace(const aiScene& scene) {
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[m];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      if (mesh.mFaces[f].mNumIndices == 0) {
        return true;
      }
    }
  }
  return false;
}

MeshData Refuse(std::string_view name, const std::string& reason) {
  LogLine("mesh " + std::string(name) + ": " + reason);
  return {};
}

}  // namespace

MeshData LoadXMesh(std::span<const std::uint8_t> bytes, std::string_view name) {
  if (!HasXSignature(bytes)) {
    return Refuse(name, "not a .x model (no \"xof \" header)");
  }
  if (const auto unsafe = UnsafeForImporter(bytes)) {
    return Refuse(name, *unsafe);
  }
  Assimp::Importer importer;
  // Flags 0 reads the file without post-processing, so HasEmptyFace can inspect it before the
  // shaping steps run.
  const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "x");
  // A scene flagged incomplete is refused like a failed read.
  if (scene == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
    return Refuse(name, std::string("the model cannot be read: ") + importer.GetErrorString());
  }
  if (HasEmptyFace(*scene)) {
    return Refuse(name, "a face without corners");
  }
  scene = importer.ApplyPostProcessing(kImportSteps);
  if (scene == nullptr) {
    return Refuse(name, std::string("the model cannot be shaped: ") + importer.GetErrorString());
  }
  // Faces grouped by material, as an attribute-sorted mesh has them.
  std::vector<const aiMesh*> meshes(scene->mMeshes, scene->mMeshes + scene->mNumMeshes);
  // stable_sort keeps the file's order among meshes that share a material.
  std::stable_sort(meshes.begin(), meshes.end(), [](const aiMesh* a, const aiMesh* b) {
    return a->mMaterialIndex < b->mMaterialIndex;
  });
  MeshData data;
  for (const aiMesh* mesh : meshes) {
    if (!AppendMesh(*mesh, data)) {
      return Refuse(name, "more than 65535 vertices; 16-bit indices cannot address them");
    }
  }
  if (data.indices.empty()) {
    return Refuse(name, "the model holds no triangle");
  }
  // Compaction comes first, so normals and the bounding sphere use only vertices that some
  // triangle references.
  CompactVertices(data);
  ComputeNormals(data);
  ComputeBoundingSphere(data);
  data.textureNames = TextureNames(*scene);
  return data;
}

std::shared_ptr<Mesh> CreateMesh(Device& device, const MeshData& data) {
  // Empty data yields no mesh and creates no buffers.
  if (data.Empty()) {
    return nullptr;
  }
  // Byte sizes follow from element counts: 300 indices of 2 bytes give 600 bytes, and the vertex
  // size is count * sizeof(MeshVertex).
  const auto vertexBytes = static_cast<std::uint32_t>(data.vertices.size() * sizeof(MeshVertex));
  const auto indexBytes = static_cast<std::uint32_t>(data.indices.size() * sizeof(std::uint16_t));
  auto mesh = std::make_shared<Mesh>();
  mesh->vertexBuffer =
      device.CreateVertexBuffer(vertexBytes, USAGE_WRITEONLY, kMeshFvf, POOL_MANAGED);
  mesh->indexBuffer =
      device.CreateIndexBuffer(indexBytes, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED);
  void* vertices = nullptr;
  void* indices = nullptr;
  if (!mesh->vertexBuffer || !mesh->indexBuffer || !mesh->vertexBuffer->Lock(0, 0, &vertices) ||
      !mesh->indexBuffer->Lock(0, 0, &indices)) {
    LogLine("mesh: cannot create its buffers");
    return nullptr;
  }
  std::memcpy(vertices, data.vertices.data(), vertexBytes);
  mesh->vertexBuffer->Unlock();
  std::memcpy(indices, data.indices.data(), indexBytes);
  mesh->indexBuffer->Unlock();
  mesh->vertexCount = static_cast<std::uint32_t>(data.vertices.size());
  mesh->faceCount = data.FaceCount();
  mesh->boundCentre = data.boundCentre;
  mesh->boundRadius = data.boundRadius;
  mesh->textureNames = data.textureNames;
  return mesh;
}

std::shared_ptr<Mesh> LoadMeshFromX(Device& device, std::span<const std::uint8_t> bytes,
                                    std::string_view name) {
  // A refused load yields default MeshData, so parse failures and upload failures both surface as
  // nullptr from CreateMesh.
  return CreateMesh(device, LoadXMesh(bytes, name));
}

}  // namespace gfx
