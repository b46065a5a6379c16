// The test document with every 3D family: it loads, builds its objects and draws them.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "objects3d_support.h"
#include "scene/document_loader.h"

namespace {

using objects3d_test::Objects3dTest;

TEST_F(Objects3dTest, TheTestDocumentShowsEveryFamily) {
  std::ifstream in(std::string(QUENLOW_TEST_DATA_DIR) + "/documents/objects3d.scene",
                   std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto show = LoadDocument(bytes);
  ASSERT_NE(show, nullptr);
  show->PrepareShow();
  for (int frame = 0; frame < 10; ++frame)
    show->FrameMove(frame * 0.05);
  device_.ClearCalls();
  device_.BeginScene();
  show->Render();
  device_.EndScene();
  // Objects draw from the last to the first: the triangles (2 copies, twice each), the
  // leaves (6, twice each), the clock (dial twice, two hands twice each), the butterflies
  // (3 bodies, then 6 wings twice each). The picture, the bars and the fade draw
  // otherwise.
  size_t meshDraws = 0;
  for (const gfx::RecordedCall* draw : device_.Draws())
    meshDraws += draw->state->fvf == gfx::kMeshFvf ? 1 : 0;
  EXPECT_EQ(meshDraws, 2u * 2 + 6 * 2 + (2 + 4) + (3 + 12));
}

}  // namespace
