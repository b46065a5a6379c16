#pragma once

// Small textured 3D models over the picture: the mesh records they are drawn from, the
// constructor base of the families that fly or stand about an area (butterflies, clocks)
// and the live object that animates their instance trees.

#include <cstdint>
#include <memory>
#include <vector>

#include "document/ab_render.h"
#include "document/file_link.h"
#include "document/media_param.h"
#include "effects/particles/view_obj_ctrl.h"
#include "gfx/device.h"
#include "gfx/mesh.h"
#include "render/frame.h"

// A textured triangle mesh (FVF 0x112, stride 32, 16-bit indices) headed by a frame whose
// bounds fields hold the model's bounding sphere: radius in boundsValue, centre in
// boundsVector, in model units. The frame's matrices are not used for drawing.
struct TexturedMesh : DS_Frame {
  std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
  int32_t vertexCount = 0;
  int32_t primitiveType = gfx::PT_TRIANGLESTRIP;  // triangle list once loaded
  std::shared_ptr<gfx::IndexBuffer> indexBuffer;
  int32_t indexedPrimitiveCount = 0;      // triangles
  std::shared_ptr<gfx::Texture> texture;  // may be empty: drawn untextured
  bool translucent = false;               // drawn alpha-blended and from both sides

  // True while there is nothing to draw (a link that did not resolve).
  bool Empty() const { return !vertexBuffer || !indexBuffer || indexedPrimitiveCount <= 0; }
  // What the layer's DrawFrameMesh services draw, one copy per node of `nodes`.
  FrameMeshView View(const std::vector<DS_Frame*>& nodes) const;
};

// A mesh of a 3D object with the nodes that place one copy of it each (not owned).
struct MeshRecord : TexturedMesh {
  std::vector<DS_Frame*> instances;
};

// Fills `record` from an image link (its first frame) and a mesh link through the
// process-wide resource store. A link that does not resolve leaves that part empty; the
// other fields (translucent, instances) are kept.
void LoadMeshRecord(TexturedMesh& record, const DS_ImageFileLink& image, const DS_MeshFile& mesh);
// Takes the buffers, counts and bounding sphere of a loaded mesh (nothing for null).
void TakeMesh(TexturedMesh& record, const gfx::Mesh* mesh);

// A transform node that owns the nodes below it: one instance of a 3D object is a small
// tree of these, deleted as a whole.
class InstanceNode : public DS_Frame {
 public:
  InstanceNode() = default;
  InstanceNode(const InstanceNode&) = delete;
  InstanceNode& operator=(const InstanceNode&) = delete;
  ~InstanceNode() override = default;

  // Appends `child` to `children` and keeps it; returns it.
  InstanceNode& AddChild(std::unique_ptr<InstanceNode> child);

 private:
  std::vector<std::unique_ptr<InstanceNode>> owned_;
};

class DS_3DObjArray;

// The base of the 3D families placed over an area of the picture. Its live object is a
// DS_3DObjArray owning a Clone(); the families say which meshes they load and how an
// instance is built. Instances follow `count`, at most kMaxInstances.
class DS_3D_Obj_Ctrl : public DS_ViewObjCtrl {
 public:
  static constexpr char16_t kClassName[] = u"DS_3D_Obj_Ctrl";
  static constexpr int32_t kVersion = 1;
  // A document may ask for any count; each instance costs a few draws and a tree of
  // nodes, so a live object keeps to this many.
  static constexpr uint32_t kMaxInstances = 4096;

  DS_3D_Obj_Ctrl() = default;
  DS_3D_Obj_Ctrl(const DS_3D_Obj_Ctrl&) = default;

  // The "DS_3D_Obj_Ctrl" record: header, count, model size, texture and mesh links (read
  // without notification), then the "DS_ViewObjCtrl" record.
  void ReadSection(DS_IOF_Virtual& stream);
  void WriteSection(DS_IOF_Virtual& stream) const;

  std::unique_ptr<DS_ABObj> CreateObject() const override;

  // Loads the family's mesh records into `meshes` (once, when the live object is built).
  virtual void LoadMeshes(std::vector<MeshRecord>& meshes) = 0;
  // Rebuilds the records' instance lists from the roots, after every change of count.
  virtual void AttachInstances(const std::vector<std::unique_ptr<InstanceNode>>& roots,
                               std::vector<MeshRecord>& meshes);
  // A new root node with its animation and children: one instance.
  virtual std::unique_ptr<InstanceNode> CreateInstance() = 0;
  // Whether the authoring tool highlights the object as selected.
  virtual int HighlightMode(int flag) const;
  virtual std::unique_ptr<DS_3D_Obj_Ctrl> Clone() const = 0;

  MediaParamT<unsigned int> count{1};       // instances
  MediaParamT<unsigned int> modelSize{50};  // percent (families give it its meaning)
  DS_ImageFileLink texture;                 // texture of the family's second mesh
  DS_MeshFile mesh;                         // the family's second mesh
};

// The live 3D object: the clone's mesh records, one root node per instance in creation
// order, all animated every frame and drawn through the layer's DrawFrameMesh.
class DS_3DObjArray : public DS_ABObj {
 public:
  // Loads the clone's meshes and binds its count (which builds the first instances).
  explicit DS_3DObjArray(std::unique_ptr<DS_3D_Obj_Ctrl> clone);
  ~DS_3DObjArray() override;

  // One DrawFrameMesh per mesh record that has something to draw, in record order.
  void Render(DS_ABRender& layer) override;
  // `target` is the layer (DS_ABRender*); the area with the family's highlight mode.
  void DrawOutline(void* target, int mode) override;
  // The clone's clock step, then every root's tree (each root's animation computes its
  // world matrix, then its children follow). Allocates nothing.
  void FrameMove(double seconds) override;
  void SyncArea() override {}
  bool HitTest(float x, float y) const override;

  // Adds instances (CreateInstance) or deletes the oldest until there are min(n,
  // kMaxInstances), then lets the family attach them to the meshes. Bound to `count`.
  void ResizeInstances(unsigned int n);

  DS_3D_Obj_Ctrl& properties() const { return *properties_; }
  const std::vector<std::unique_ptr<InstanceNode>>& roots() const { return roots_; }
  std::vector<MeshRecord>& meshes() { return meshes_; }
  ControllerList& bound_controllers() { return controllers_; }

 private:
  DS_3D_Obj_Ctrl* properties_;  // the implementation, typed
  std::vector<std::unique_ptr<InstanceNode>> roots_;
  std::vector<MeshRecord> meshes_;
  // Last, so that the count binding goes first when the object is destroyed.
  ControllerList controllers_;
};

// Degrees to radians as the animations convert them: d × 2π / 360 in float.
float DegreesToRadians(float degrees);
