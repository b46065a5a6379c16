#pragma once

#include "base/random.h"
#include "document/resource_store.h"
#include "render_fixture.h"

// The process-wide state of the layers from the scene up, for one test: the render
// globals (render device, a fresh current view), the random generator from its first
// draw, and no resource store left behind when the scope ends.
class SceneGlobals {
 public:
  explicit SceneGlobals(gfx::Device* device) : render_(device) { ResetRandomForTests(); }
  ~SceneGlobals() { InstallResourceStore(nullptr); }
  SceneGlobals(const SceneGlobals&) = delete;
  SceneGlobals& operator=(const SceneGlobals&) = delete;

  RenderView& view() { return render_.view(); }

 private:
  RenderGlobals render_;
};
