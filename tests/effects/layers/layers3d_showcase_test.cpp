// The 3D layers' showcase: a water surface and glass balls (one over a portrait picture),
// each visibly moving on its slide.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "document/resource_library.h"
#include "effects/layers/glass_ball.h"
#include "effects/layers/water_ring.h"
#include "gfx/recording_device.h"
#include "scene/document_loader.h"
#include "scene/slide_container.h"
#include "scene/slide_show.h"
#include "scene_fixture.h"

namespace {

// A missing file reads as an empty vector, which the ASSERT_FALSE checks below catch.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A layer without a buffer yields no bytes, which fails the water check through early.empty().
std::vector<uint8_t> BufferBytes(const std::shared_ptr<gfx::VertexBuffer>& buffer) {
  if (!buffer)
    return {};
  return {buffer->Data(), buffer->Data() + buffer->GetLength()};
}

TEST(Layers3dShowcase, EveryLayerIsShownAndMoves) {
  const auto library = ReadBytes(std::string(QUENLOW_SCENES_DIR) + "/common_res.qlib");
  const auto scene = ReadBytes(std::string(QUENLOW_SCENES_DIR) + "/showcase-layers3d.scene");
  ASSERT_FALSE(library.empty());
  ASSERT_FALSE(scene.empty());
  gfx::RecordingDevice device(480, 270);
  SceneGlobals globals(&device);
  InstallBuiltInLibrary(ResourceLibrary::Parse(library));
  // The balls share a phase, so resetting it makes the pulse start at zero for this show.
  DS_GlassBallLight::ResetSharedPhaseForTests();
  std::unique_ptr<DS_SlideShow_Light> show = LoadDocument(scene);
  show->PrepareShow();
  int waters = 0, balls = 0, portraits = 0;
  for (const auto& slide : show->slides) {
    SCOPED_TRACE(ToUtf8(slide->name.value()));
    slide->Activate();
    EXPECT_GT(slide->layer->PictureWidth(), 0u);
    // A slide counts as a portrait when its picture is taller than it is wide.
    portraits += slide->layer->PictureHeight() > slide->layer->PictureWidth() ? 1 : 0;
    if (auto* water = dynamic_cast<DS_WaterRingLight*>(slide->layer.get())) {
      ++waters;
      slide->FrameMove(0.5);
      const auto early = BufferBytes(water->grid().vertexBuffer());
      slide->FrameMove(2.5);
      EXPECT_FALSE(early.empty());
      // Drops between 0.5 s and 2.5 s must change the grid's vertex bytes.
      EXPECT_NE(BufferBytes(water->grid().vertexBuffer()), early);
    } else if (auto* ball = dynamic_cast<DS_GlassBallLight*>(slide->layer.get())) {
      ++balls;
      slide->FrameMove(0.5);
      // The ball is placed again after each move, so the matrix and scroll quad reflect the new
      // time.
      ball->PlaceBall(true);
      const base::Matrix early = ball->stageOneMatrix();
      const auto earlyScroll = BufferBytes(ball->scrollQuad(0).vertexBuffer);
      slide->FrameMove(4.5);
      ball->PlaceBall(true);
      // Pulsing moves the refracted scene; scrolling moves the two copies of it.
      EXPECT_TRUE(ball->stageOneMatrix() != early ||
                  BufferBytes(ball->scrollQuad(0).vertexBuffer) != earlyScroll);
    }
  }
  // The showcase must hold one water slide, two ball slides and exactly one portrait picture.
  EXPECT_EQ(waters, 1);
  EXPECT_EQ(balls, 2);
  EXPECT_EQ(portraits, 1);
  show.reset();
}

}  // namespace
