/*
 * Builds and runs many drifting copies of one textured model. The constructor reads and writes its
 * fields in one fixed order ahead of the base section. CreateObject hands a copy of itself to a
 * new DS_3D_in_2D_array, which points that copy back at itself. The live object loads the mesh and
 * texture through the resource store and hangs one owned DS_Frame per copy under the mesh head.
 * Each frame it updates that tree, which Render then draws.
 */
#include "effects/objects3d/object_array.h"

#include <algorithm>
#include <string>

#include "base/log.h"
#include "document/factory.h"
#include "document/resource_store.h"

namespace {

const RegisterClass<DS_3D_in_2D_array_Constructor, DS_ABObj_Constructor> kRegistration(
    GetConstructorRegistry(), u"DS_3D_in_2D_array_Constructor", "models");

void ReadStored(DS_IOF_Virtual& stream, MediaParamT<unsigned int>& param) {
  ReadParamWithoutNotify(stream, param);
}

}  // namespace

// The field order here must match Write; a change to one needs the same change to the other.
void DS_3D_in_2D_array_Constructor::Read(DS_IOF_Virtual& stream, int32_t /*version*/) {
  stream.ReadString(name);
  ReadStored(stream, instanceCount);
  stream.ReadResourceLink(meshLink);
  stream.ReadResourceLink(textureLink);
  ReadStored(stream, driftSettings.objectSize);
  ReadStored(stream, driftSettings.driftSpeed);
  ReadStored(stream, driftSettings.swayAmount);
  ReadStored(stream, driftSettings.swayChangeRate);
  ReadStored(stream, driftSettings.tumbleSpeed);
  uint32_t angle = 0;
  // The angle is stored unsigned: a driftAngle of -1 is written as 4294967295, and this cast turns
  // it back into -1.
  stream.ReadUInt(angle);
  driftSettings.SetDriftAngle(static_cast<int32_t>(angle));
  DS_ABObj_Constructor::ReadSection(stream);
}

void DS_3D_in_2D_array_Constructor::Write(DS_IOF_Virtual& stream) const {
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedString(stream, "name", name);
  WriteNamedParam(stream, "instance count", instanceCount);
  WriteNamedLink(stream, "mesh", meshLink);
  WriteNamedLink(stream, "texture", textureLink);
  WriteNamedParam(stream, "object size", driftSettings.objectSize);
  WriteNamedParam(stream, "drift speed", driftSettings.driftSpeed);
  WriteNamedParam(stream, "sway amount", driftSettings.swayAmount);
  WriteNamedParam(stream, "sway change rate", driftSettings.swayChangeRate);
  WriteNamedParam(stream, "tumble speed", driftSettings.tumbleSpeed);
  WriteNamedUInt(stream, "drift angle", static_cast<uint32_t>(driftSettings.driftAngle));
  WriteSection(stream);
}

// The live object owns a copy, so later edits of this constructor do not reach an object already
// built.
std::unique_ptr<DS_ABObj> DS_3D_in_2D_array_Constructor::CreateObject() const {
  return std::make_unique<DS_3D_in_2D_array>(
      std::make_unique<DS_3D_in_2D_array_Constructor>(*this));
}

DS_3D_in_2D_array::DS_3D_in_2D_array(std::unique_ptr<DS_3D_in_2D_array_Constructor> copy)
    : DS_ABObj(std::move(copy)),
      properties_(static_cast<DS_3D_in_2D_array_Constructor*>(implementation())) {
  properties_->runtimeObject = this;
  // Without a store, the buffers stay empty and Render draws nothing.
  if (DS_DocResManager* store = GetResourceStore()) {
    mesh_.texture = store->TextureFromResourceLink(properties_->textureLink).texture;
    TakeMesh(mesh_, store->LoadLinkedMesh(properties_->meshLink).get());
  }
  uint32_t count = properties_->instanceCount.value();
  // For example, asking for 5000 gives 4096 nodes and one log line.
  if (count > DS_3D_Obj_Ctrl::kMaxInstances) {
    LogLine("3D object array \"" + ToUtf8(properties_->name) + "\": " + std::to_string(count) +
            " objects asked for, " + std::to_string(DS_3D_Obj_Ctrl::kMaxInstances) + " made");
    count = DS_3D_Obj_Ctrl::kMaxInstances;
  }
  // Each copy tumbles about the model's own centre.
  const base::Vec3 centre = mesh_.boundsVector;
  nodes_.reserve(count);
  mesh_.children.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto node = std::make_unique<DS_Frame>();
    node->boundsValue = mesh_.boundsValue;
    node->boundsVector = centre;
    node->animation = std::make_unique<DS_LeafFallAnim>(properties_->driftSettings);
    // Shifting by the negated centre puts the model's centre at the node origin, so the node's
    // animation turns the copy about that centre. A centre of (1, 2, 0) gives a shift of (-1, -2,
    // 0).
    node->localMatrix = base::MatrixTranslation(-centre.x, -centre.y, -centre.z);
    mesh_.children.push_back(node.get());
    nodes_.push_back(std::move(node));
  }
}

DS_3D_in_2D_array::~DS_3D_in_2D_array() {
  // nodes_ is declared after mesh_, so it is destroyed first. Dropping the raw child pointers here
  // keeps mesh_ from holding pointers to freed nodes while it is destroyed.
  mesh_.children.clear();
}

void DS_3D_in_2D_array::Render(DS_ABRender& layer) {
  if (!mesh_.Empty() && !mesh_.children.empty())
    layer.DrawFrameMeshBothSides(mesh_.View(mesh_.children));
}

void DS_3D_in_2D_array::FrameMove(double seconds) {
  SetStreamTime(seconds);
  // The null parent makes the mesh head the root of the tree that the copies hang from.
  mesh_.Update(nullptr);
}
