#pragma once

// Shared set-up of the 3D object tests: a recording device, a published 400 x 200
// picture, a reset generator, and a resource store whose built-in library holds the
// models and textures of scenes/library/objects3d under their library ids.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/math.h"
#include "base/random.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/objects3d/butterfly.h"
#include "effects/objects3d/clock.h"
#include "effects/objects3d/object_array.h"
#include "gfx/mesh.h"
#include "gfx/recording_device.h"
#include "render/picture_size.h"
#include "render/render_device.h"
#include "render/screen_layout.h"
#include "scene_fixture.h"

namespace objects3d_test {

inline std::vector<uint8_t> LibraryFile(const std::string& name) {
  std::ifstream in(std::string(QUENLOW_SOURCE_DIR) + "/scenes/library/objects3d/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The library ids of the 3D objects' resources.
struct LibraryFileId {
  uint32_t id;
  const char* file;
};
inline constexpr LibraryFileId kLibraryFiles[] = {
    {6, "butterfly_body.png"}, {67, "butterfly_wing.png"},
    {68, "butterfly_body.x"},  {69, "butterfly_wing.x"},
    {70, "clock.x"},           {71, "clock_dial.png"},
    {72, "clock_hands.png"},   {220, "leaf.x"},
    {221, "leaf.png"}};

inline ResourceLibrary ObjectsLibrary() {
  ResourceLibrary library;
  for (const LibraryFileId& file : kLibraryFiles) {
    library.Add({file.id, ResourceLibrary::kDds, {FromUtf8(file.file), LibraryFile(file.file)}});
  }
  return library;
}

inline ResourceLink LibraryRecord(uint32_t id) {
  ResourceLink record;
  record.id = id;
  record.library = u"common_res.dll";
  return record;
}

// The point that a matrix takes the origin to (its translation row).
inline base::Vec3 Origin(const base::Matrix& m) {
  return {m(3, 0), m(3, 1), m(3, 2)};
}
// Where a matrix takes a point.
inline base::Vec3 Transform(const base::Matrix& m, const base::Vec3& p) {
  const base::Vec4 r = base::Vec4Transform({p.x, p.y, p.z, 1.0f}, m);
  return {r.x, r.y, r.z};
}

class Objects3dTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globals_.emplace(&device_);
    PublishPictureSize(400, 200);
    InstallBuiltInLibrary(ObjectsLibrary());
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
    SetStreamTime(0.0);
  }
  void TearDown() override {
    SetLocalTimeSource(nullptr);
    globals_.reset();
  }

  // A butterfly with the library's wing texture.
  static std::unique_ptr<DS_ButterflyConstructor> Butterflies(unsigned int count) {
    auto butterflies = std::make_unique<DS_ButterflyConstructor>();
    StoreWithoutNotify(butterflies->texture, FileLinkValue{u"common_res.dll", 67});
    SetValue(butterflies->count, count, nullptr);
    return butterflies;
  }

  // An array of the library leaf, `count` copies of `size` pixels.
  static std::unique_ptr<DS_3D_in_2D_array_Constructor> Leaves(unsigned int count,
                                                               unsigned int size) {
    auto leaves = std::make_unique<DS_3D_in_2D_array_Constructor>();
    leaves->meshLink = LibraryRecord(220);
    leaves->textureLink = LibraryRecord(221);
    StoreWithoutNotify(leaves->instanceCount, count);
    StoreWithoutNotify(leaves->driftSettings.objectSize, size);
    return leaves;
  }

  gfx::RecordingDevice device_;
  std::optional<SceneGlobals> globals_;
};

}  // namespace objects3d_test
