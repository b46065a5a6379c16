// The glass ball layer: its record, its procedural textures and lens numbers, the motion,
// and the passes it draws on the recording device.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/format_error.h"
#include "effects/layers/glass_ball.h"
#include "layers3d_support.h"

namespace {

using layers3d_test::RecordingLayerTest;

class GlassBallTest : public RecordingLayerTest {
 protected:
  void SetUp() override {
    RecordingLayerTest::SetUp();
    // The phase is static and shared by every ball (the scrolling test moves it with a second
    // ball), so each test starts it from zero; without this a phase left by an earlier test would
    // shift the scroll positions and pulses checked here.
    DS_GlassBallLight::ResetSharedPhaseForTests();
  }

  // One frame at `seconds`: the slide into the pair, then the ball's passes.
  std::vector<const gfx::RecordedCall*> Frame(DS_GlassBallLight& ball, double seconds) {
    ball.FrameMove(seconds);
    device_.BeginScene();
    // Calls recorded by Ready or by earlier frames are dropped after BeginScene, so the returned
    // list, and every pass count the tests check, holds only this frame's draws.
    device_.ClearCalls();
    ball.RenderWithObjects({});
    ball.DrawBars();
    device_.EndScene();
    return device_.Draws();
  }

  void UsePicture(DS_GlassBallLight& ball, int64_t id) {
    // Both links name the same picture, so the scene slid into the render-target pair and the
    // background of mode 1 come from one image.
    StoreWithoutNotify(ball.picture, {u"common_res.dll", id});
    StoreWithoutNotify(ball.backgroundPicture, {u"common_res.dll", id});
  }
};

// Serialises the layer into bytes; used both to build a record to read and to compare a read-back
// layer with its source.
std::vector<uint8_t> Written(const DS_2D_Light& layer) {
  DS_IOF_W w;
  layer.Write(w);
  return w.bytes();
}

bool IsFinite(const base::Matrix& m) {
  // Walks every element of the 4 x 4 rows; one NaN or infinity anywhere fails the check.
  for (const auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v))
        return false;
  return true;
}

TEST_F(GlassBallTest, EveryStoredFieldReadsBackIntoItself) {
  DS_GlassBallLight ball;
  SetValue(ball.decoration1, FileLinkValue{u"a.png", 1}, nullptr);
  SetValue(ball.decoration2, FileLinkValue{u"b.png", 2}, nullptr);
  SetValue(ball.frontDecoration, FileLinkValue{u"c.png", 3}, nullptr);
  SetValue(ball.backgroundPicture, FileLinkValue{u"d.png", 4}, nullptr);
  SetValue(ball.speed, 25u, nullptr);
  SetValue(ball.ballPosition, Point{10, -20}, nullptr);
  SetValue(ball.ballSize, 80u, nullptr);
  SetValue(ball.lens, 30u, nullptr);
  SetValue(ball.decoration1On, 0, nullptr);
  SetValue(ball.decoration2On, 0, nullptr);
  SetValue(ball.frontDecorationOn, 1, nullptr);
  SetValue(ball.backgroundMode, 1, nullptr);
  SetValue(ball.motion, 2, nullptr);
  SetValue(ball.gradientTop, 0x123456u, nullptr);
  SetValue(ball.gradientBottom, 0x654321u, nullptr);
  SetValue(ball.picture, FileLinkValue{u"e.png", 5}, nullptr);
  SetValue(ball.camera.speed, 60u, nullptr);
  // Every field above differs from its default, so a field skipped by Write or Read would come
  // back with its default value and fail its check.
  const auto bytes = Written(ball);
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> stream(&buffer);
  const auto read = ReadLayer(stream);
  // The reader must use the record exactly, leaving no bytes over and reading none past it.
  EXPECT_TRUE(buffer.AtEnd());
  auto* back = dynamic_cast<DS_GlassBallLight*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->decoration1.value(), (FileLinkValue{u"a.png", 1}));
  EXPECT_EQ(back->decoration2.value(), (FileLinkValue{u"b.png", 2}));
  EXPECT_EQ(back->frontDecoration.value(), (FileLinkValue{u"c.png", 3}));
  EXPECT_EQ(back->backgroundPicture.value(), (FileLinkValue{u"d.png", 4}));
  EXPECT_EQ(back->speed.value(), 25u);
  // Besides the stored 25, its derived value of 1.5 must also be right after reading.
  EXPECT_FLOAT_EQ(back->speed.derived(), 1.5f);
  EXPECT_EQ(back->ballPosition.value(), (Point{10, -20}));
  EXPECT_EQ(back->ballSize.value(), 80u);
  EXPECT_EQ(back->lens.value(), 30u);
  EXPECT_EQ(back->decoration1On.value(), 0);
  EXPECT_EQ(back->decoration2On.value(), 0);
  EXPECT_EQ(back->frontDecorationOn.value(), 1);
  EXPECT_EQ(back->backgroundMode.value(), 1);
  EXPECT_EQ(back->motion.value(), 2);
  EXPECT_EQ(back->gradientTop.value(), 0x123456u);
  EXPECT_EQ(back->gradientBottom.value(), 0x654321u);
  EXPECT_EQ(back->picture.value(), (FileLinkValue{u"e.png", 5}));
  EXPECT_EQ(back->camera.speed.value(), 60u);
  // Writing the read-back layer again must give identical bytes, which catches a field read into
  // the wrong member but written out the same way.
  EXPECT_EQ(Written(*back), bytes);
}

