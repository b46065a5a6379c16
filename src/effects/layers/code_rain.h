#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The falling-code simulation of the falling-code layer: a grid of cells over the
// picture, one glyph index per cell, and one feeder per column. Render thread only; every
// random number comes from the show's sequence (ds_rand), in a fixed order.
struct CodeRainSettings {
  uint32_t cellSize = 16;
  uint32_t density = 20;  // 1..100
  uint32_t spinners = 10;
  int32_t glow = 0;
  int32_t insertMode = 1;
  uint32_t glyphCount = 1;
};

class CodeRain {
 public:
  // A cell: bits 0-7 the glyph (0 empty, else 1..glyph count), 8-15 the glow as a signed
  // byte, bit 16 changed, bit 17 spinner.
  static constexpr uint32_t kGlyphMask = 0xFF;
  static constexpr uint32_t kChanged = 1u << 16;
  static constexpr uint32_t kSpinner = 1u << 17;

  struct Feeder {
    int32_t remaining = 0;  // glyphs still to feed; 0 or less feeds blanks
    int32_t wait = 0;       // frames to skip
    int32_t row = 0;        // where the next glyph goes; -1 scrolls the column down
  };

  enum class Kind { kBright, kNormal, kFading };
  struct Glyph {
    uint32_t column = 0, row = 0;
    uint32_t glyph = 0;
    Kind kind = Kind::kNormal;
  };

  // Columns and rows cover the picture and one cell more (integer division); a cell size
  // of 0 counts as 1, a density is kept within 1..100.
  CodeRain(uint32_t pictureWidth, uint32_t pictureHeight, const CodeRainSettings& settings);

  // 85 below density 10 ... 1 from 90: one idle column in this many starts a stream.
  static uint32_t StreamDivisor(uint32_t density);

  void ResetSpinners();
  void InsertGlyph(int32_t row, uint32_t glyph, uint32_t column);
  void FeedColumns(bool full);
  void SpawnStreams();

  // The walk over the grid, row by row from the cursor: the next cell holding a glyph, as
  // it was before this visit changed it. False at the end of the grid.
  void RestartWalk();
  bool NextGlyph(Glyph& out);
  // Cells holding a glyph counted by the walks since the last RestartWalk.
  uint32_t walkedCount() const { return walked_; }

  uint32_t columns() const { return columns_; }
  uint32_t rows() const { return rows_; }
  uint32_t glyphCount() const { return glyphCount_; }
  uint32_t& cell(uint32_t column, uint32_t row) { return grid_[size_t(row) * columns_ + column]; }
  uint32_t cell(uint32_t column, uint32_t row) const { return grid_[size_t(row) * columns_ + column]; }
  static uint32_t GlyphOf(uint32_t cell) { return cell & kGlyphMask; }
  static int32_t GlowOf(uint32_t cell) { return static_cast<int8_t>((cell >> 8) & 0xFF); }
  static void SetGlow(uint32_t& cell, int32_t glow) {
    cell = (cell & ~0xFF00u) | ((static_cast<uint32_t>(glow) & 0xFF) << 8);
  }
  std::vector<Feeder>& feeders() { return feeders_; }

 private:
  uint32_t columns_ = 1, rows_ = 1;
  uint32_t density_ = 20;
  uint32_t spinners_ = 0;
  bool glow_ = false;
  bool insertTop_ = true, insertBottom_ = true;
  uint32_t glyphCount_ = 1;
  std::vector<uint32_t> grid_;
  std::vector<Feeder> feeders_;
  size_t cursor_ = 0;
  uint32_t walked_ = 0;
};
