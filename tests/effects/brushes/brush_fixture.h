#pragma once

// Shared set-up of the brush tests: the packed built-in library and scene, and a headless
// GL device.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/json_document.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "document/shared_ref.h"
#include "effects/brushes/brush.h"
#include "gfx/egl_context.h"
#include "gfx/gl_device.h"
#include "gfx/recording_device.h"
#include "scene/document_loader.h"
#include "scene/image_layer.h"
#include "scene_fixture.h"

namespace brush_test {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string ScenesDir() {
  return QUENLOW_SCENES_DIR;
}

// `document` dumped to the tools' JSON (payloads extracted to a scratch folder), parsed
// again and packed: what `quenlow-pack` makes of what `quenlow-dump` printed.
inline std::vector<uint8_t> DumpedAndPacked(const std::vector<uint8_t>& document) {
  namespace fs = std::filesystem;
  const fs::path scratch =
      fs::temp_directory_path() / ("quenlow-brush-scene-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  tools::DumpOptions options;
  options.extractDir = scratch;
  options.payloadBase = scratch;
  const auto dumped = tools::DumpDocument(ReadDocument(document), options);
  const auto reparsed = nlohmann::ordered_json::parse(tools::PrettyPrint(dumped));
  std::vector<uint8_t> packed = tools::PackDocument(reparsed, scratch);
  fs::remove_all(scratch);
  return packed;
}

// Installs the packed built-in library ("common_res.dll"); false when it is missing.
inline bool InstallPackedLibrary() {
  const std::vector<uint8_t> bytes = ReadBytes(ScenesDir() + "/common_res.qlib");
  if (bytes.empty())
    return false;
  InstallBuiltInLibrary(ResourceLibrary::Parse(bytes));
  return true;
}

// A layer with a picture from the built-in library and a store on a recording device.
class RecordingBrushTest : public ::testing::Test {
 public:
  static constexpr int64_t kPictureId = 89;  // the bump map doubles as a 256 x 256 picture

 protected:
  void SetUp() override {
    globals_.emplace(&device_);
    ASSERT_TRUE(InstallPackedLibrary());
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
    StoreWithoutNotify(layer_.picture, {u"common_res.dll", kPictureId});
    layer_.Prepare();
    layer_.SetSize(256, 256);
    layer_.OnResetDevice();
    device_.BeginScene();  // the device carries out draws only inside a scene
  }
  void TearDown() override {
    objects_.clear();
    globals_.reset();
  }

  // Builds the live object, moves it to `seconds` (from 0, in steps of at most 0.2 s) and
  // renders it alone; returns every draw of the frame, the picture's first.
  std::vector<const gfx::RecordedCall*> RenderDrawsAt(const DS_FX_Constructor& brush,
                                                      double seconds) {
    objects_.clear();
    objects_.emplace_back(brush.CreateObject().release());
    objects_.back()->FrameMove(0.0);
    for (double t = 0.2; t < seconds; t += 0.2)
      objects_.back()->FrameMove(t);
    objects_.back()->FrameMove(seconds);
    device_.ClearCalls();
    layer_.RenderWithObjects(objects_);
    return device_.Draws();
  }

  // The brush's one draw after the picture; null when it drew nothing (or more).
  const gfx::RecordedCall* RenderAt(const DS_FX_Constructor& brush, double seconds) {
    const auto draws = RenderDrawsAt(brush, seconds);
    return draws.size() == 2 ? draws[1] : nullptr;
  }

  // The clone that the live object built by the last render owns.
  template <class Brush>
  Brush& LiveBrush() {
    return static_cast<Brush&>(static_cast<DS_BrushObj&>(*objects_.back()).brush());
  }

  static std::vector<float> Constant(const gfx::RecordedCall* draw, const char* name) {
    return draw ? gfx::RecordingDevice::ConstantAtDraw(*draw, name) : std::vector<float>{};
  }

  gfx::RecordingDevice device_{256, 256};
  std::optional<SceneGlobals> globals_;
  DS_2D_Light layer_;
  std::vector<SharedRef<DS_ABObj>> objects_;
};

// A headless GL device of the given back-buffer size, set as the render device.
class GlBrushFixture : public ::testing::Test {
 protected:
  void StartDevice(uint32_t width, uint32_t height) {
    context_ = gfx::EglHeadlessContext::Create();
    ASSERT_NE(context_, nullptr) << "no headless EGL context";
    device_ = gfx::GlDevice::Create(*context_, width, height);
    ASSERT_NE(device_, nullptr);
    globals_.emplace(device_.get());
    ASSERT_TRUE(InstallPackedLibrary());
  }
  void TearDown() override {
    globals_.reset();
    device_.reset();
    context_.reset();
  }

  gfx::Image ReadBackBuffer() {
    gfx::Image frame;
    EXPECT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &frame));
    return frame;
  }

  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::unique_ptr<gfx::GlDevice> device_;
  std::optional<SceneGlobals> globals_;
};

}  // namespace brush_test
