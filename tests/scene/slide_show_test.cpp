#include "scene/slide_show.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/render_phase.h"
#include "gfx/image.h"
#include "gfx/recording_device.h"
#include "render/screen_layout.h"
#include "scene_fixture.h"

namespace {

// What each test object saw when it was drawn.
struct Sighting {
  std::string name;
  std::shared_ptr<gfx::Texture> background;
  std::shared_ptr<gfx::Surface> target;
};

class TestObject : public DS_ABObj {
 public:
  TestObject(std::unique_ptr<DS_ABObj_Constructor> implementation, std::string name, bool chained,
             std::vector<Sighting>* log, gfx::Device* device)
      : DS_ABObj(std::move(implementation)),
        name_(std::move(name)),
        chained_(chained),
        log_(log),
        device_(device) {}
  void Render(DS_ABRender& layer) override {
    log_->push_back({name_, layer.BackgroundSlot(), device_->GetRenderTarget(0)});
  }
  void DrawOutline(void*, int) override {}
  void FrameMove(double seconds) override { lastTime = seconds; }
  void SyncArea() override {}
  void SetActive(bool active) override {
    log_->push_back({name_ + (active ? " on" : " off"), {}, {}});
  }
  bool NeedsSceneTexture() const override { return chained_; }
  double lastTime = -1;

 private:
  std::string name_;
  bool chained_;
  std::vector<Sighting>* log_;
  gfx::Device* device_;
};

class TestConstructor : public DS_ABObj_Constructor {
 public:
  TestConstructor(std::string objectName, bool chained, std::vector<Sighting>* log,
                  gfx::Device* device)
      : objectName_(std::move(objectName)), chained_(chained), log_(log), device_(device) {}
  std::unique_ptr<DS_ABObj> CreateObject() const override {
    return std::make_unique<TestObject>(std::make_unique<TestConstructor>(*this), objectName_,
                                        chained_, log_, device_);
  }

 private:
  std::string objectName_;
  bool chained_;
  std::vector<Sighting>* log_;
  gfx::Device* device_;
};

class SlideShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    globals_.emplace(&device_);
  }
  void TearDown() override {
    show_.reset();
    globals_.reset();
  }

  DS_SlideContainer& AddSlide(unsigned fadeIn, unsigned display, unsigned fadeOut) {
    auto slide = std::make_unique<DS_SlideContainer>();
    SetValue(slide->fadeIn, fadeIn, nullptr);
    SetValue(slide->display, display, nullptr);
    SetValue(slide->fadeOut, fadeOut, nullptr);
    slide->layer.Reset(new DS_2D_Light);
    DS_SlideContainer& added = *slide;
    show_->slides.emplace_back(slide.release());
    return added;
  }

  gfx::RecordingDevice device_{320, 180};
  std::optional<SceneGlobals> globals_;
  std::unique_ptr<DS_SlideShow_Light> show_ = std::make_unique<DS_SlideShow_Light>();
  std::vector<Sighting> log_;
};

TEST_F(SlideShowTest, OneSlideIsShownForever) {
  AddSlide(1, 2, 1);
  show_->PrepareShow();
  for (double t : {0.0, 3.9, 100.0, 10000.0}) {
    show_->FrameMove(t);
    EXPECT_EQ(show_->currentIndex(), 0u);
    EXPECT_EQ(show_->fadeAlpha(), 0);
  }
}

#ifndef NDEBUG
using SlideShowDeathTest = SlideShowTest;

TEST_F(SlideShowDeathTest, AViewThatMovesTheShowIsAFault) {
  AddSlide(0, 1, 0);
  AddSlide(0, 1, 0);
  show_->PrepareShow();
  show_->FrameMove(0);
  {
    const base::RenderPhase phase;
    show_->Render();  // a view's first layout and its drawing leave the show alone
  }
  EXPECT_DEATH(
      {
        const base::RenderPhase phase;
        show_->FrameMove(1.5);
      },
      "a view moved the show");
}
#endif

