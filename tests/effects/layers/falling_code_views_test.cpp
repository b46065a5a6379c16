// The falling code's rain is the show's: it steps once a frame, with the camera, and every
// view draws the glyphs of that step placed for its own size, without stepping the rain
// again or drawing random numbers.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/random.h"
#include "base/render_phase.h"
#include "brush_fixture.h"
#include "effects/layers/falling_code_layer.h"
#include "gfx/recording_device.h"
#include "render/render_view.h"
#include "render/screen_layout.h"
#include "scene_fixture.h"

namespace {

bool SameGlyphs(const std::vector<CodeRain::Glyph>& a, const std::vector<CodeRain::Glyph>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].column != b[i].column || a[i].row != b[i].row || a[i].glyph != b[i].glyph ||
        a[i].kind != b[i].kind)
      return false;
  }
  return true;
}

// Sprite 0's four vertices.
std::vector<RhwColorTexVertex> FirstSprite(const DS_MatrixCodeLight& code) {
  const RhwColorTexVertex* v = code.SpriteVertices(0);
  return {v, v + 4};
}

bool SameVertices(const std::vector<RhwColorTexVertex>& a,
                  const std::vector<RhwColorTexVertex>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].color != b[i].color || a[i].v != b[i].v)
      return false;
  }
  return a.size() == b.size();
}

// A dense rain over a 256 x 256 picture, shown in two views as the player shows a slide:
// the back buffer's, 320 x 180, and a portrait one of its own, 96 x 128.
class FallingCodeViews : public ::testing::Test {
 protected:
  void SetUp() override {
    globals_.emplace(&device_);
    ASSERT_TRUE(brush_test::InstallPackedLibrary());
    InstallResourceStore(std::make_unique<DS_DocResManager>(&device_));
    StoreWithoutNotify(code_.picture,
                       {u"common_res.dll", brush_test::RecordingBrushTest::kPictureId});
    SetValue(code_.density, 100u, nullptr);
    SetValue(code_.glow, 1, nullptr);
    code_.Prepare();
    code_.SetPicturePosition(ScreenLayout::kFit);
    code_.SetSize(320, 180);
    code_.ActivateCamera();
    code_.OnResetDevice();
    target_ = device_.CreateTexture(96, 128, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                    gfx::POOL_DEFAULT);
    other_.emplace();
    other_->SetTarget(target_->GetSurfaceLevel(0));
    CurrentViewScope scope(*other_);
    code_.SetPicturePosition(ScreenLayout::kFit);
    code_.SetSize(96, 128);
    code_.OnResetDevice();
  }
  void TearDown() override {
    other_.reset();
    globals_.reset();
  }

  // One view's frame, in its render phase: anything that moved the show would assert.
  void Render(RenderView& view) {
    CurrentViewScope scope(view);
    const base::RenderPhase phase;
    device_.BeginScene();
    code_.RenderWithObjects({});
    code_.DrawBars();
    device_.EndScene();
  }

  gfx::RecordingDevice device_{320, 180};
  std::optional<SceneGlobals> globals_;
  DS_MatrixCodeLight code_;
  std::shared_ptr<gfx::Texture> target_;
  std::optional<RenderView> other_;
};

TEST_F(FallingCodeViews, TheRainStepsAfterTheObjectsMoveAndEveryViewDrawsThatStep) {
  uint64_t moveDraws = 0;
  for (int frame = 1; frame <= 20; ++frame) {
    SCOPED_TRACE(frame);
    const uint64_t before = RandomDrawCount();
    code_.FrameMove(frame * 0.1);
    code_.MoveAfterObjects(frame * 0.1);
    moveDraws += RandomDrawCount() - before;
    const std::vector<CodeRain::Glyph> stepped = code_.glyphs();
    const uint64_t moved = RandomDrawCount();
    Render(globals_->view());
    const std::vector<RhwColorTexVertex> first = FirstSprite(code_);
    Render(*other_);
    const std::vector<RhwColorTexVertex> second = FirstSprite(code_);
    Render(globals_->view());
    EXPECT_EQ(RandomDrawCount(), moved);
    EXPECT_TRUE(SameGlyphs(code_.glyphs(), stepped)) << "a view stepped the rain";
    // The same glyphs, placed for each view's size; the first view's again as before.
    if (!stepped.empty()) {
      EXPECT_FALSE(SameVertices(first, second));
      EXPECT_TRUE(SameVertices(FirstSprite(code_), first));
    }
  }
  EXPECT_GT(moveDraws, 0u);
  EXPECT_FALSE(code_.glyphs().empty());
}

TEST_F(FallingCodeViews, ANewPicturePositionStartsTheRainAgainOnceForTheShow) {
  // The player tells every view; the first view told starts the rain again, alone.
  uint64_t draws = RandomDrawCount();
  code_.SetPicturePosition(ScreenLayout::kFill);
  EXPECT_GT(RandomDrawCount(), draws);  // the spinners placed afresh
  draws = RandomDrawCount();
  {
    CurrentViewScope scope(*other_);
    code_.SetPicturePosition(ScreenLayout::kFill);
  }
  EXPECT_EQ(RandomDrawCount(), draws);
  {
    CurrentViewScope scope(*other_);
    code_.SetPicturePosition(ScreenLayout::kStretch);
  }
  EXPECT_GT(RandomDrawCount(), draws);
  draws = RandomDrawCount();
  code_.SetPicturePosition(ScreenLayout::kStretch);
  EXPECT_EQ(RandomDrawCount(), draws);
}

}  // namespace
