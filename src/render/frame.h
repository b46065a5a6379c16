#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/math.h"
#include "gfx/device.h"

class DS_Frame;

// The animation a transform node may own: it computes the node's world matrix.
class DS_AnimationBase {
 public:
  virtual ~DS_AnimationBase() = default;
  // Sets frame.worldMatrix (before the parent's matrix is applied). Once per frame.
  virtual void Animate(DS_Frame& frame) = 0;
  // Stores a time in seconds; the animations of this program follow their own clocks and
  // do not read it.
  virtual void SetTime(float seconds) { time = seconds; }

  float time = 0.0f;
};

// A transform node heading every mesh record. Children are not owned.
class DS_Frame {
 public:
  DS_Frame() = default;
  // A frame that owns an animation is never copied; the copied records (brush and glyph
  // meshes) have none.
  DS_Frame(const DS_Frame& other);
  DS_Frame& operator=(const DS_Frame& other);
  virtual ~DS_Frame() = default;

  // worldMatrix = (the animation's matrix, or localMatrix) x parent, then each child with
  // this node's world matrix as its parent.
  void Update(const base::Matrix* parentWorld);

  float boundsValue = 0.0f;  // a 3D mesh's bounding-sphere radius, in model units
  base::Vec3 boundsVector;   // a 3D mesh's bounding-sphere centre, in model units
  base::Matrix worldMatrix = base::Matrix::Identity();
  base::Matrix localMatrix = base::Matrix::Identity();
  std::unique_ptr<DS_AnimationBase> animation;
  int32_t winding = 1;  // 1 culls counter-clockwise faces, 0 clockwise ones
  std::vector<DS_Frame*> children;
};

// A frame with a vertex buffer of V records; V provides `static constexpr uint32_t kFvf`.
template <class V>
class DS_SimpleMesh : public DS_Frame {
 public:
  using Vertex = V;

  std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
  V* lockedVertices = nullptr;
  int32_t vertexCount = 0;
  int32_t primitiveType = gfx::PT_TRIANGLESTRIP;
  int32_t primitiveCount = 0;
};
