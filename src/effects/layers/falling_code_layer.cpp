/*
 * Wraps a CodeRain as a picture layer. Prepare copies the layer's parameters into settings_, loads
 * the glyph strip, and builds the rain, the sprite buffers and the brightness table.
 * MoveAfterObjects steps the rain once per frame and keeps the walked glyphs in glyphs_.
 * DrawPicture, once per view, turns those glyphs into screen quads in vertices_, copies them into
 * per-chunk vertex buffers and draws them with one shared index buffer, after drawing the picture
 * (mode 0) or clearing (mode 1). A new picture or picture position rebuilds the rain and the
 * sprites.
 */
#include "effects/layers/falling_code_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/factory.h"
#include "document/resource_library.h"
#include "document/resource_store.h"
#include "effects/brushes/brush.h"
#include "render/render_target.h"
#include "render/screen_layout.h"

namespace {

// Registers DS_MatrixCodeLight, with DS_2D_Light as its base, in the layer registry under its
// stored class name.
const RegisterClass<DS_MatrixCodeLight, DS_2D_Light> kRegistration(GetLayerRegistry(),
                                                                   u"DS_MatrixCodeLight",
                                                                   "falling-code");

// A 0x00BBGGRR colour word as a 0xRRGGBB device colour.
uint32_t DeviceRgb(uint32_t colorref) {
  // Swaps the first and third bytes and drops the top one: 0x000000FF (red) becomes 0x00FF0000.
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

}  // namespace

// Until a stream says otherwise, the glyph strip is the built-in library's image kGlyphImageId.
DS_MatrixCodeLight::DS_MatrixCodeLight() : glyphImage(kBuiltInLibraryName, kGlyphImageId) {}

// Reads in the order Write writes. Streams older than version 2 hold no glyph image, so the
// built-in one stays.
void DS_MatrixCodeLight::Read(DS_IOF_Virtual& stream, int32_t version) {
  ReadParamWithoutNotify(stream, cellSize);
  ReadParamWithoutNotify(stream, density);
  ReadParamWithoutNotify(stream, spinners);
  ReadParamWithoutNotify(stream, glow);
  ReadParamWithoutNotify(stream, displayMode);
  ReadParamWithoutNotify(stream, insertMode);
  ReadParamWithoutNotify(stream, glyphColour);
  ReadParamWithoutNotify(stream, glowColour);
  ReadParam(stream, fade);
  if (version >= 2)
    ReadParamWithoutNotify(stream, glyphImage);
  ReadBaseSection(stream);
}

void DS_MatrixCodeLight::Write(DS_IOF_Virtual& stream) const {
  // The header carries kVersion 2, so Read's version check reads back the glyph image written
  // below.
  ObjectSection section(stream, kClassName, kVersion);
  WriteNamedParam(stream, "cell size", cellSize);
  WriteNamedParam(stream, "density", density);
  WriteNamedParam(stream, "spinners", spinners);
  WriteNamedParam(stream, "glow", glow);
  WriteNamedParam(stream, "display mode", displayMode);
  WriteNamedParam(stream, "insert mode", insertMode);
  WriteNamedParam(stream, "glyph colour", glyphColour);
  WriteNamedParam(stream, "glow colour", glowColour);
  WriteNamedParam(stream, "fade", fade);
  WriteNamedParam(stream, "glyphs", glyphImage);
  WriteFields(stream);
}

uint32_t DS_MatrixCodeLight::SpriteCountFor(uint32_t width, uint32_t height, uint32_t size) {
  size = std::max(size, 1u);
  // The product is taken in 64 bits so that large pictures cannot overflow before the cap. It
  // matches CodeRain's rows × columns for the same cell size: 640 × 480 with cell 16 gives 31 × 41
  // = 1271.
  const uint64_t n = (uint64_t{height} / size + 1) * (uint64_t{width} / size + 1);
  return static_cast<uint32_t>(std::min<uint64_t>(n, kMaxSprites));
}

uint32_t DS_MatrixCodeLight::GlyphCountFor(uint32_t width, uint32_t height) {
  // Example: a strip 16 wide and 160 high gives 12 bands. A zero width gives 0, which turns the
  // glyphs off.
  return width == 0 ? 0 : height / width + 2;
}

float DS_MatrixCodeLight::GlyphAlpha() const {
  return std::clamp(fade.derived(), 0.0f, 1.0f);
}

void DS_MatrixCodeLight::Prepare() {
  DS_2D_Light::Prepare();
  SetSize(1, 1);
  // Starts with no glyphs and no texture, so a missing store or an empty image leaves StepRain and
  // DrawPicture drawing nothing.
  settings_.glyphCount = 0;
  glyphTexture_.reset();
  if (DS_DocResManager* store = GetResourceStore()) {
    const ImageEntry& image = store->GetImage(glyphImage.value());
    if (!image.Empty()) {
      // Only the image's first frame is used, both for the texture and for the band count.
      glyphTexture_ = image.frames.front().texture;
      settings_.glyphCount =
          GlyphCountFor(image.frames.front().width, image.frames.front().height);
    }
  }
  settings_.cellSize = std::max(cellSize.value(), 1u);
  settings_.density = std::clamp(density.value(), 1u, 100u);
  settings_.spinners = spinners.value();
  settings_.glow = glow.value();
  settings_.insertMode = insertMode.value();
  // The rain is built before the sprites; ResizeGlyphSprites sizes its buffers from the cell size
  // just stored in settings_.
  RecreateRain();
  ResizeGlyphSprites();
  BuildBrightnessTable();
}

void DS_MatrixCodeLight::OnResetDevice() {
  DS_2D_Light::OnResetDevice();
  if (gfx::Device* device = Device()) {
    // Stage 0 is set to multiply texture by vertex colour once the base reset has run.
    device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
  }
}

void DS_MatrixCodeLight::DrawIconOverlay(const TexturedQuad& quad) {
  DS_2D_Light::DrawIconOverlay(quad);
  // Stage 0's alpha is left multiplying texture by vertex alpha after the base overlay draw.
  if (gfx::Device* device = Device())
    device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
}

void DS_MatrixCodeLight::SetPicturePosition(int32_t mode) {
  DS_2D_Light::SetPicturePosition(mode);
  // A new position starts the rain again, once for the show: the player sets the same
  // position in every view, and the rain is the show's.
  if (rainPosition_ == mode)
    return;
  rainPosition_ = mode;
  RecreateRain();
  ResizeGlyphSprites();
}

void DS_MatrixCodeLight::OnPictureChanged() {
  DS_2D_Light::OnPictureChanged();
  // The grid and sprite counts follow the picture size, and mode 1's table follows its pixels, so
  // all three are rebuilt.
  BuildBrightnessTable();
  RecreateRain();
  ResizeGlyphSprites();
}

void DS_MatrixCodeLight::FrameMove(double /*seconds*/) {}

void DS_MatrixCodeLight::MoveAfterObjects(double seconds) {
  DS_2D_Light::FrameMove(seconds);
  StepRain();
}

void DS_MatrixCodeLight::RecreateRain() {
  rain_ = std::make_unique<CodeRain>(PictureWidth(), PictureHeight(), settings_);
  // Setting lastWalked_ to 0 lets the first step feed glyphs rather than blanks, unless there are
  // no sprites at all.
  lastWalked_ = 0;
}

void DS_MatrixCodeLight::ResizeGlyphSprites() {
  spriteCount_ = SpriteCountFor(PictureWidth(), PictureHeight(), settings_.cellSize);
  // A blank sprite has position 0, colour 0 (transparent) and corner texture coordinates in the
  // order WriteSprites writes them: left-bottom, left-top, right-bottom, right-top.
  const RhwColorTexVertex blank[4] = {{0, 0, 0, 1, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0},
                                      {0, 0, 0, 1, 0, 1, 1}, {0, 0, 0, 1, 0, 1, 0}};
  // The glyphs of the old grid are dropped; the next step fills glyphs_ again.
  glyphs_.clear();
  glyphs_.reserve(spriteCount_);
  vertices_.resize(size_t{spriteCount_} * 4);
  for (size_t i = 0; i < vertices_.size(); ++i)
    vertices_[i] = blank[i % 4];
  chunks_.clear();
  // Example: 40000 sprites make chunks of 16383, 16383 and 7234.
  for (uint32_t first = 0; first < spriteCount_; first += kSpritesPerChunk)
    chunks_.push_back({nullptr, std::min(spriteCount_ - first, kSpritesPerChunk)});
  gfx::Device* device = Device();
  // Without a device the chunks keep null buffers, and WriteSprites and DrawPicture skip them.
  if (!device)
    return;
  for (Chunk& chunk : chunks_) {
    chunk.vertexBuffer =
        device->CreateVertexBuffer(chunk.sprites * 4 * sizeof(RhwColorTexVertex),
                                   gfx::USAGE_WRITEONLY, RhwColorTexVertex::kFvf, gfx::POOL_MANAGED);
  }
  // The index buffer depends only on kSpritesPerChunk, so it is built once and kept across
  // resizes. Each chunk's vertices start at 0 in its own buffer, so one pattern serves them all.
  if (!indices_) {
    indices_ = device->CreateIndexBuffer(kSpritesPerChunk * 6 * sizeof(uint16_t),
                                         gfx::USAGE_WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED);
    void* data = nullptr;
    if (indices_ && indices_->Lock(0, 0, &data)) {
      auto* index = static_cast<uint16_t*>(data);
      for (uint32_t j = 0; j < kSpritesPerChunk; ++j) {
        const auto v = static_cast<uint16_t>(4 * j);
        // Two triangles per quad, (v, v+1, v+2) and (v+2, v+1, v+3). The highest index, 4 × 16382
        // + 3 = 65531, fits in 16 bits.
        const uint16_t six[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2),
                                 uint16_t(v + 1), uint16_t(v + 3)};
        std::memcpy(index + 6 * j, six, sizeof six);
      }
      indices_->Unlock();
    }
  }
}

