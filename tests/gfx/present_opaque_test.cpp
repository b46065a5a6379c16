// Present hands over an opaque frame with its colours as drawn, whatever the frame's
// writes left in alpha, and fills alpha only after writes that may have left it below 1.

#include <epoxy/gl.h>

#include <algorithm>
#include <functional>
#include <string>

#include "gl_fixture.h"

namespace {

// Width and height in pixels of the back buffer, of the render targets the tests make and of the
// quad that covers them.
constexpr std::uint32_t kSide = 32;

// The headless context, keeping the whole frame it was last handed.
class FrameKeeper : public gfx::ContextProvider {
 public:
  // Wraps the real headless context; the device is built on this object, so each of its presents
  // lands in Present below.
  explicit FrameKeeper(gfx::ContextProvider& context) : context_(context) {}
  bool MakeCurrent() override { return context_.MakeCurrent(); }
  // Reads the whole framebuffer back as width × height × 4 bytes, R, G, B, A per pixel. For 32 ×
  // 32 that is 4096 bytes, and the vector is sized before the read so glReadPixels has room for
  // all of it.
  void Present(std::uint32_t framebuffer, std::uint32_t width, std::uint32_t height) override {
    frame.width = width;
    frame.height = height;
    frame.rgba.resize(std::size_t{width} * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, frame.rgba.data());
  }

  gfx::Image frame;

 private:
  // Held by reference, so the wrapped context must outlive this object; TearDown resets them in
  // that order.
  gfx::ContextProvider& context_;
};

// Corners at (0, side), (0, 0), (side, side) and (side, 0), in the order a triangle strip needs
// for its two triangles to cover the whole square, each carrying the same colour.
std::vector<RhwColorTexVertex> WholeQuad(gfx::Color color) {
  const auto side = static_cast<float>(kSide);
  return {{0, side, 0, 1, color, 0, 1},
          {0, 0, 0, 1, color, 0, 0},
          {side, side, 0, 1, color, 1, 1},
          {side, 0, 0, 1, color, 1, 0}};
}

// 4 x 4 texels of one colour, in the texture's B, G, R, A bytes.
std::vector<std::uint8_t> Texels(gfx::Color color) {
  std::vector<std::uint8_t> bytes;
  // Sixteen texels of four bytes each, low byte first: 0x00708090 gives 0x90, 0x80, 0x70, 0x00 for
  // every texel.
  for (int i = 0; i < 16; ++i) {
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                  static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 24)});
  }
  return bytes;
}

class PresentOpaqueTest : public ::testing::Test {
 public:
  void SetUp() override {
    context_ = gfx::EglHeadlessContext::Create();
    ASSERT_NE(context_, nullptr) << "no headless EGL context";
    // The device gets the keeper rather than the context, so whatever Present hands over can be
    // read back from keeper_->frame.
    keeper_ = std::make_unique<FrameKeeper>(*context_);
    device_ = gfx::GlDevice::Create(*keeper_, kSide, kSide);
    ASSERT_NE(device_, nullptr);
  }
  void TearDown() override {
    // Device first, then keeper, then context, since each holds a reference to the next.
    device_.reset();
    keeper_.reset();
    context_.reset();
  }

