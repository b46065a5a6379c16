// The device lights untransformed vertices by default, as the classic one does; every
// drawing of the shipped scenes wants its colours as they are, and relies on the image
// layer's reset switching lighting off. Every fixed-function draw of every slide of every
// shipped scene must therefore run unlit.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/resource_library.h"
#include "document/resource_store.h"
#include "gfx/recording_device.h"
#include "render/render_device.h"
#include "render/screen_layout.h"
#include "scene/document_loader.h"
#include "scene/slide_container.h"
#include "scene/slide_show.h"

namespace {

std::vector<uint8_t> SceneFile(const std::string& name) {
  std::ifstream in(std::string(QUENLOW_SCENES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UnlitDrawsTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    SetRenderDevice(&device_);
    ScreenLayout::Get().Reset();
    const std::vector<uint8_t> library = SceneFile("common_res.qlib");
    ASSERT_FALSE(library.empty());
    InstallBuiltInLibrary(ResourceLibrary::Parse(library));
  }
  void TearDown() override {
    InstallResourceStore(nullptr);
    ScreenLayout::Get().Reset();
    SetRenderDevice(nullptr);
  }

  gfx::RecordingDevice device_{320, 180};
};

TEST_P(UnlitDrawsTest, EveryFixedFunctionDrawOfEverySlideIsUnlit) {
  const std::vector<uint8_t> bytes = SceneFile(GetParam());
  ASSERT_FALSE(bytes.empty());
  std::unique_ptr<DS_SlideShow_Light> show = LoadDocument(bytes);
  ASSERT_NE(show, nullptr);
  show->PrepareShow();
  size_t untransformedDraws = 0;
  for (const auto& slide : show->slides) {
    SCOPED_TRACE(ToUtf8(slide->name.value()));
    slide->Activate();
    for (int frame = 1; frame <= 30; ++frame)
      slide->FrameMove(frame / 30.0);
    device_.ClearCalls();
    ASSERT_TRUE(device_.BeginScene());
    slide->Render();
    slide->layer->DrawBars();
    device_.EndScene();
    for (const gfx::RecordedCall* draw : device_.Draws()) {
      const gfx::DeviceState& state = *draw->state;
      if (state.program || (state.fvf & gfx::FVF_POSITION_MASK) == gfx::FVF_XYZRHW)
        continue;  // programs and pre-transformed vertices are never lit
      ++untransformedDraws;
      EXPECT_EQ(state.RenderStateValue(gfx::RS_LIGHTING), 0u) << "fvf 0x" << std::hex << state.fvf;
    }
    slide->Deactivate();
  }
  EXPECT_GT(untransformedDraws, 0u);
}

INSTANTIATE_TEST_SUITE_P(ShippedScenes, UnlitDrawsTest,
                         ::testing::Values("default.scene", "showcase-brushes.scene",
                                           "showcase-particles.scene", "showcase-objects3d.scene"),
                         [](const auto& scene) {
                           std::string name = scene.param;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