void DS_MatrixCodeLight::BuildBrightnessTable() {
  // Mode 0 frees the table, and modes other than 0 and 1 leave it as it was.
  if (displayMode.value() == 0) {
    brightness_.clear();
    brightness_.shrink_to_fit();
    return;
  }
  if (displayMode.value() != 1)
    return;
  // The table starts at all ones, so a missing picture or a failed copy or lock leaves every glyph
  // at full opacity.
  brightness_.assign(256 * 256, 1.0f);
  const std::shared_ptr<gfx::Texture>& source = PictureTexture();
  if (!source)
    return;
  // In a 256 × 256 X8R8G8B8 copy, each texel's bytes lie blue, green, red, unused in memory, so
  // texel[2] is red.
  const std::shared_ptr<gfx::Texture> copy = CopyTextureResampled(256, 256, source, gfx::FMT_X8R8G8B8);
  gfx::LockedRect rect;
  if (!copy || !copy->LockRect(0, &rect))
    return;
  for (int y = 0; y < 256; ++y) {
    const auto* row = static_cast<const uint8_t*>(rect.bits) + ptrdiff_t{y} * rect.pitch;
    for (int x = 0; x < 256; ++x) {
      const uint8_t* texel = row + 4 * x;
      // Weighted luma in 0..1: white gives 1 and pure red gives 0.299. Rows advance by the pitch,
      // which may be more than 4 × 256 bytes.
      brightness_[size_t(y) * 256 + size_t(x)] =
          0.299f * texel[2] / 255 + 0.587f * texel[1] / 255 + 0.114f * texel[0] / 255;
    }
  }
  copy->UnlockRect(0);
}