TEST_F(SlideShowTest, SlidesChangeAfterTheirDurationAndWrapAround) {
  for (int i = 0; i < 3; ++i)
    AddSlide(0, 180, 0);
  show_->PrepareShow();
  struct Step {
    double t;
    size_t slide;
  };
  const Step steps[] = {{10, 0}, {190, 0}, {190.5, 1}, {370.4, 1}, {370.6, 2}, {551, 0}, {732, 1}};
  show_->FrameMove(10);
  for (const Step& step : steps) {
    show_->FrameMove(step.t);
    EXPECT_EQ(show_->currentIndex(), step.slide) << step.t;
    EXPECT_EQ(show_->fadeAlpha(), 0) << step.t;
  }
}

TEST_F(SlideShowTest, FadesThroughBlack) {
  AddSlide(2, 5, 3);
  AddSlide(2, 5, 3);
  show_->PrepareShow();
  show_->FrameMove(0);  // the first slide starts fully faded in
  EXPECT_EQ(show_->fadeAlpha(), 0);
  struct Step {
    double t;
    float alpha;
  };
  // The first slide started at -2; it fades out from 5 to 8 and the second starts after 8.
  for (const Step& step : {Step{1, 0}, Step{5, 0}, Step{6.5f, 0.5f}, Step{7.9f, 29.0f / 30}}) {
    show_->FrameMove(step.t);
    EXPECT_NEAR(show_->fadeAlpha(), step.alpha, 1e-4) << step.t;
  }
  show_->FrameMove(8.1);
  EXPECT_EQ(show_->currentIndex(), 1u);
  EXPECT_NEAR(show_->fadeAlpha(), 1, 1e-6);  // fading in from black
  show_->FrameMove(9.1);
  EXPECT_NEAR(show_->fadeAlpha(), 0.5, 1e-4);
}

TEST_F(SlideShowTest, ATimeJumpSwitchesOneSlidePerFrame) {
  for (int i = 0; i < 3; ++i)
    AddSlide(0, 10, 0);
  show_->PrepareShow();
  show_->FrameMove(0);
  show_->FrameMove(1000);
  EXPECT_EQ(show_->currentIndex(), 1u);
  show_->FrameMove(1001);
  EXPECT_EQ(show_->currentIndex(), 1u);
}

TEST_F(SlideShowTest, AContinuedShowCarriesOnWithTheSlideAndFadeWhereTheOtherWas) {
  AddSlide(2, 5, 3);
  AddSlide(2, 5, 3);
  AddSlide(2, 5, 3);
  show_->PrepareShow();
  // Slide 1 made current at 100: at 108.5 it is half way through its fade-out.
  show_->ContinueAt(1, 100);
  show_->FrameMove(108.5);
  EXPECT_EQ(show_->currentIndex(), 1u);
  EXPECT_EQ(show_->slideStart(), 100);
  EXPECT_NEAR(show_->fadeAlpha(), 0.5, 1e-4);
  show_->FrameMove(110.1);  // then on to the slide after it
  EXPECT_EQ(show_->currentIndex(), 2u);
}

TEST_F(SlideShowTest, AContinuationPastTheLastSlideStartsTheFirst) {
  AddSlide(2, 5, 3);
  show_->PrepareShow();
  show_->ContinueAt(4, 100);
  show_->FrameMove(106.5);
  EXPECT_EQ(show_->currentIndex(), 0u);
  EXPECT_EQ(show_->slideStart(), 104.5);  // fully faded in, as at any start
  EXPECT_EQ(show_->fadeAlpha(), 0);
}

TEST_F(SlideShowTest, SecondListObjectsStartAndStopWithTheirSlide) {
  DS_SlideContainer& first = AddSlide(0, 1, 0);
  AddSlide(0, 1, 0);
  first.secondConstructors.push_back(
      std::make_unique<TestConstructor>("sound", false, &log_, &device_));
  show_->PrepareShow();
  EXPECT_TRUE(first.secondConstructors.empty());  // destroyed once the objects exist
  show_->FrameMove(0);
  show_->FrameMove(1.5);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0].name, "sound on");
  EXPECT_EQ(log_[1].name, "sound off");
}

