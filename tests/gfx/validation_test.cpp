/*
 * Checks that the recording device and the OpenGL device refuse the same malformed draws, report
 * the same DrawRefusal, and log each refusal. Cases lists the draws. For each device, RunCase
 * creates resources with MakeResources, sets up a valid draw inside a scene, runs the case's
 * lambda, ends the scene and binds the back buffer again. On the recording device the outcome is
 * read from the last recorded draw call, found by LastDrawCall. On the OpenGL device it is read
 * from the draw count in Stats. CapturedLog gathers the log lines written while it exists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/recording_device.h"
#include "gl_fixture.h"

namespace {

// What a case draws with: a four-vertex pre-transformed quad and six indices, made by the
// device under test.
struct Resources {
  std::shared_ptr<gfx::VertexBuffer> quad;
  std::shared_ptr<gfx::IndexBuffer> indices;
  // Only the render-target case uses this texture.
  std::shared_ptr<gfx::Texture> target;
};

// The index buffer is sized at two bytes per index, because the indices are 16-bit.
Resources MakeResources(gfx::Device& device, const std::vector<std::uint16_t>& indexList) {
  Resources r;
  // A 64 x 64 green quad, pre-transformed with rhw 1, laid out for a two-triangle strip.
  const std::vector<RhwColorVertex> corners = {{0, 64, 0, 1, 0xFF00FF00},
                                               {0, 0, 0, 1, 0xFF00FF00},
                                               {64, 64, 0, 1, 0xFF00FF00},
                                               {64, 0, 0, 1, 0xFF00FF00}};
  // The vertex format given here is the same value RunCase later passes to SetFVF.
  r.quad = device.CreateVertexBuffer(sizeof(RhwColorVertex) * 4, gfx::USAGE_WRITEONLY, 0x44,
                                     gfx::POOL_MANAGED);
  void* data = nullptr;
  r.quad->Lock(0, 0, &data);
  std::memcpy(data, corners.data(), sizeof(RhwColorVertex) * 4);
  r.quad->Unlock();
  r.indices = device.CreateIndexBuffer(static_cast<std::uint32_t>(indexList.size() * 2),
                                       gfx::USAGE_WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED);
  r.indices->Lock(0, 0, &data);
  std::memcpy(data, indexList.data(), indexList.size() * 2);
  r.indices->Unlock();
  r.target = device.CreateTexture(16, 16, 1, gfx::USAGE_RENDERTARGET, gfx::FMT_A8R8G8B8,
                                  gfx::POOL_DEFAULT);
  return r;
}

struct Case {
  const char* what;
  std::vector<std::uint16_t> indices;
  // Sets up on top of a valid stream inside a scene, then draws once.
  std::function<void(gfx::Device&, Resources&)> draw;
  // The reason the draw is expected to be refused for; kNone means the draw is expected to go
  // through.
  gfx::DrawRefusal refusal;
};

void DrawStrip(gfx::Device& device, std::uint32_t start = 0) {
  // Two strip triangles need four vertices starting at start. With the four-vertex quad, start 1
  // reaches one past the end.
  device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, start, 2);
}
void DrawIndexed(gfx::Device& device, std::int32_t base = 0, std::uint32_t start = 0) {
  // This draws two triangles, which is six indices from start, over vertices 0..3 moved by base.
  // Start 1 needs indices 1..6, one more than the six-index buffer holds.
  device.DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, base, 0, 4, start, 2);
}

const std::vector<std::uint16_t> kTwoTriangles = {0, 1, 2, 2, 1, 3};

std::vector<Case> Cases() {
  using gfx::DrawRefusal;
  return {
      {"a valid strip", kTwoTriangles, [](gfx::Device& d, Resources&) { DrawStrip(d); },
       DrawRefusal::kNone},
      {"a valid indexed list", kTwoTriangles, [](gfx::Device& d, Resources&) { DrawIndexed(d); },
       DrawRefusal::kNone},
      {"no primitives", kTwoTriangles,
       [](gfx::Device& d, Resources&) { d.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 0); },
       DrawRefusal::kNothingToDraw},
      {"outside the scene", kTwoTriangles,
       [](gfx::Device& d, Resources&) {
         d.EndScene();
         DrawStrip(d);
       },
       DrawRefusal::kOutsideScene},
      {"no stream", kTwoTriangles,
       [](gfx::Device& d, Resources&) {
         d.SetStreamSource(0, nullptr, 0, 0);
         DrawStrip(d);
       },
       DrawRefusal::kNoStream},
      {"no vertex format", kTwoTriangles,
       [](gfx::Device& d, Resources&) {
         d.SetFVF(gfx::FVF_DIFFUSE);
         DrawStrip(d);
       },
       DrawRefusal::kNoVertexFormat},
      {"stride smaller than a vertex", kTwoTriangles,
       [](gfx::Device& d, Resources& r) {
         // A stride of 16 is smaller than one RhwColorVertex.
         d.SetStreamSource(0, r.quad, 0, 16);
         DrawStrip(d);
       },
       DrawRefusal::kStrideTooSmall},
      {"one vertex past the end", kTwoTriangles,
       [](gfx::Device& d, Resources&) { DrawStrip(d, 1); }, DrawRefusal::kVerticesOutsideStream},
      {"an offset that leaves too few vertices", kTwoTriangles,
       [](gfx::Device& d, Resources& r) {
         // Offsetting the stream by one vertex leaves three vertices, and the strip needs four.
         d.SetStreamSource(0, r.quad, sizeof(RhwColorVertex), sizeof(RhwColorVertex));
         DrawStrip(d);
       },
       DrawRefusal::kVerticesOutsideStream},
      {"no index buffer", kTwoTriangles,
       [](gfx::Device& d, Resources&) {
         d.SetIndices(nullptr);
         DrawIndexed(d);
       },
       DrawRefusal::kNoIndices},
      {"indices past the end", kTwoTriangles,
       [](gfx::Device& d, Resources&) { DrawIndexed(d, 0, 1); },
       DrawRefusal::kIndicesOutsideBuffer},
      {"an index past the last vertex",
       {0, 1, 2, 2, 1, 4},
       [](gfx::Device& d, Resources&) { DrawIndexed(d); },
       DrawRefusal::kIndexOutsideStream},
      {"a base vertex that moves an index past the end", kTwoTriangles,
       [](gfx::Device& d, Resources&) { DrawIndexed(d, 1); }, DrawRefusal::kIndexOutsideStream},
      {"a base vertex that moves an index below zero",
       {1, 2, 3, 3, 2, 1},
       [](gfx::Device& d, Resources&) { DrawIndexed(d, -2); },
       DrawRefusal::kIndexOutsideStream},
      {"a render target whose texture is gone", kTwoTriangles,
       [](gfx::Device& d, Resources& r) {
         d.SetRenderTarget(0, r.target->GetSurfaceLevel(0));
         // The surface stays bound as the render target after its texture is released. The draw
         // must then be refused with kNoRenderTarget.
         r.target.reset();
         DrawStrip(d);
       },
       DrawRefusal::kNoRenderTarget},
  };
}

// Prepares a valid draw inside a scene, then runs the case.
void RunCase(gfx::Device& device, const Case& c) {
  Resources resources = MakeResources(device, c.indices);
  device.BeginScene();
  device.SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
  device.SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device.SetFVF(0x44);
  device.SetStreamSource(0, resources.quad, 0, sizeof(RhwColorVertex));
  device.SetIndices(resources.indices);
  c.draw(device, resources);
  device.EndScene();
  // Binding the back buffer again means a case that bound r.target does not leave that surface
  // bound once its resources are gone.
  device.SetRenderTarget(0, device.GetBackBuffer());
}

const gfx::RecordedCall& LastDrawCall(const gfx::RecordingDevice& device) {
  // Searches from the newest record backwards, so a case's last draw is found even if earlier
  // calls were recorded.
  for (auto call = device.Calls().rbegin(); call != device.Calls().rend(); ++call) {
    if (call->name == "DrawPrimitive" || call->name == "DrawIndexedPrimitive") {
      return *call;
    }
  }
  // If no draw call is found, a failure is added and a static empty record is returned, so the
  // caller still gets a valid reference.
  static const gfx::RecordedCall none;
  ADD_FAILURE() << "no draw call";
  return none;
}

class CapturedLog {
 public:
  CapturedLog() {
    SetVerbose(true);
    // The sink captures this, so the destructor removes it before the object goes away.
    SetLogSink([this](std::string_view line) { all += std::string(line) + "\n"; });
  }
  ~CapturedLog() {
    SetLogSink({});
    SetVerbose(false);
  }
  std::string all;
};

class ValidationTest : public GlDeviceTest {};

TEST_F(ValidationTest, BothDevicesRefuseTheSameDrawsForTheSameReason) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    CapturedLog log;
    gfx::RecordingDevice recording;
    RunCase(recording, c);
    const gfx::RecordedCall& last = LastDrawCall(recording);
    EXPECT_EQ(last.refused, c.refusal) << gfx::Describe(last.refused);
    // Only an accepted draw carries a recorded state.
    EXPECT_EQ(last.state != nullptr, c.refusal == gfx::DrawRefusal::kNone);
    EXPECT_EQ(recording.Draws().size(), c.refusal == gfx::DrawRefusal::kNone ? 1u : 0u);

    // Tearing down and setting up again gives each case a fresh OpenGL device.
    TearDown();
    SetUp();
    const std::uint64_t drawsBefore = Stats().draws;
    RunCase(*device_, c);
    EXPECT_EQ(Stats().draws - drawsBefore, c.refusal == gfx::DrawRefusal::kNone ? 1u : 0u);
    // A draw with no primitives is refused but not logged, so only the other refusals are looked
    // for in the log.
    if (c.refusal != gfx::DrawRefusal::kNone && c.refusal != gfx::DrawRefusal::kNothingToDraw) {
      // Once from each device, with the reason.
      const std::string reason = gfx::Describe(c.refusal);
      const std::size_t first = log.all.find(reason);
      ASSERT_NE(first, std::string::npos) << log.all;
      // The reason must appear at least twice: once from the recording device and once from the
      // OpenGL device.
      EXPECT_NE(log.all.find(reason, first + 1), std::string::npos) << log.all;
    }
  }
}

TEST(ValidationLogTest, EachKindOfRefusalIsLoggedOncePerDevice) {
  CapturedLog log;
  gfx::RecordingDevice device;
  for (int i = 0; i < 3; ++i) {
    device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);  // outside the scene
  }
  device.BeginScene();
  device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);  // no stream
  device.DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 0);  // nothing to draw: not misuse
  // Exactly two lines are expected. The first is for the three draws outside the scene. The second
  // is for the draw inside it, refused because the vertex format has no position. The
  // zero-primitive draw adds no line.
  EXPECT_EQ(log.all,
            "gfx: DrawPrimitive refused: outside BeginScene/EndScene or while the device is "
            "lost (later refusals of this kind are not logged)\n"
            "gfx: DrawPrimitive refused: the vertex format has no position (later "
            "refusals of this kind are not logged)\n");
}

}  // namespace