  // Makes a render-target texture filled with clearColour by pointing render target 0 at it for a
  // single clear.
  std::shared_ptr<gfx::Texture> Target(gfx::Color clearColour) {
    auto target = device_->CreateTexture(kSide, kSide, 1, gfx::USAGE_RENDERTARGET,
                                         gfx::FMT_A8R8G8B8, gfx::POOL_DEFAULT);
    const auto backBuffer = device_->GetRenderTarget(0);
    device_->SetRenderTarget(0, target->GetSurfaceLevel(0));
    device_->Clear(gfx::CLEAR_TARGET, clearColour, 1, 0);
    // Puts the back buffer back, so the case's later copies and the checked frame come from the
    // back buffer and not from this texture.
    device_->SetRenderTarget(0, backBuffer);
    return target;
  }
  std::shared_ptr<gfx::Texture> Picture(gfx::Format format, gfx::Color color) {
    auto texture = device_->CreateTexture(4, 4, 1, 0, format, gfx::POOL_MANAGED);
    gfx::LockedRect rect;
    // If creation or the lock fails, the texture is returned unfilled; otherwise the 64 bytes are
    // copied in one go.
    if (texture && texture->LockRect(0, &rect)) {
      const std::vector<std::uint8_t> bytes = Texels(color);
      std::memcpy(rect.bits, bytes.data(), bytes.size());
      texture->UnlockRect(0);
    }
    return texture;
  }
  // Both stage-0 operations select the vertex colour, so the quad's colour and its alpha byte
  // reach the target without any texture; colourWrites decides which channels are written.
  void DrawWholeQuad(gfx::Color color, std::uint32_t colourWrites) {
    device_->SetRenderState(gfx::RS_COLORWRITEENABLE, colourWrites);
    device_->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
    device_->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device_->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_DIFFUSE);
    device_->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
    device_->SetFVF(0x144);
    device_->SetStreamSource(0, MakeQuad(color), 0, sizeof(RhwColorTexVertex));
    device_->DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2);
  }
  std::shared_ptr<gfx::VertexBuffer> MakeQuad(gfx::Color color) {
    const std::vector<RhwColorTexVertex> vertices = WholeQuad(color);
    auto buffer = device_->CreateVertexBuffer(sizeof(RhwColorTexVertex) * 4, gfx::USAGE_WRITEONLY,
                                              0x144, gfx::POOL_MANAGED);
    void* data = nullptr;
    if (buffer && buffer->Lock(0, 0, &data)) {
      std::memcpy(data, vertices.data(), sizeof(RhwColorTexVertex) * 4);
      buffer->Unlock();
    }
    return buffer;
  }
  // Count of alpha fills the device has made so far; the test compares the differences around each
  // present.
  std::uint64_t Fills() const { return gfx::GlDeviceProbe::Stats(*device_).alphaFills; }

  std::unique_ptr<gfx::EglHeadlessContext> context_;
  std::unique_ptr<FrameKeeper> keeper_;
  std::unique_ptr<gfx::GlDevice> device_;
};

// Leaves alpha unwritten, so a draw under this mask cannot lower what a clear put there.
constexpr std::uint32_t kColourOnly =
    gfx::COLORWRITEENABLE_RED | gfx::COLORWRITEENABLE_GREEN | gfx::COLORWRITEENABLE_BLUE;
constexpr std::uint32_t kAllChannels = kColourOnly | gfx::COLORWRITEENABLE_ALPHA;

