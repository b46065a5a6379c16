#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/brushes/brush.h"

// Pattern brush: fills the masked region with a tiled pattern image, optionally mirrored,
// turned and shifted, and animated frame by frame when the image has several frames with
// durations (in units of phase).
class DS_PatternBrush : public DS_FX_Constructor {
 public:
  static constexpr char16_t kClassName[] = u"DS_PatternBrush";
  static constexpr int32_t kVersion = 1;
  static constexpr int64_t kEffectId = 78;

  // The constants of one frame, in the form the effect takes them.
  struct Constants {
    float scale[2];        // (patternWidth / patternHeight, 1): the tile's aspect
    float offset[2];       // (offsetX, offsetY), in tiles
    float coordTransf[4];  // _11, _12, _21, _22 of Scaling(sx, sy, 1) x RotationZ(rotation)
  };

  DS_PatternBrush();

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
  // The effect and mask, then LoadPatternFrames.
  void Prepare(std::shared_ptr<gfx::Texture>& maskSlot) override;
  // Skipped without its effect or an image with a size and at least one frame.
  bool CanDraw() const override;
  // The phase, then the frame step: the next frame (wrapping) once the phase has run more
  // than the current frame's duration past the frame's start.
  void FrameMove(double seconds) override;
  void Render(DS_ABRender& layer) override;

  // Takes the frames, durations and size of the pattern image: from GetImageSequence when
  // the link's file name ends in ".dll" (a library resource holding a whole sequence),
  // else from GetImage. Starts again at frame 0.
  void LoadPatternFrames();
  // The "DS_PatternBrush" section's fields (after its header) and the base section.
  void ReadFields(DS_IOF_Virtual& stream);
  // Recomputes tilesX and tilesY for a picture of width × height pixels and returns the
  // constants. A tile scale of 0 counts as 1; call only with a pattern size (CanDraw).
  Constants ComputeConstants(uint32_t pictureWidth, uint32_t pictureHeight);
  // The frame Render binds: frameIndex wrapped by the frame count, since an image may list
  // more durations than frames. Empty without frames.
  std::shared_ptr<gfx::Texture> CurrentFrame() const;

  DS_ImageFileLink patternLink;
  MediaParamT<int> flipY{0};                  // non-zero mirrors vertically
  MediaParamT<int> flipX{0};                  // non-zero mirrors horizontally
  MediaParamT<unsigned int> rotation{0};      // whole degrees
  UINTSclaleTo<float> tileScale{100, 0.01f};  // tile size / image size; 100 is 1
  UINTSclaleTo<float> offsetX{0, -0.01f};
  UINTSclaleTo<float> offsetY{0, 0.01f};
  std::vector<std::shared_ptr<gfx::Texture>> frames;
  std::vector<float> frameDurations;
  uint32_t patternWidth = 0, patternHeight = 0;  // pixels of the image
  float patternAspect = 1.0f;                    // height / width; not used for drawing
  float tilesX = 1.0f, tilesY = 1.0f;            // tiles across the picture
  uint32_t frameIndex = 0;
  float frameStart = 0.0f;  // phase at which the current frame began
};

// The same brush stored under its own class header, followed by a whole "DS_PatternBrush"
// section.
class DS_PatternBrushC : public DS_PatternBrush {
 public:
  static constexpr char16_t kClassName[] = u"DS_PatternBrushC";
  static constexpr int32_t kVersion = 1;

  void Read(DS_IOF_Virtual& stream, int32_t version);
  void Write(DS_IOF_Virtual& stream) const override;
  std::unique_ptr<DS_FX_Constructor> Clone() const override;
};
