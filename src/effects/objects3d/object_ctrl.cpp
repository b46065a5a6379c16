/*
 * Provides the shared pieces of the 3D object families: filling mesh records from loaded meshes,
 * instance trees that own their nodes, the base constructor's stored section, and the live
 * DS_3DObjArray. The live object loads the family's mesh records once. It then binds the count, so
 * ResizeInstances builds or trims instance roots and lets the family reattach them to the records.
 * Each frame the clone's clock steps and every root tree updates; Render then draws each record
 * once for all nodes attached to it.
 */
#include "effects/objects3d/object_ctrl.h"

#include <algorithm>
#include <string>

#include "base/log.h"
#include "document/resource_store.h"
#include "gfx/mesh.h"
#include "render/quad.h"

namespace {

constexpr uint32_t kOutlineColour = 0x88000000;
constexpr float kPi = 3.1415927f;

}  // namespace

// For example, 180 gives 180 × 2 × 3.1415927 / 360 = 3.1415927.
float DegreesToRadians(float degrees) {
  return degrees * 2.0f * kPi / 360.0f;
}

// TexturedMesh and mesh loading

FrameMeshView TexturedMesh::View(const std::vector<DS_Frame*>& nodes) const {
  FrameMeshView view;
  view.texture = texture;
  view.vertexBuffer = vertexBuffer;
  view.indexBuffer = indexBuffer;
  view.primitiveType = static_cast<gfx::PrimitiveType>(primitiveType);
  view.vertexCount = static_cast<uint32_t>(vertexCount);
  view.primitiveCount = static_cast<uint32_t>(indexedPrimitiveCount);
  view.translucent = translucent;
  // The view keeps the address of `nodes`, so that vector must outlive the view and stay unchanged
  // while the view is drawn.
  view.instances = &nodes;
  return view;
}

void TakeMesh(TexturedMesh& record, const gfx::Mesh* mesh) {
  // Buffers and counts are cleared before the null check, so a null mesh leaves nothing to draw.
  // The bounds and primitive type then keep their earlier values.
  record.vertexBuffer.reset();
  record.indexBuffer.reset();
  record.vertexCount = 0;
  record.indexedPrimitiveCount = 0;
  if (!mesh)
    return;
  record.vertexBuffer = mesh->vertexBuffer;
  record.indexBuffer = mesh->indexBuffer;
  record.vertexCount = static_cast<int32_t>(mesh->vertexCount);
  record.indexedPrimitiveCount = static_cast<int32_t>(mesh->faceCount);
  record.boundsValue = mesh->boundRadius;
  record.boundsVector = mesh->boundCentre;
  record.primitiveType = gfx::PT_TRIANGLELIST;
}

void LoadMeshRecord(TexturedMesh& record, const DS_ImageFileLink& image, const DS_MeshFile& mesh) {
  // The texture is cleared first, so an image that does not resolve leaves the record untextured
  // instead of keeping an old texture.
  record.texture.reset();
  DS_DocResManager* store = GetResourceStore();
  if (!store) {
    TakeMesh(record, nullptr);
    return;
  }
  const ImageEntry& entry = store->GetImage(image.value());
  if (!entry.Empty())
    record.texture = entry.frames.front().texture;
  TakeMesh(record, store->GetMesh(mesh.value()).get());
}

// InstanceNode

InstanceNode& InstanceNode::AddChild(std::unique_ptr<InstanceNode> child) {
  // The reference is taken before the move, because the move leaves `child` null.
  InstanceNode& added = *child;
  // `children` is the plain list the frame tree walks; `owned_` keeps the nodes alive until this
  // node is deleted.
  children.push_back(child.get());
  owned_.push_back(std::move(child));
  return added;
}

// DS_3D_Obj_Ctrl

void DS_3D_Obj_Ctrl::ReadSection(DS_IOF_Virtual& stream) {
  ReadClassHeader(stream);
  ReadParam(stream, count);
  ReadParam(stream, modelSize);
  ReadParamWithoutNotify(stream, texture);
  ReadParamWithoutNotify(stream, mesh);
  DS_ViewObjCtrl::ReadSection(stream);
}