TEST_F(GlassBallTest, EveryCutOfTheRecordIsAFormatError) {
  const auto bytes = Written(DS_GlassBallLight());
  // Every strict prefix, from the empty one up to one byte short, is cut; the whole record is left
  // out because it reads.
  for (size_t size = 0; size < bytes.size(); ++size) {
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
    ResourceBuffer buffer(cut);
    DS_IOF_R<ResourceBuffer> stream(&buffer);
    EXPECT_THROW(ReadLayer(stream), FormatError) << size;
  }
}

TEST(GlassBallNumbers, LensValuesFromBallSizeAndLens) {
  // The default 1.5645 is (1 x 1.105 + 0.385) x 1.05; at size 50 and lens 100 the scale is (0.5 x
  // 1.105 + 0.385) x 1.05 x 1.5, about 1.4766, the eye moves to -960 and the pulse grows by half,
  // 0.125 to 0.1875.
  const auto defaults = DS_GlassBallLight::ComputeLens(100, 0, 1, 1);
  EXPECT_FLOAT_EQ(defaults.eyeDistance, -600.0f);
  EXPECT_FLOAT_EQ(defaults.refractionScale, 1.5645f);
  EXPECT_FLOAT_EQ(defaults.pulseAmplitude, 0.125f);
  EXPECT_FLOAT_EQ(defaults.extra, 0.0f);
  const auto strong = DS_GlassBallLight::ComputeLens(50, 100, 1, 1);
  EXPECT_FLOAT_EQ(strong.eyeDistance, -600.0f / 0.625f);
  EXPECT_FLOAT_EQ(strong.refractionScale, (0.5f * 1.105f + 0.385f) * 1.05f * 1.5f);
  EXPECT_FLOAT_EQ(strong.pulseAmplitude, 0.1875f);
  EXPECT_FLOAT_EQ(strong.extra, 0.09f);
  // A zero zoom or fit is no zoom: no division by zero.
  EXPECT_FLOAT_EQ(DS_GlassBallLight::ComputeLens(100, 0, 0, 0).eyeDistance, -600.0f);
}

