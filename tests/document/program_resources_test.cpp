/*
 * Tests the program's own resources. A missing DDS resource empties the caller's texture slot, and
 * the overlay quad is centred on the screen whether or not resource 73 is installed. Each step
 * installs its own ResourceLibrary. The last line installs an empty one again, so resource 73 does
 * not stay installed after the test.
 */
#include "document/program_resources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "document/resource_library.h"
#include "gfx/image.h"
#include "render_fixture.h"

namespace {

using ProgramResourcesTest = RecordingRenderTest;

std::vector<uint8_t> RedPixelPng() {
  gfx::Image image;
  image.width = image.height = 1;
  image.rgba = {255, 0, 0, 255};
  return gfx::EncodePng(image);
}

TEST_F(ProgramResourcesTest, MissingDdsResourceLeavesTheSlotEmpty) {
  InstallProgramResources(ResourceLibrary());
  std::shared_ptr<gfx::Texture> slot =
      device_.CreateTexture(1, 1, 1, 0, gfx::FMT_A8, gfx::POOL_MANAGED);
  // The slot held a texture before the call. LoadDdsResource returns false and resets it to null
  // instead of leaving the old texture.
  EXPECT_FALSE(LoadDdsResource(73, slot, false));
  EXPECT_EQ(slot, nullptr);
}

TEST_F(ProgramResourcesTest, OverlayIsCentredAndTexturedWithResource73) {
  for (bool withResource : {false, true}) {
    ResourceLibrary library;
    if (withResource)
      library.Add({73, ResourceLibrary::kDds, {u"overlay.png", RedPixelPng()}});
    InstallProgramResources(std::move(library));
    TexturedQuad quad;
    // The corners show a 720 by 360 quad: (1920 − 720) / 2 = 600 and (1080 − 360) / 2 = 360, up to
    // 1320 and 720.
    CreateCenteredOverlayQuad(quad, 1920, 1080);
    // Only the texture depends on the resource. The vertices are checked in both passes.
    EXPECT_EQ(quad.texture != nullptr, withResource);
    ASSERT_NE(quad.vertexBuffer, nullptr);
    RhwColorTexVertex v[4];
    std::memcpy(v, quad.vertexBuffer->Data(), sizeof v);
    EXPECT_FLOAT_EQ(v[1].x, 600);
    EXPECT_FLOAT_EQ(v[1].y, 360);
    EXPECT_FLOAT_EQ(v[2].x, 1320);
    EXPECT_FLOAT_EQ(v[2].y, 720);
  }
  InstallProgramResources(ResourceLibrary());
}

}  // namespace