const RhwColorTexVertex* DS_MatrixCodeLight::SpriteVertices(uint32_t i) const {
  return i < spriteCount_ ? &vertices_[size_t{i} * 4] : nullptr;
}

void DS_MatrixCodeLight::StepRain() {
  // Cleared first, so a layer with no glyph strip draws nothing this frame.
  glyphs_.clear();
  if (!rain_ || settings_.glyphCount == 0)
    return;  // no glyph strip: nothing to draw
  rain_->RestartWalk();
  // lastWalked_ reaches spriteCount_ only when the last walk filled every sprite, and then this
  // step's feeders write blanks. For example, with all 1271 sprites used, no new glyphs appear
  // until the walk leaves sprites spare.
  rain_->FeedColumns(lastWalked_ >= spriteCount_);
  rain_->SpawnStreams();
  // The walk moves the glows and spins the spinners: it is part of the step, and it
  // stops where the sprites run out.
  CodeRain::Glyph glyph;
  // The size check runs first, so walkedCount never passes spriteCount_, and cells after the last
  // sprite keep their glows this step.
  while (glyphs_.size() < spriteCount_ && rain_->NextGlyph(glyph))
    glyphs_.push_back(glyph);
  lastWalked_ = rain_->walkedCount();
}

void DS_MatrixCodeLight::WriteSprites() {
  const PicturePlacement& fit = Placement();  // where the last SetSize put the picture
  // Half a picture pixel on the screen; 0 for a picture without a side.
  const float pixelX = PictureWidth() ? fit.width * 0.5f / static_cast<float>(PictureWidth()) : 0;
  const float pixelY = PictureHeight() ? fit.height * 0.5f / static_cast<float>(PictureHeight()) : 0;
  // Example: a picture 640 pixels wide fitted 1280 wide gives pixelX 1 and, with cell size 16,
  // halfW 16. That makes each quad 32 screen pixels wide, with column 0 centred 16 pixels from
  // fit.left.
  const float halfW = static_cast<float>(settings_.cellSize) * pixelX;
  const float halfH = static_cast<float>(settings_.cellSize) * pixelY;
  const ScreenLayout& layout = Layout();
  float sx = 1, sy = 1, ox = 0, oy = 0;
  // Stretch mode scales by the inverse of the layout's inverse zoom. Other modes take the scale
  // from the diagonal of camera × zoom translation × zoom scale and shift by the zoom offset in
  // picture pixels, 2 × pixelX each.
  if (layout.mode() == ScreenLayout::kStretchIntoTarget) {
    sx = layout.inverseZoomX() != 0 ? 1 / layout.inverseZoomX() : 1;
    sy = layout.inverseZoomY() != 0 ? 1 / layout.inverseZoomY() : 1;
  } else {
    const base::Matrix chain = layout.cameraMatrix() * layout.zoomTranslation() * layout.zoomScale();
    sx = chain(0, 0), sy = chain(1, 1);
    ox = layout.ZoomOffsetX(), oy = layout.ZoomOffsetY();
  }
  const float alpha = GlyphAlpha();
  const bool byBrightness = displayMode.value() == 1 && brightness_.size() == 256 * 256;
  const uint32_t glyphRgb = DeviceRgb(glyphColour.value()), glowRgb = DeviceRgb(glowColour.value());
  const float bands = static_cast<float>(rain_->glyphCount());
  for (uint32_t i = 0; i < spriteCount_; ++i) {
    RhwColorTexVertex* v = &vertices_[size_t{i} * 4];
    if (i >= glyphs_.size()) {
      for (int k = 0; k < 4; ++k)
        v[k].color &= 0x00FFFFFF;  // stays where it was, transparent
      continue;
    }
    const CodeRain::Glyph& g = glyphs_[i];
    const float x = fit.left + static_cast<float>(2 * g.column + 1) * halfW;
    const float y = fit.top + static_cast<float>(2 * g.row + 1) * halfH;
    // Centres and half sizes are scaled about the picture's top-left corner.
    const float cx = fit.left + sx * (x - fit.left) + sx * ox * 2 * pixelX;
    const float cy = fit.top + sy * (y - fit.top) + sy * oy * 2 * pixelY;
    const float l = cx - sx * halfW, r = cx + sx * halfW;
    const float t = cy - sy * halfH, b = cy + sy * halfH;
    // Shows band glyph - 1 of the strip: with 12 bands, glyph 1 covers v from 0 to 1/12.
    const float v0 = static_cast<float>(g.glyph - 1) / bands, v1 = static_cast<float>(g.glyph) / bands;
    float a = alpha;
    // In mode 1 with a table, non-bright glyphs take the brightness of the picture under their
    // cell and bright ones keep the full fade alpha; otherwise fading glyphs are halved. Example:
    // row 15 of 31 maps to table row 123.
    if (byBrightness) {
      if (g.kind != CodeRain::Kind::kBright) {
        const auto row = static_cast<size_t>(static_cast<float>(g.row) / static_cast<float>(rain_->rows()) * 256);
        const auto col = static_cast<size_t>(static_cast<float>(g.column) / static_cast<float>(rain_->columns()) * 256);
        a *= brightness_[std::min<size_t>(row, 255) * 256 + std::min<size_t>(col, 255)];
      }
    } else if (g.kind == CodeRain::Kind::kFading) {
      a *= 0.5f;
    }
    // Alpha goes in the top byte, so an a of 0.5 gives 127 (0x7F); bright glyphs take the glow
    // colour.
    const uint32_t color = (static_cast<uint32_t>(a * 255) << 24) |
                           (g.kind == CodeRain::Kind::kBright ? glowRgb : glyphRgb);
    v[0] = {l, b, 0, 1, color, 0, v1};
    v[1] = {l, t, 0, 1, color, 0, v0};
    v[2] = {r, b, 0, 1, color, 1, v1};
    v[3] = {r, t, 0, 1, color, 1, v0};
  }
  // Chunk k holds the sprites from k × kSpritesPerChunk on, as many as its own count.
  for (size_t k = 0; k < chunks_.size(); ++k) {
    Chunk& chunk = chunks_[k];
    void* data = nullptr;
    if (!chunk.vertexBuffer || !chunk.vertexBuffer->Lock(0, 0, &data))
      continue;
    std::memcpy(data, &vertices_[k * kSpritesPerChunk * 4], chunk.sprites * 4 * sizeof(RhwColorTexVertex));
    chunk.vertexBuffer->Unlock();
  }
}

