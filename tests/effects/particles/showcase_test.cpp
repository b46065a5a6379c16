// The particle showcase: every family is there, and every system on its slide moves.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/particles/atmosphere.h"
#include "effects/particles/fish.h"
#include "effects/particles/flow.h"
#include "effects/particles/glow.h"
#include "effects/particles/static_object.h"
#include "gfx/recording_device.h"
#include "scene_fixture.h"
#include "scene/document_loader.h"
#include "scene/slide_container.h"
#include "scene/slide_show.h"

namespace {

// A missing file gives an empty vector, which the test asserts against.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The family of a live object's constructor, most derived first.
std::string FamilyOf(const DS_ABObj& object) {
  // The checks run from derived to base, so rain comes before flow, and flower and discharge come
  // before static object. A base check placed first would also match the derived class and give
  // the wrong name.
  const DS_ABObj_Constructor* c = object.implementation();
  if (dynamic_cast<const DS_RainConstructor*>(c)) return "rain";
  if (dynamic_cast<const DS_FlowConstructor*>(c)) return "flow";
  if (dynamic_cast<const DS_FlowerConstructor*>(c)) return "flower";
  if (dynamic_cast<const DS_DischargeConstructor*>(c)) return "discharge";
  if (dynamic_cast<const DS_StatObjConstructor*>(c)) return "static object";
  if (dynamic_cast<const DS_FogConstructor*>(c)) return "fog";
  if (dynamic_cast<const DS_GodRayConstructor*>(c)) return "god rays";
  if (dynamic_cast<const DS_SparkleConstructor*>(c)) return "sparkles";
  if (dynamic_cast<const DS_LightingConstructor*>(c)) return "lightning";
  if (dynamic_cast<const DS_GrassConstructor*>(c)) return "grass";
  if (dynamic_cast<const DS_DischargeFXConstructor*>(c)) return "arc";
  if (dynamic_cast<const DS_BirdConstructor*>(c)) return "birds";
  if (dynamic_cast<const DS_FishConstructor*>(c)) return "fish";
  return "other";
}

// The vertices an object drew last, as bytes.
std::vector<uint8_t> Vertices(DS_ABObj& object) {
  // Only sprite arrays and glowing objects expose geometry. Any other object yields an empty
  // vector, which the final check reports.
  const ParticleGeomArray* geometry = nullptr;
  if (auto* sprites = dynamic_cast<DS_SpriteArrayObj*>(&object))
    geometry = &sprites->geometry();
  else if (auto* glowing = dynamic_cast<DS_GlowingObj*>(&object))
    geometry = &glowing->geometry();
  std::vector<uint8_t> bytes;
  if (!geometry)
    return bytes;
  // Every chunk's vertex buffer is appended in order, so a change in any chunk changes the result.
  for (const ParticleGeomArray::VertexChunk& chunk : geometry->chunks()) {
    const auto* data = static_cast<const uint8_t*>(chunk.vertexBuffer->Data());
    bytes.insert(bytes.end(), data, data + chunk.vertexBuffer->GetLength());
  }
  return bytes;
}

TEST(ParticleShowcase, EveryFamilyIsShownAndMoves) {
  const auto library = ReadBytes(std::string(QUENLOW_SCENES_DIR) + "/common_res.qlib");
  const auto scene = ReadBytes(std::string(QUENLOW_SCENES_DIR) + "/showcase-particles.scene");
  ASSERT_FALSE(library.empty());
  ASSERT_FALSE(scene.empty());
  gfx::RecordingDevice device(960, 540);
  SceneGlobals globals(&device);
  // The library parsed from common_res.qlib is installed before the scene is loaded.
  InstallBuiltInLibrary(ResourceLibrary::Parse(library));
  std::unique_ptr<DS_SlideShow_Light> show = LoadDocument(scene);
  show->PrepareShow();

  std::set<std::string> shown;
  for (const auto& slide : show->slides) {
    SCOPED_TRACE(ToUtf8(slide->name.value()));
    slide->Activate();
    // Each first object gets one slot holding the bytes it drew on the previous frame and one flag
    // for whether they have ever changed.
    std::vector<std::vector<uint8_t>> last(slide->firstObjects.size());
    std::vector<bool> moved(slide->firstObjects.size(), false);
    for (int frame = 1; frame <= 120; ++frame) {  // four seconds at 30 frames per second
      slide->FrameMove(frame / 30.0);
      for (size_t i = 0; i < slide->firstObjects.size(); ++i) {
        std::vector<uint8_t> now = Vertices(*slide->firstObjects[i]);
        // Frame 1 only records a baseline. From frame 2 on, any difference from the frame before
        // marks the object as moving for good.
        moved[i] = moved[i] || (frame > 1 && now != last[i]);
        last[i] = std::move(now);
      }
    }
    for (size_t i = 0; i < slide->firstObjects.size(); ++i) {
      const DS_ABObj& object = *slide->firstObjects[i];
      const std::string family = FamilyOf(object);
      shown.insert(family);
      EXPECT_TRUE(moved[i]) << family << " \"" << ToUtf8(object.implementation()->name)
                            << "\" does not move";
      // An object must also have drawn on the last frame, so one that moved earlier and then
      // vanished fails here.
      EXPECT_FALSE(last[i].empty()) << family;
    }
  }
  for (const char* family : {"fish", "birds", "flow", "rain", "static object", "flower",
                             "discharge", "fog", "god rays", "sparkles", "lightning", "grass",
                             "arc"}) {
    // The set keeps one copy of each family, so the count is 1 when the family appeared on any
    // slide and 0 otherwise.
    EXPECT_EQ(shown.count(family), 1u) << family;
  }
  show.reset();
}

}  // namespace
