#pragma once

// Shared set-up of the particle tests: a recording device, a published 400 x 200
// picture, a reset generator and a resource store whose library holds a 64 x 32 sprite
// (id 200) and a 256 x 32 strip of four frames (id 201).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/random.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/particles/fish.h"
#include "effects/particles/view_obj_ctrl.h"
#include "gfx/image.h"
#include "gfx/recording_device.h"
#include "scene_fixture.h"

namespace particles_test {

// The classic 15-bit sequence from a fresh generator.
constexpr int kDraws[] = {41,    18467, 6334,  26500, 19169, 15724, 11478, 29358,
                          26962, 24464, 5705,  28145, 23281, 16827, 9961,  491,
                          2995,  11942, 4827,  5436,  32391, 14604, 3902,  153};

inline float Unit(int draw) {
  return static_cast<float>(draw) / 32767.0f;
}
inline float InRange(float lo, float hi, int draw) {
  return lo + (hi - lo) * Unit(draw);
}

inline std::vector<uint8_t> SolidPng(uint32_t width, uint32_t height) {
  gfx::Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(size_t{width} * height * 4, 0xFF);
  return gfx::EncodePng(image);
}

inline ResourceLibrary SpriteLibrary() {
  ResourceLibrary library;
  library.Add({200, ResourceLibrary::kDds, {u"sprite.png", SolidPng(64, 32)}});
  library.Add({201, ResourceLibrary::kDds, {u"strip.png", SolidPng(256, 32)}});
  return library;
}

// Stored records written field by field, for the readers' tests.
inline void WriteHeader(DS_IOF_W& w, const char16_t* name, int32_t version) {
  w.WriteString(name);
  w.WriteLong(version);
}

inline void WriteViewRecord(DS_IOF_W& w, int32_t version, uint32_t speed) {
  WriteHeader(w, u"DS_ViewObjCtrl", version);
  for (int i = 0; i < 6; ++i)
    w.WriteInt(0);
  for (float f : {0.0f, 1.0f, 0.0f, 1.0f})
    w.WriteFloat(f);
  w.WriteByte(0);
  if (version > 1)
    w.WriteUInt(speed);
  WriteHeader(w, u"DS_ABObj_Constructor", 1);
  w.WriteString(u"fish");
}

inline ResourceLink LibraryRecord(uint32_t id) {
  ResourceLink record;
  record.id = id;
  record.library = u"common_res.dll";
  return record;
}

// A sprite record of `version` with count 7, size 30, the view speed 60 and, for
// versions 1 and 2, the sprite-level speed 90.
inline std::vector<uint8_t> SpriteRecord(int32_t version) {
  DS_IOF_W w;
  WriteHeader(w, u"DS_BaseSpriteProp", version);
  WriteViewRecord(w, version >= 3 ? 2 : 1, 60);
  w.WriteUInt(7);
  if (version <= 2)
    w.WriteUInt(90);
  w.WriteUInt(30);  // size
  w.WriteUInt(50);  // transparency
  w.WriteInt(0);    // additive
  w.WriteLong(0x00FF00);
  for (float f : {0.5f, 0.0f, 1.0f, 1.0f, 1.0f})
    w.WriteFloat(f);
  if (version == 1) {
    w.WriteLong(2);
    w.WriteResourceLink(LibraryRecord(201));
    w.WriteResourceLink(LibraryRecord(200));
    w.WriteResourceLink(LibraryRecord(200));  // the overlay
  } else {
    w.WriteString(u"common_res.dll");
    w.WriteInt64(200);
    w.WriteString(u"");
    w.WriteInt64(0);
  }
  w.WriteUInt(1);
  w.WriteFloat(0.0f);
  w.WriteUInt(4);
  w.WriteFloat(6.0f);
  w.WriteByte(1);
  if (version == 1) {
    w.WriteLong(1);
    w.WriteFloat(0.25f);
    return w.TakeBytes();
  }
  if (version >= 4)
    w.WriteInt(0);
  if (version >= 5) {
    w.WriteInt(1);
    w.WriteInt(0);
  }
  if (version >= 6)
    w.WriteInt(1);
  return w.TakeBytes();
}

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globals_.emplace(&device_);
    PublishPictureSize(400, 200);
    InstallBuiltInLibrary(SpriteLibrary());
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
    device_.BeginScene();  // the device carries out draws only inside a scene
  }
  void TearDown() override { globals_.reset(); }

  // A fish constructor with the 64 x 32 sprite (aspect 0.5) and `count` sprites of 40
  // pixels over the whole picture.
  static std::unique_ptr<DS_FishConstructor> Fish(unsigned int count) {
    auto fish = std::make_unique<DS_FishConstructor>();
    SetValue(fish->texture, FileLinkValue{u"common_res.dll", 200}, nullptr);
    SetValue(fish->spriteSize, 40u, nullptr);
    SetValue(fish->count, count, nullptr);
    return fish;
  }

  // A constructor of family T with the 64 x 32 sprite (aspect 0.5) and `count` sprites of
  // `size` pixels.
  template <class T>
  static std::unique_ptr<T> System(unsigned int count, unsigned int size = 40) {
    auto system = std::make_unique<T>();
    SetValue(system->texture, FileLinkValue{u"common_res.dll", 200}, nullptr);
    SetValue(system->spriteSize, size, nullptr);
    SetValue(system->count, count, nullptr);
    return system;
  }

  static DS_SpriteArrayObj& Live(const std::unique_ptr<DS_ABObj>& object) {
    return static_cast<DS_SpriteArrayObj&>(*object);
  }
  static std::vector<Sprite>& SpritesOf(const std::unique_ptr<DS_ABObj>& object) {
    return Live(object).geometry().sprites();
  }

  gfx::RecordingDevice device_;
  std::optional<SceneGlobals> globals_;
};

}  // namespace particles_test