void DS_MatrixCodeLight::DrawPicture(bool /*clearOnly*/) {
  if (rain_ && settings_.glyphCount != 0)
    WriteSprites();  // the glyphs of the last step, placed for this view
  gfx::Device* device = Device();
  if (!device)
    return;
  // Mode 0 draws the picture under the glyphs, mode 1 clears the target to transparent black, and
  // other modes draw neither.
  if (displayMode.value() == 0)
    DS_2D_Light::DrawPicture(false);
  else if (displayMode.value() == 1)
    device->Clear(gfx::CLEAR_TARGET, 0x00000000, 1.0f, 0);
  // Without a glyph strip, texture or index buffer, only the picture part is drawn.
  if (settings_.glyphCount == 0 || !glyphTexture_ || !indices_)
    return;
  // Screen-space quads: drawn whichever way they wind, over everything.
  device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
  device->SetRenderState(gfx::RS_ZENABLE, 0);
  // Colour and alpha are both texture times vertex colour, so each glyph takes its sprite's colour
  // and opacity.
  device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_DIFFUSE);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
  device->SetTexture(0, glyphTexture_);
  device->SetIndices(indices_);
  device->SetProgram(nullptr);
  device->SetFVF(RhwColorTexVertex::kFvf);
  for (const Chunk& chunk : chunks_) {
    if (!chunk.vertexBuffer)
      continue;
    device->SetStreamSource(0, chunk.vertexBuffer, 0, sizeof(RhwColorTexVertex));
    // Draws chunk.sprites × 4 vertices as chunk.sprites × 2 triangles; a short last chunk uses
    // only the start of the shared index pattern.
    device->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, chunk.sprites * 4, 0, chunk.sprites * 2);
  }
  // Blending is turned off and stage 0 is set back to selecting its first argument once the glyphs
  // are drawn.
  device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
  device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
  device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
}