TEST_F(SlideShowTest, ChainedObjectsReadTheSceneDrawnAfterThem) {
  DS_SlideContainer& slide = AddSlide(0, 10, 0);
  // Drawn from the last to the first: plain "c", chained "b", chained "a".
  slide.firstConstructors.push_back(std::make_unique<TestConstructor>("a", true, &log_, &device_));
  slide.firstConstructors.push_back(std::make_unique<TestConstructor>("b", true, &log_, &device_));
  slide.firstConstructors.push_back(std::make_unique<TestConstructor>("c", false, &log_, &device_));
  show_->PrepareShow();
  show_->FrameMove(0);
  device_.BeginScene();
  show_->Render();
  device_.EndScene();

  RenderTargetPair& pair = slide.layer->renderTargets();
  ASSERT_EQ(log_.size(), 3u);
  EXPECT_EQ(log_[0].name, "c");  // plain: straight into the first target, on the picture
  EXPECT_NE(log_[0].target, device_.GetBackBuffer());
  EXPECT_EQ(log_[1].name, "b");  // reads the picture drawn so far, draws into the other target
  EXPECT_EQ(log_[1].background->GetSurfaceLevel(0), log_[0].target);
  EXPECT_NE(log_[1].target, log_[0].target);
  EXPECT_EQ(log_[2].name, "a");  // the last reader draws into the back buffer
  EXPECT_EQ(log_[2].target, device_.GetBackBuffer());
  EXPECT_EQ(log_[2].background, pair.current());
  EXPECT_EQ(log_[2].background->GetSurfaceLevel(0), log_[1].target);
}

// Draws one sprite through the layer's sprite service, as a particle system does.
class SpriteDrawer : public DS_ABObj {
 public:
  explicit SpriteDrawer(gfx::Device& device)
      : DS_ABObj(std::make_unique<TestConstructor>("sprite", false, nullptr, &device)),
        vertices_(device.CreateVertexBuffer(4 * 24, gfx::USAGE_WRITEONLY, 0x142,
                                            gfx::POOL_MANAGED)),
        indices_(device.CreateIndexBuffer(6 * 2, gfx::USAGE_WRITEONLY, gfx::FMT_INDEX16,
                                          gfx::POOL_MANAGED)) {}
  void Render(DS_ABRender& layer) override {
    SpriteArrayView view;
    view.vertexBuffer = vertices_;
    view.indexBuffer = indices_;
    view.fvf = 0x142;
    view.stride = 24;
    view.vertexCount = 4;
    view.primitiveCount = 2;
    layer.DrawSpriteArray(view);
  }
  void DrawOutline(void*, int) override {}
  void FrameMove(double) override {}
  void SyncArea() override {}

 private:
  std::shared_ptr<gfx::VertexBuffer> vertices_;
  std::shared_ptr<gfx::IndexBuffer> indices_;
};

