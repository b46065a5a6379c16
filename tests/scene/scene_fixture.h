#pragma once

#include "base/random.h"
#include "document/resource_store.h"
#include "render_fixture.h"

// The process-wide state of the layers from the scene up, for one test: the render
// globals (render device, a fresh current view), the random generator from its first
// draw, and, when the scope ends, no resource store and none of the device's shared
// library textures left behind (a later device at the same address must not get them).
class SceneGlobals {
 public:
  explicit SceneGlobals(gfx::Device* device) : device_(device), render_(device) {
    ResetRandomForTests();
  }
  ~SceneGlobals() {
    InstallResourceStore(nullptr);
    ForgetLibraryTextures(device_);
  }
  SceneGlobals(const SceneGlobals&) = delete;
  SceneGlobals& operator=(const SceneGlobals&) = delete;

  RenderView& view() { return render_.view(); }

 private:
  gfx::Device* device_;
  RenderGlobals render_;
};