TEST(GlassBallNumbers, TheBumpMapIsAHemisphereOfRadius128) {
  // The corner lies outside the hemisphere, so both slopes are zero.
  EXPECT_EQ(DS_GlassBallLight::BumpTexel(0, 0), (std::array<int16_t, 2>{0, 0}));  // outside
  const auto centre = DS_GlassBallLight::BumpTexel(128, 128);
  // The height over the centre is sqrt(128^2 - d^2); one texel over it is sqrt(16383), about
  // 127.99609, so the step is about 0.0039 and atan(step) x 16297.466 truncates to 63.
  const double step = 128 - std::sqrt(16384.0 - 1);
  EXPECT_EQ(centre[0], static_cast<int16_t>(std::trunc(std::atan(step) * 16297.466)));
  EXPECT_EQ(centre[0], centre[1]);
  // Left of the centre the surface rises to the right: negative; right of it positive.
  EXPECT_LT(DS_GlassBallLight::BumpTexel(64, 128)[0], 0);
  EXPECT_GT(DS_GlassBallLight::BumpTexel(192, 128)[0], 0);
  EXPECT_GT(DS_GlassBallLight::BumpTexel(128, 192)[1], 0);
  // At the rim the step is steep: close to the end of the range (atan → π/2 is 25600).
  EXPECT_GT(DS_GlassBallLight::BumpTexel(254, 128)[0], 20000);
  EXPECT_EQ(DS_GlassBallLight::BumpTexel(255, 255)[0], 0);  // the last column is its own neighbour
}

TEST(GlassBallNumbers, MaskGradientAndPulse) {
  // The mask is transparent inside a circle about the centre of the 1024-texel square and opaque
  // from 509 texels out: 508 gives 0, 509 gives 255, and the corner is opaque.
  EXPECT_EQ(DS_GlassBallLight::MaskTexel(512, 512), 0);
  EXPECT_EQ(DS_GlassBallLight::MaskTexel(512 + 508, 512), 0);
  EXPECT_EQ(DS_GlassBallLight::MaskTexel(512 + 509, 512), 255);
  EXPECT_EQ(DS_GlassBallLight::MaskTexel(0, 0), 255);
  // 0x00BBGGRR in, 0xAARRGGBB out.
  EXPECT_EQ(DS_GlassBallLight::GradientRow(0x0000FF, 0xFF0000, 0), 0xFFFF0000u);
  EXPECT_EQ(DS_GlassBallLight::GradientRow(0x0000FF, 0xFF0000, 255), 0xFF0000FFu);
  // 254 x 128 / 255 is 127.498, which gives 0x7F green.
  EXPECT_EQ(DS_GlassBallLight::GradientRow(0x000000, 0x00FE00, 128), 0xFF007F00u);  // 127.498
  // From these samples the pulse is 1 at even phases, -1 at odd ones and 0 halfway, so it repeats
  // every two phase units.
  EXPECT_FLOAT_EQ(DS_GlassBallLight::PulseAt(0), 1.0f);
  EXPECT_FLOAT_EQ(DS_GlassBallLight::PulseAt(1), -1.0f);
  EXPECT_FLOAT_EQ(DS_GlassBallLight::PulseAt(0.5), 0.0f);
  EXPECT_FLOAT_EQ(DS_GlassBallLight::PulseAt(2), 1.0f);
}

TEST(GlassBallNumbers, TheSmallSceneLooksFromFarInFront) {
  EXPECT_EQ(DS_GlassBallLight::SceneView(),
            base::MatrixLookAtLH({0, 0, -2001}, {0, 0, 0}, {0, 1, 0}));
  EXPECT_EQ(DS_GlassBallLight::SceneProjection(),
            base::MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 4, 1, 1, 3000));
  EXPECT_EQ(DS_GlassBallLight::kQuadHalfSide, 256.0f);
}