TEST_F(SlideShowTest, TheFadeAfterASpriteArrayDrawsWithTheStagesTheSpritesLeft) {
  for (bool sprites : {false, true}) {
    show_ = std::make_unique<DS_SlideShow_Light>();
    DS_SlideContainer& slide = AddSlide(0, 1, 2);
    AddSlide(0, 1, 2);
    show_->PrepareShow();
    if (sprites)
      slide.firstObjects.emplace_back(new SpriteDrawer(device_));
    show_->FrameMove(0);
    show_->FrameMove(2);  // half-way through the fade-out
    device_.ClearCalls();
    device_.BeginScene();
    show_->Render();
    device_.EndScene();
    const auto draws = device_.Draws();
    ASSERT_FALSE(draws.empty());
    const gfx::RecordedCall& fade = *draws.back();
    const gfx::DeviceState& state = *fade.state;
    ASSERT_EQ(state.fvf, RhwColorVertex::kFvf) << sprites;
    EXPECT_EQ(state.RenderStateValue(gfx::RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(state.RenderStateValue(gfx::RS_SRCBLEND), gfx::BLEND_SRCALPHA);
    EXPECT_EQ(state.RenderStateValue(gfx::RS_DESTBLEND), gfx::BLEND_INVSRCALPHA);
    EXPECT_EQ(state.Stage(0, gfx::TSS_COLORARG1), gfx::TA_DIFFUSE);
    EXPECT_EQ(state.Stage(0, gfx::TSS_ALPHAARG1), gfx::TA_DIFFUSE);
    EXPECT_EQ(state.Stage(0, gfx::TSS_ALPHAARG2), gfx::TA_CURRENT);
    // The layer's reset selects argument 1; a sprite array leaves both operations
    // modulating, so the fade's alpha is multiplied by itself (the diffuse colour is also
    // the current one at stage 0).
    const uint32_t expected = sprites ? gfx::TOP_MODULATE : gfx::TOP_SELECTARG1;
    EXPECT_EQ(state.Stage(0, gfx::TSS_COLOROP), expected) << sprites;
    EXPECT_EQ(state.Stage(0, gfx::TSS_ALPHAOP), expected) << sprites;
  }
}

TEST_F(SlideShowTest, CameraSegmentsFollowTheGenerator) {
  DS_SlideContainer& slide = AddSlide(0, 1000, 0);
  DS_2D_Light& layer = *slide.layer;
  SetValue(layer.camera.enabled, 1, nullptr);
  show_->PrepareShow();
  show_->FrameMove(0);  // activation: mode 1, segments reset
  ASSERT_TRUE(layer.IsCameraActive());
  // The first frame with phase 0 starts a segment; the classic sequence begins 41 (odd:
  // a move), 18467, 6334, 26500 (even: a pause), 19169...
  EXPECT_FLOAT_EQ(layer.camera.segmentStart, 0);
  EXPECT_FLOAT_EQ(layer.camera.toPanX, 18467.0f / 32767 * 2 - 1);
  EXPECT_FLOAT_EQ(layer.camera.toPanY, 6334.0f / 32767 * 2 - 1);
  const float end = 26500.0f / 32767 * 2 + 5;
  EXPECT_FLOAT_EQ(layer.camera.segmentEnd, end);
  // Speed 50 (1.0): the phase follows the time; the pan eases to its target.
  for (double t = 0.1; t < end; t += 0.1)
    show_->FrameMove(t);
  show_->FrameMove(end + 0.05);  // past the end: a new segment starts from the target
  EXPECT_FLOAT_EQ(layer.camera.fromPanX, 18467.0f / 32767 * 2 - 1);
  EXPECT_FLOAT_EQ(layer.camera.segmentStart, layer.camera.speed.Phase());
  // 19169 is odd: another move of 5 to 7 units.
  EXPECT_GE(layer.camera.segmentEnd - layer.camera.segmentStart, 5);
  EXPECT_LE(layer.camera.segmentEnd - layer.camera.segmentStart, 7);
}

TEST_F(SlideShowTest, CameraOffKeepsZoomOneAndNoPan) {
  AddSlide(0, 100, 0);
  show_->PrepareShow();
  for (double t : {0.0, 1.0, 30.0}) {
    show_->FrameMove(t);
    EXPECT_EQ(ScreenLayout::Get().cameraMatrix(), base::Matrix::Identity());
  }
}

TEST_F(SlideShowTest, PicturePositionReachesEverySlide) {
  // Pictures of two sizes from the store.
  auto store = std::make_unique<DS_DocResManager>(&device_);
  for (uint32_t width : {64u, 32u}) {
    gfx::Image image;
    image.width = width;
    image.height = 16;
    image.rgba.assign(width * 16 * 4, 255);
    const FileLinkValue link =
        store->RegisterImage({u"picture.png", gfx::EncodePng(image), 0, u""});
    SetValue(AddSlide(0, 10, 0).layer->picture, link, nullptr);
  }
  InstallResourceStore(std::move(store));
  show_->PrepareShow();
  show_->FrameMove(0);
  show_->SetPicturePosition(ScreenLayout::kFill);
  // The layout ends up placing the picture of the slide on screen, not the last slide's.
  EXPECT_EQ(ScreenLayout::Get().pictureWidth(), 64u);
  // Both layers remember the mode for their next render-target pass.
  for (const auto& slide : show_->slides) {
    slide->layer->BeginRenderTarget();
    EXPECT_EQ(ScreenLayout::Get().mode(), ScreenLayout::kStretchIntoTarget);
    slide->layer->EndRenderTarget(false);
    EXPECT_EQ(ScreenLayout::Get().mode(), ScreenLayout::kFill);
  }
  InstallResourceStore(nullptr);
}

// Everything a draw depended on: primitive and counts, vertex format, the transforms, the
// target's size and the bound vertices.
struct DrawRecord {
  std::string name;
  std::vector<uint32_t> args;
  uint32_t fvf = 0;
  base::Matrix world, view, projection;
  uint32_t targetWidth = 0, targetHeight = 0;
  std::vector<uint8_t> vertices;
  bool operator==(const DrawRecord&) const = default;
};

std::vector<DrawRecord> Record(const gfx::RecordingDevice& device) {
  std::vector<DrawRecord> records;
  for (const gfx::RecordedCall* draw : device.Draws()) {
    const gfx::DeviceState& state = *draw->state;
    DrawRecord record;
    record.name = draw->name;
    record.args = draw->args;
    record.fvf = state.fvf;
    record.world = state.world;
    record.view = state.view;
    record.projection = state.projection;
    if (state.renderTarget) {
      record.targetWidth = state.renderTarget->GetDesc().width;
      record.targetHeight = state.renderTarget->GetDesc().height;
    }
    if (state.stream)
      record.vertices.assign(state.stream->Data(), state.stream->Data() + state.stream->GetLength());
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<uint8_t> PicturePng(uint32_t width, uint32_t height) {
  gfx::Image image;
  image.width = width;
  image.height = height;
  image.rgba.assign(size_t{width} * height * 4, 200);
  return gfx::EncodePng(image);
}

// Two slides of a 400 x 200 picture fading through black, each with an object that reads
// the scene, played on `device` from its size: a frame at 0, then, when `resizeTo` is
// given, a change of the back-buffer size (lost, reset), then the frame at 2 seconds
// (half-way through the first slide's fade-out), whose draws are returned.
std::vector<DrawRecord> PlayFadeOut(gfx::RecordingDevice& device,
                                   std::optional<std::pair<uint32_t, uint32_t>> resizeTo) {
  SceneGlobals globals(&device);
  auto store = std::make_unique<DS_DocResManager>(&device);
  const FileLinkValue picture = store->RegisterImage({u"picture.png", PicturePng(400, 200), 0, u""});
  InstallResourceStore(std::move(store));
  std::vector<Sighting> log;
  DS_SlideShow_Light show;
  for (int i = 0; i < 2; ++i) {
    auto slide = std::make_unique<DS_SlideContainer>();
    SetValue(slide->fadeIn, 0u, nullptr);
    SetValue(slide->display, 1u, nullptr);
    SetValue(slide->fadeOut, 2u, nullptr);
    slide->layer.Reset(new DS_2D_Light);
    SetValue(slide->layer->picture, picture, nullptr);
    slide->firstConstructors.push_back(
        std::make_unique<TestConstructor>("reader", true, &log, &device));
    show.slides.emplace_back(slide.release());
  }
  show.PrepareShow();
  show.SetPicturePosition(ScreenLayout::kFit);
  const auto frame = [&](double seconds) {
    show.FrameMove(seconds);
    device.ClearCalls();
    device.BeginScene();
    show.Render();
    device.EndScene();
  };
  frame(0);
  if (resizeTo) {
    show.OnLostDevice();
    EXPECT_TRUE(device.Reset(resizeTo->first, resizeTo->second));
    show.OnResetDevice();
  }
  frame(2);
  EXPECT_FLOAT_EQ(show.fadeAlpha(), 0.5f);
  return Record(device);
}

TEST(SlideShowViews, ASizeChangeLaysTheViewOutAsAStartAtTheNewSizeWould) {
  gfx::RecordingDevice resized(320, 180);
  const std::vector<DrawRecord> afterResize = PlayFadeOut(resized, std::pair{200u, 260u});
  gfx::RecordingDevice fresh(200, 260);
  const std::vector<DrawRecord> freshStart = PlayFadeOut(fresh, std::nullopt);
  ASSERT_GE(freshStart.size(), 4u);  // picture, bars, fade
  ASSERT_EQ(afterResize.size(), freshStart.size());
  for (size_t i = 0; i < freshStart.size(); ++i)
    EXPECT_TRUE(afterResize[i] == freshStart[i]) << "draw " << i << " " << freshStart[i].name;
  // The picture went into a render target of the new size, the bars and the fade cover it.
  EXPECT_EQ(freshStart.front().targetWidth, 200u);
  EXPECT_EQ(freshStart.back().targetHeight, 260u);
}

}  // namespace
