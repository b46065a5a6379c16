#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/file_link.h"
#include "document/media_param.h"
#include "effects/layers/code_rain.h"
#include "render/quad.h"
#include "scene/image_layer.h"

// Falling-code layer: columns of glyphs fall over the picture. A CodeRain simulation
// takes one step per frame move, with the camera, once for the show; each view then
// draws every non-empty cell the step walked as a screen-space sprite, placed for that
// view, showing one band of a vertical glyph strip (library image 40 by default). In display
// mode 1 the picture itself is not drawn and the glyphs' opacity follows its brightness.
// Stored as "DS_MatrixCodeLight".
class DS_MatrixCodeLight : public DS_2D_Light {
 public:
  static constexpr char16_t kClassName[] = u"DS_MatrixCodeLight";
  static constexpr int32_t kVersion = 2;
  static constexpr int64_t kGlyphImageId = 40;
  // Sprites per vertex buffer: 4 x 16383 vertices stay within 16-bit indices.
  static constexpr uint32_t kSpritesPerChunk = 16383;
  // At most as many sprites as a particle system has (16 buffers of 16384).
  static constexpr uint32_t kMaxSprites = 16 * 16384;

  DS_MatrixCodeLight();

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  // The layer redraws the whole picture every frame.
  Damage ChangedArea() const override { return Damage::Everything(); }

  void Prepare() override;
  void OnResetDevice() override;
  // Nothing: the camera and the rain move after the slide's objects (MoveAfterObjects).
  void FrameMove(double seconds) override;
  // The camera, then one step of the rain (StepRain), after the slide's objects have
  // moved: the frame's random numbers come in the order they always came, the objects'
  // first, then the rain's.
  void MoveAfterObjects(double seconds) override;
  // The last step's glyphs as sprites placed for the current view, over the picture.
  void DrawPicture(bool clearOnly) override;
  void DrawIconOverlay(const TexturedQuad& quad) override;
  // The layout in the current view; a position the rain was not started for starts it
  // again (once for the show, whichever view is told first).
  void SetPicturePosition(int32_t mode) override;
  void OnPictureChanged() override;

  // The glyph sprites for a grid over a picture of the given size: (h / c + 1) x
  // (w / c + 1), at most kMaxSprites.
  static uint32_t SpriteCountFor(uint32_t width, uint32_t height, uint32_t cellSize);
  // The glyph strip holds (height / width + 2) bands; none without a width.
  static uint32_t GlyphCountFor(uint32_t width, uint32_t height);
  // Opacity of every glyph: 1 - value / 100, kept within 0..1.
  float GlyphAlpha() const;

  uint32_t spriteCount() const { return spriteCount_; }
  size_t chunkCount() const { return chunks_.size(); }
  CodeRain* rain() { return rain_.get(); }
  const CodeRainSettings& settings() const { return settings_; }
  // One step of the rain: columns fed, streams spawned, then the walk over the grid that
  // collects the glyphs to draw (at most one per sprite) and moves their glows.
  void StepRain();
  // The glyphs of the last step, in walk order.
  const std::vector<CodeRain::Glyph>& glyphs() const { return glyphs_; }
  // The vertices written for sprite i by the last draw (for tests).
  const RhwColorTexVertex* SpriteVertices(uint32_t i) const;

  MediaParamT<unsigned int> cellSize{16};
  MediaParamT<unsigned int> density{20};
  MediaParamT<unsigned int> spinners{50};
  MediaParamT<int> glow{0};
  MediaParamT<int> displayMode{0};
  MediaParamT<int> insertMode{2};
  MediaColor glyphColour{0};
  MediaColor glowColour{0};
  UINTSclaleTo<float> fade{0, -0.01f, 1.0f};
  DS_ImageFileLink glyphImage;

  ControllerList& bound_controllers() { return controllers_; }

 private:
  struct Chunk {
    std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
    uint32_t sprites = 0;
  };

  void RecreateRain();
  void ResizeGlyphSprites();
  void BuildBrightnessTable();
  // The sprites' vertices for the current view from the last step's glyphs.
  void WriteSprites();

  std::vector<Chunk> chunks_;
  std::shared_ptr<gfx::IndexBuffer> indices_;  // one full chunk's, shared by all
  std::vector<CodeRain::Glyph> glyphs_;        // of the last step, at most one per sprite
  std::vector<RhwColorTexVertex> vertices_;    // every sprite's four, written by each view
  uint32_t spriteCount_ = 0;
  std::shared_ptr<gfx::Texture> glyphTexture_;
  std::unique_ptr<CodeRain> rain_;
  CodeRainSettings settings_{16, 20, 10, 0, 0, 1};
  std::vector<float> brightness_;  // 256 x 256, display mode 1 only
  uint32_t lastWalked_ = 0;
  int32_t rainPosition_ = -1;  // the picture position the rain was started for; -1 none
  ControllerList controllers_;
};