TEST_F(PresentOpaqueTest, TheFrameHandedOverIsOpaqueWithItsColoursAsDrawn) {
  using Fixture = PresentOpaqueTest;
  struct Case {
    std::string name;
    std::function<void(Fixture&)> draw;
    bool filled;  // the present had to set alpha
  };
  // Rows 0 to 16 across the full width: the top half of the 32 × 32 surface.
  const gfx::Rect topHalf = {0, 0, static_cast<std::int32_t>(kSide),
                             static_cast<std::int32_t>(kSide / 2)};
  const Case cases[] = {
      {"colour over an opaque clear",
       [](Fixture& t) {
         t.device_->Clear(gfx::CLEAR_TARGET, 0xFF102030, 1, 0);
         // The quad's alpha of 0x00 is masked off, so alpha stays at the clear's 0xFF and the
         // present needs no fill.
         t.DrawWholeQuad(0x00C08040, kColourOnly);
       },
       false},
      {"a clear to transparent black",
       [](Fixture& t) { t.device_->Clear(gfx::CLEAR_TARGET, 0x00000000, 1, 0); }, true},
      {"a translucent clear",
       [](Fixture& t) { t.device_->Clear(gfx::CLEAR_TARGET, 0x80336699, 1, 0); }, true},
      {"an opaque clear of a part over a transparent one",
       [topHalf](Fixture& t) {
         // Alpha is 0 everywhere first. The scissored opaque clear reaches only the top 32 × 16,
         // leaving the bottom half below 1, hence a fill.
         t.device_->Clear(gfx::CLEAR_TARGET, 0x00336699, 1, 0);
         t.device_->SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
         t.device_->SetScissorRect(topHalf);
         t.device_->Clear(gfx::CLEAR_TARGET, 0xFF996633, 1, 0);
         t.device_->SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
       },
       true},
      {"an opaque clear of everything over a transparent one",
       [](Fixture& t) {
         t.device_->Clear(gfx::CLEAR_TARGET, 0x00336699, 1, 0);
         // The second clear covers the whole surface with alpha 0xFF, so the earlier transparent
         // clear no longer counts and no fill is expected.
         t.device_->Clear(gfx::CLEAR_TARGET, 0xFF996633, 1, 0);
       },
       false},
      {"a draw writing alpha",
       [](Fixture& t) {
         t.device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
         // With alpha writes on, the quad leaves 0x40 in alpha over an opaque clear, so the
         // present must fill.
         t.DrawWholeQuad(0x40C08040, kAllChannels);
       },
       true},
      {"a texel copy of a transparent target",
       [topHalf](Fixture& t) {
         t.device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
         const auto target = t.Target(0x00405060);
         // Copies the target's alpha of 0x00 into the top half of an otherwise opaque back buffer.
         t.device_->StretchRect(target->GetSurfaceLevel(0), &topHalf, t.device_->GetRenderTarget(0),
                                &topHalf, gfx::TEXF_POINT);
       },
       true},
      {"a texel copy of an opaque target over everything",
       [](Fixture& t) {
         t.device_->Clear(gfx::CLEAR_TARGET, 0x00000000, 1, 0);
         const auto target = t.Target(0xFF405060);
         // Null rectangles copy the whole opaque target over the whole back buffer, hiding the
         // transparent clear, so no fill is expected.
         t.device_->StretchRect(target->GetSurfaceLevel(0), nullptr, t.device_->GetRenderTarget(0),
                                nullptr, gfx::TEXF_POINT);
       },
       false},
      {"a scaled copy of a picture without alpha over everything",
       [](Fixture& t) {
         t.device_->Clear(gfx::CLEAR_TARGET, 0x00000000, 1, 0);
         // This format has no alpha channel, so the copy counts as opaque even though the fourth
         // bytes are 0.
         const auto picture = t.Picture(gfx::FMT_X8R8G8B8, 0x00708090);  // its X bytes are 0
         t.device_->StretchRect(picture->GetSurfaceLevel(0), nullptr, t.device_->GetRenderTarget(0),
                                nullptr, gfx::TEXF_POINT);
       },
       false},
      {"a scaled copy of a transparent picture",
       [](Fixture& t) {
         t.device_->Clear(gfx::CLEAR_TARGET, 0xFF000000, 1, 0);
         // The same bytes, but here the fourth byte is alpha, so the copied pixels are transparent
         // and a fill is expected.
         const auto picture = t.Picture(gfx::FMT_A8R8G8B8, 0x00708090);
         t.device_->StretchRect(picture->GetSurfaceLevel(0), nullptr, t.device_->GetRenderTarget(0),
                                nullptr, gfx::TEXF_POINT);
       },
       true},
  };
  // The cases share one device and its state and run in order; each one starts with a clear of the
  // whole target.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(device_->BeginScene());
    c.draw(*this);
    device_->EndScene();
    gfx::Image drawn;
    // The frame as drawn, taken before Present so the colours compared are the ones the case left.
    ASSERT_TRUE(device_->ReadSurface(*device_->GetBackBuffer(), &drawn));
    // Read for each case, so each case checks only the fills of its own present.
    const std::uint64_t fillsBefore = Fills();
    device_->Present();
    const gfx::Image& shown = keeper_->frame;
    ASSERT_EQ(shown.rgba.size(), drawn.rgba.size());
    int translucent = 0, recoloured = 0;
    // Each pixel is four bytes with alpha last. std::equal compares only the first three, so for
    // the 0x80336699 clear the alpha of 0x80 must become 255 while R, G and B stay as drawn.
    for (std::size_t i = 0; i < shown.rgba.size(); i += 4) {
      translucent += shown.rgba[i + 3] != 255 ? 1 : 0;
      recoloured += std::equal(&shown.rgba[i], &shown.rgba[i + 3], &drawn.rgba[i]) ? 0 : 1;
    }
    EXPECT_EQ(translucent, 0) << "pixels with alpha below 255";
    EXPECT_EQ(recoloured, 0) << "pixels whose colour changed";
    EXPECT_EQ(Fills() - fillsBefore, c.filled ? 1u : 0u);
    // Shown again, the frame needs nothing more.
    device_->Present();
    // The first present's fill left the frame opaque and nothing was drawn since, so the count
    // must not move.
    EXPECT_EQ(Fills() - fillsBefore, c.filled ? 1u : 0u);
  }
}

// Presents a render-target texture instead of the back buffer; its clear left alpha at 0x00.
TEST_F(PresentOpaqueTest, AViewTargetIsHandedOverOpaqueToo) {
  const auto view = Target(0x00204060);
  ASSERT_TRUE(device_->Present(*view->GetSurfaceLevel(0)));
  ASSERT_EQ(keeper_->frame.width, kSide);
  // Pixel packs alpha in the top byte, so 0xFF204060 is the clear's colour with alpha set opaque.
  // It is checked at an inner pixel and at the last corner.
  EXPECT_EQ(keeper_->frame.Pixel(3, 5), 0xFF204060u);
  EXPECT_EQ(keeper_->frame.Pixel(kSide - 1, kSide - 1), 0xFF204060u);
}

}  // namespace