TEST_F(GlassBallTest, PreparationMakesTheProceduralTexturesAndLoadsTheDecorations) {
  DS_GlassBallLight ball;
  UsePicture(ball, layers3d_test::kLandscapeId);
  Ready(ball);
  ASSERT_NE(ball.bumpTexture(), nullptr);
  // The bump map holds two signed 16-bit slopes per texel, as BumpTexel returns them.
  EXPECT_EQ(ball.bumpTexture()->GetFormat(), gfx::FMT_V16U16);
  EXPECT_EQ(ball.bumpTexture()->GetLevelDesc(0).width, 256u);
  ASSERT_NE(ball.maskTexture(), nullptr);
  EXPECT_EQ(ball.maskTexture()->GetFormat(), gfx::FMT_A8);
  EXPECT_EQ(ball.maskTexture()->GetLevelDesc(0).width, 1024u);
  ASSERT_NE(ball.gradientTexture(), nullptr);
  EXPECT_EQ(ball.gradientTexture()->GetFormat(), gfx::FMT_A8R8G8B8);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(ball.decorationTexture(i), nullptr) << i;
  EXPECT_EQ(ball.backgroundInUse(), ball.gradientTexture());  // background mode 0
  // The stage states of the reset.
  EXPECT_FLOAT_EQ(gfx::BitsFloat(device_.State().Stage(0, gfx::TSS_BUMPENVMAT00)), 0.2f);
  EXPECT_FLOAT_EQ(gfx::BitsFloat(device_.State().Stage(0, gfx::TSS_BUMPENVMAT11)), 0.25f);
  EXPECT_EQ(device_.State().Stage(0, gfx::TSS_BUMPENVMAT01), 0u);
  EXPECT_EQ(device_.GetSamplerState(1, gfx::SAMP_ADDRESSU), gfx::TADDRESS_WRAP);
  EXPECT_FLOAT_EQ(ball.lens_values().refractionScale, 1.5645f);
  EXPECT_FLOAT_EQ(ball.lens_values().eyeDistance, -600.0f);
}

TEST_F(GlassBallTest, TheBallIsDrawnInItsPassesWithTheDecorationsNotBlack) {
  DS_GlassBallLight ball;
  UsePicture(ball, layers3d_test::kLandscapeId);
  SetValue(ball.frontDecorationOn, 1, nullptr);
  Ready(ball);
  EXPECT_TRUE(ball.NeedsRenderTarget());
  EXPECT_TRUE(ball.ChangedArea().everything);
  const auto draws = Frame(ball, 0.05);
  // The picture into the pair, the background, the refraction, two decorations, the
  // masked ring, the front decoration.
  ASSERT_EQ(draws.size(), 7u);
  // The first draw puts the picture into a render target of the pair, not the back buffer, so the
  // refraction pass can sample it.
  EXPECT_NE(draws[0]->state->renderTarget, device_.GetBackBuffer());
  const gfx::DeviceState& background = *draws[1]->state;
  EXPECT_EQ(background.textures[0], ball.gradientTexture());
  const gfx::DeviceState& refraction = *draws[2]->state;
  EXPECT_EQ(refraction.fvf, 0x202u);
  EXPECT_EQ(refraction.streamStride, 28u);
  EXPECT_EQ(refraction.Stage(0, gfx::TSS_COLOROP), gfx::TOP_BUMPENVMAP);
  EXPECT_EQ(refraction.textures[0], ball.bumpTexture());
  // Stage 1 samples the scene just drawn into the pair, at coordinates made from the camera-space
  // position by the stage-one matrix, two of them kept.
  EXPECT_EQ(refraction.textures[1], ball.renderTargets().current());
  EXPECT_EQ(refraction.Stage(1, gfx::TSS_COLOROP), gfx::TOP_SELECTARG1);
  EXPECT_EQ(refraction.Stage(1, gfx::TSS_TEXCOORDINDEX), gfx::TSS_TCI_CAMERASPACEPOSITION | 1);
  EXPECT_EQ(refraction.Stage(1, gfx::TSS_TEXTURETRANSFORMFLAGS), gfx::TTFF_COUNT2);
  // The eye sits at the default eyeDistance of -600, and the aspect 160 / 120 is the device's.
  EXPECT_EQ(refraction.view, base::MatrixLookAtLH({0, 0, -600}, {0, 0, 0}, {0, 1, 0}));
  EXPECT_EQ(refraction.projection,
            base::MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 4, 160.0f / 120, 1, 3000));
  for (int i : {3, 4, 6}) {
    SCOPED_TRACE(i);
    const gfx::DeviceState& decoration = *draws[i]->state;
    EXPECT_EQ(decoration.Stage(0, gfx::TSS_COLOROP), gfx::TOP_MODULATE);
    EXPECT_EQ(decoration.Stage(1, gfx::TSS_COLOROP), gfx::TOP_DISABLE);
    EXPECT_EQ(decoration.RenderStateValue(gfx::RS_ALPHABLENDENABLE), 1u);
  }
  EXPECT_EQ(draws[3]->state->textures[0], ball.decorationTexture(0));
  EXPECT_EQ(draws[4]->state->textures[0], ball.decorationTexture(1));
  EXPECT_EQ(draws[6]->state->textures[0], ball.decorationTexture(2));
  const gfx::DeviceState& ring = *draws[5]->state;
  EXPECT_EQ(ring.textures[0], ball.maskTexture());
  EXPECT_EQ(ring.textures[1], ball.gradientTexture());
  EXPECT_EQ(ring.Stage(1, gfx::TSS_COLOROP), gfx::TOP_SELECTARG1);
}

