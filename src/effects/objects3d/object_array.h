#pragma once

// Many copies of one textured model drifting over the picture (leaves, petals), each
// tumbling on its own.

#include <cstdint>
#include <memory>
#include <vector>

#include "document/ab_obj.h"
#include "document/media_param.h"
#include "effects/objects3d/leaf_fall.h"
#include "effects/objects3d/object_ctrl.h"

class DS_3D_in_2D_array;

// The model and its texture are resource-link records (embedded bytes, or a resource of
// the built-in library); the number of copies is fixed when the live object is built.
class DS_3D_in_2D_array_Constructor : public DS_ABObj_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_3D_in_2D_array_Constructor";
  static constexpr int32_t kVersion = 1;

  // After the class header: the name, the count, the mesh and texture records, the size,
  // drift speed, sway amount, sway change rate and tumble speed (stored without
  // notification), the drift angle, then the "DS_ABObj_Constructor" section, whose name
  // wins. The version is not consulted.
  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;

  // A DS_3D_in_2D_array on a copy of this constructor with min(instanceCount,
  // DS_3D_Obj_Ctrl::kMaxInstances) drifting copies of the model.
  std::unique_ptr<DS_ABObj> CreateObject() const override;

  DS_3D_in_2D_array* runtimeObject = nullptr;  // on a live object's copy: that object
  ResourceLink meshLink;                       // the .x model
  ResourceLink textureLink;                    // its texture
  MediaParamT<unsigned int> instanceCount{0};  // read only when the live object is built
  DriftSettings driftSettings;
};

// The live array: one mesh whose frame head's children are the instance nodes (owned
// here), each animated by a DS_LeafFallAnim on the copy's drift settings and drawn twice
// (both faces) through the layer's DrawFrameMeshBothSides.
class DS_3D_in_2D_array : public DS_ABObj {
 public:
  explicit DS_3D_in_2D_array(std::unique_ptr<DS_3D_in_2D_array_Constructor> copy);
  ~DS_3D_in_2D_array() override;

  // Nothing while the mesh did not load or there are no copies.
  void Render(DS_ABRender& layer) override;
  void DrawOutline(void*, int) override {}
  // StreamTime() = seconds, then every node. Allocates nothing.
  void FrameMove(double seconds) override;
  void SyncArea() override {}

  DS_3D_in_2D_array_Constructor& properties() const { return *properties_; }
  const TexturedMesh& mesh() const { return mesh_; }

 private:
  TexturedMesh mesh_;
  std::vector<std::unique_ptr<DS_Frame>> nodes_;  // mesh_.children, owned
  DS_3D_in_2D_array_Constructor* properties_;
};