void DS_3D_Obj_Ctrl::WriteSection(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, DS_3D_Obj_Ctrl::kClassName, DS_3D_Obj_Ctrl::kVersion);
  WriteNamedParam(stream, "count", count);
  WriteNamedParam(stream, "model size", modelSize);
  WriteNamedParam(stream, "texture", texture);
  WriteNamedParam(stream, "mesh", mesh);
  DS_ViewObjCtrl::WriteSection(stream);
}

std::unique_ptr<DS_ABObj> DS_3D_Obj_Ctrl::CreateObject() const {
  return std::make_unique<DS_3DObjArray>(Clone());
}

// The base attaches nothing, so each record keeps the empty list ResizeInstances left, and Render
// skips it.
void DS_3D_Obj_Ctrl::AttachInstances(const std::vector<std::unique_ptr<InstanceNode>>&,
                                     std::vector<MeshRecord>&) {}

int DS_3D_Obj_Ctrl::HighlightMode(int) const {
  // Returns zero, so DrawOutline passes false as the highlight flag unless a family overrides
  // this.
  return 0;
}

// DS_3DObjArray

DS_3DObjArray::DS_3DObjArray(std::unique_ptr<DS_3D_Obj_Ctrl> clone)
    : DS_ABObj(std::move(clone)), properties_(static_cast<DS_3D_Obj_Ctrl*>(implementation())) {
  // Meshes are loaded before the count is bound, because binding builds the first instances and
  // AttachInstances needs the records in place.
  properties_->LoadMeshes(meshes_);
  Bind(properties_->count, this, &DS_3DObjArray::ResizeInstances);
}

DS_3DObjArray::~DS_3DObjArray() = default;

void DS_3DObjArray::ResizeInstances(unsigned int n) {
  if (n > DS_3D_Obj_Ctrl::kMaxInstances) {
    LogLine("3D object \"" + ToUtf8(properties_->name) + "\": " + std::to_string(n) +
            " instances asked for, " + std::to_string(DS_3D_Obj_Ctrl::kMaxInstances) + " made");
    // For example, a count of 10000 gives 4096 roots and one log line.
    n = DS_3D_Obj_Ctrl::kMaxInstances;
  }
  // The records must not point at nodes that are about to go, whatever the family's
  // AttachInstances does.
  for (MeshRecord& record : meshes_)
    record.instances.clear();
  if (roots_.size() < n) {
    roots_.reserve(n);
    while (roots_.size() < n)
      roots_.push_back(properties_->CreateInstance());
  } else if (roots_.size() > n) {
    // The oldest go; deleting a root deletes its animation, which unbinds what it bound.
    roots_.erase(roots_.begin(), roots_.begin() + static_cast<std::ptrdiff_t>(roots_.size() - n));
  }
  properties_->AttachInstances(roots_, meshes_);
}

void DS_3DObjArray::Render(DS_ABRender& layer) {
  for (const MeshRecord& record : meshes_) {
    if (!record.Empty() && !record.instances.empty())
      layer.DrawFrameMesh(record.View(record.instances));
  }
}

void DS_3DObjArray::DrawOutline(void* target, int mode) {
  auto* layer = static_cast<DS_ABRender*>(target);
  // Nothing is drawn without a layer or a device.
  if (!layer || !layer->Device())
    return;
  PosColorQuad quad;
  CreatePosColorQuad(quad, kOutlineColour, properties_->GetAreaQuad());
  layer->DrawSelectionOutline(
      quad, properties_->HighlightMode(mode) != 0, mode != 0);
}

void DS_3DObjArray::FrameMove(double seconds) {
  properties_->StepTime(seconds);
  // The null parent makes each root the top of its own tree.
  for (const auto& root : roots_)
    root->Update(nullptr);
}

bool DS_3DObjArray::HitTest(float x, float y) const {
  return properties_->HitTest(x, y);
}