TEST_F(GlassBallTest, TheRefractionMatrixProjectsTheBallIntoTheScene) {
  DS_GlassBallLight ball;
  UsePicture(ball, layers3d_test::kLandscapeId);
  SetValue(ball.motion, 0, nullptr);
  Ready(ball);
  ball.FrameMove(0);
  ball.PlaceBall(true);
  const base::Matrix mq =
      base::MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 4, 64.0f / 48, 1, 3000);
  // q is the projected w of a point at 600 x 1.5645 in depth, the eye distance scaled by the
  // refraction scale; the matrix divides by it so the ball's projected position maps to texture
  // space.
  const float q = mq(2, 2) * 600 * 1.5645f + mq(2, 3);
  const base::Matrix& m = ball.stageOneMatrix();
  EXPECT_FLOAT_EQ(m(0, 0), mq(0, 0) / q * 0.5f);
  // The negative sign turns the projection's upward y into the texture's downward v; 0.5 scales
  // the -1 to 1 range to half a texture.
  EXPECT_FLOAT_EQ(m(1, 1), mq(1, 1) / q * -0.5f);
  EXPECT_EQ(m(0, 1), 0.0f);
  EXPECT_EQ(m(1, 0), 0.0f);
  EXPECT_EQ(m(2, 0), 0.0f);
  EXPECT_EQ(m(2, 1), 0.0f);
  // A centred ball, no pulse: the scene's centre.
  EXPECT_FLOAT_EQ(m(3, 0), 0.5f);
  EXPECT_FLOAT_EQ(m(3, 1), 0.5f);
}

// A ball moved equally left and up (no pulse) is offset across by the picture's whole
// width-to-height ratio: 64 x 48 counts as 1, 128 x 48 as 2, and a portrait picture as 0,
// which leaves it no sideways offset at all.
TEST_F(GlassBallTest, TheSidewaysOffsetDividesByTheWholeAspect) {
  // The whole aspect is the truncated width-to-height ratio: 64 / 48 is 1.33 and counts as 1, 128
  // / 48 is 2.67 and counts as 2, and the 48 x 80 portrait's 0.6 counts as 0.
  const struct {
    int64_t picture;
    float wholeAspect;
  } cases[] = {{layers3d_test::kLandscapeId, 1}, {layers3d_test::kWideId, 2},
               {layers3d_test::kPortraitId, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    DS_GlassBallLight ball;
    UsePicture(ball, c.picture);
    SetValue(ball.motion, 0, nullptr);
    SetValue(ball.ballPosition, Point{-20, -20}, nullptr);
    Ready(ball);
    ball.FrameMove(0);
    ball.PlaceBall(true);
    const base::Matrix& m = ball.stageOneMatrix();
    const float oy = m(3, 1) - 0.5f;
    // A ball moved up by 20 must shift the sampled centre downward in texture space, so the offset
    // is positive.
    ASSERT_GT(oy, 0.0f);
    // x = -y here, so ox = (y / W) k / A = oy (H / W) / A on the 160 x 120 device.
    const float ox = c.wholeAspect > 0 ? oy * 120 / 160 / c.wholeAspect : 0;
    EXPECT_NEAR(m(3, 0) - 0.5f, ox, 1e-5f);
  }
}

TEST_F(GlassBallTest, PortraitAndMissingPicturesKeepEveryNumberFinite) {
  // The portrait's whole aspect of 0 and the picture 999, which loads nothing, both reach
  // divisions by a zero size or ratio; each must still leave every number finite.
  for (int64_t id : {layers3d_test::kPortraitId, int64_t{999}}) {
    SCOPED_TRACE(id);
    // A fresh shared phase for each case, so the second ball's frames do not start from the first
    // ball's phase.
    DS_GlassBallLight::ResetSharedPhaseForTests();
    DS_GlassBallLight ball;
    UsePicture(ball, id);
    SetValue(ball.ballPosition, Point{60, -40}, nullptr);
    Ready(ball);
    Frame(ball, 0.5);
    Frame(ball, 1.5);  // pulsing
    ball.PlaceBall(true);
    EXPECT_TRUE(IsFinite(ball.stageOneMatrix()));
    ball.PlaceBall(false);
    EXPECT_TRUE(IsFinite(ball.stageOneMatrix()));
    EXPECT_TRUE(std::isfinite(ball.fitX()) && std::isfinite(ball.fitY()));
    EXPECT_TRUE(std::isfinite(ball.lens_values().eyeDistance));
  }
}

TEST_F(GlassBallTest, WithoutDecorationsTheirPassesAreLeftOut) {
  DS_GlassBallLight ball;
  UsePicture(ball, layers3d_test::kLandscapeId);
  StoreWithoutNotify(ball.decoration1, {u"common_res.dll", 998});
  StoreWithoutNotify(ball.decoration2, {u"missing.png", 0});
  Ready(ball);
  EXPECT_EQ(ball.decorationTexture(0), nullptr);
  // Both decorations fail to load and the front one is left off, so only four of the seven passes
  // remain.
  EXPECT_EQ(Frame(ball, 0.05).size(), 4u);  // picture, background, refraction, ring
}

TEST_F(GlassBallTest, EffectOffDrawsOnlyThePictureAndTheBars) {
  DS_GlassBallLight ball;
  UsePicture(ball, layers3d_test::kLandscapeId);
  SetValue(ball.effectOff, 1, nullptr);
  Ready(ball);
  EXPECT_FALSE(ball.NeedsRenderTarget());
  // With the effect off nothing goes through the pair and no pass uses the ball's vertices.
  for (const gfx::RecordedCall* draw : Frame(ball, 0.05)) {
    EXPECT_EQ(draw->state->renderTarget, device_.GetBackBuffer());
    EXPECT_NE(draw->state->fvf, BallVertex::kFvf);
  }
}

TEST_F(GlassBallTest, ScrollingMovesTheSceneHalfAScreenPerPhaseUnitAndThePhaseIsShared) {
  DS_GlassBallLight ball, other;
  UsePicture(ball, layers3d_test::kLandscapeId);
  SetValue(ball.motion, 1, nullptr);
  Ready(ball);
  ball.FrameMove(10.0);  // the first call only starts the clock
  EXPECT_EQ(DS_GlassBallLight::SharedPhase(), 0.0);
  ball.FrameMove(14.0);  // speed 1.0: 4 s is a quarter phase unit
  EXPECT_DOUBLE_EQ(DS_GlassBallLight::SharedPhase(), 0.25);
  // u = -0.125: f = 0.875; the copies lie at 0.875 and -0.125 screen widths.
  auto leftEdge = [&](int i) {
    void* data = nullptr;
    // Locks the quad's vertex buffer only to read the first vertex's x, its left edge in pixels on
    // the 160-wide device.
    ball.scrollQuad(i).vertexBuffer->Lock(0, 0, &data);
    const float x = static_cast<const RhwColorTexVertex*>(data)[0].x;
    ball.scrollQuad(i).vertexBuffer->Unlock();
    return x;
  };
  EXPECT_FLOAT_EQ(leftEdge(0), 0.875f * 160);
  EXPECT_FLOAT_EQ(leftEdge(1), -0.125f * 160);
  // Motion 1 scrolls without pulsing, so the pulse stays exactly 0.
  EXPECT_EQ(ball.pulse(), 0.0f);
  // Another ball moves the same phase on.
  UsePicture(other, layers3d_test::kLandscapeId);
  // Its first FrameMove still moves the phase on, from the last time any ball saw, 14 s: 16 s at
  // 1/16 unit a second adds 1.0.
  other.FrameMove(30.0);
  EXPECT_DOUBLE_EQ(DS_GlassBallLight::SharedPhase(), 0.25 + 16 * 0.0625);
  // The scene is drawn twice into the target before the ball samples it.
  const auto draws = Frame(ball, 30.5);
  ASSERT_GE(draws.size(), 4u);
  // Both scroll copies are drawn with pre-transformed vertices into the pair before the ball
  // samples it.
  EXPECT_EQ(draws[1]->state->fvf, RhwColorTexVertex::kFvf);
  EXPECT_EQ(draws[2]->state->fvf, RhwColorTexVertex::kFvf);
  EXPECT_NE(draws[1]->state->renderTarget, device_.GetBackBuffer());
}

TEST_F(GlassBallTest, ThePulseIsATriangleWaveOfThePhase) {
  DS_GlassBallLight ball;
  UsePicture(ball, layers3d_test::kLandscapeId);
  // The default motion pulses, so the pulse follows the shared phase: 1 at phase 0 and, 16 s
  // later, -1 at phase 1.
  Ready(ball);  // motion 3
  ball.FrameMove(0.0);
  EXPECT_FLOAT_EQ(ball.pulse(), 1.0f);
  ball.FrameMove(16.0);  // phase 1
  EXPECT_FLOAT_EQ(ball.pulse(), -1.0f);
  SetValue(ball.motion, 0, nullptr);
  ball.FrameMove(17.0);
  // Switching to motion 0 stops the pulse outright, whatever the phase.
  EXPECT_EQ(ball.pulse(), 0.0f);
}

TEST_F(GlassBallTest, BackgroundModeOneLaysThePictureOutWithBarsInFitMode) {
  DS_GlassBallLight ball;
  UsePicture(ball, layers3d_test::kPortraitId);  // 48 x 80 on 160 x 120: bars left and right
  SetValue(ball.backgroundMode, 1, nullptr);
  Ready(ball);
  ball.SetPicturePosition(ScreenLayout::kFit);
  EXPECT_NE(ball.backgroundInUse(), ball.gradientTexture());
  // Fit scales the 48 x 80 picture by 120 / 80 = 1.5 to 72 x 120, so it fills 72 / 160 = 0.45 of
  // the width and all of the height.
  EXPECT_LT(ball.fitX(), 1.0f);
  EXPECT_FLOAT_EQ(ball.fitY(), 1.0f);
  size_t bars = 0;
  for (const gfx::RecordedCall* draw : Frame(ball, 0.05))
    bars += draw->state->fvf == RhwColorVertex::kFvf ? 1 : 0;
  EXPECT_EQ(bars, 4u);
}

}  // namespace
