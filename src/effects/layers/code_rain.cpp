/*
 * Runs the falling-code grid one frame at a time. SpawnStreams arms idle column feeders and may
 * light random glows. FeedColumns writes each armed feeder's glyph or blank into its column. The
 * walk (RestartWalk, then NextGlyph until it returns false) reports glyph cells while it ages
 * their glows and spins spinner cells. Each cell packs glyph, glow and flags into one word, and
 * every step draws from ds_rand in a fixed order, so the order of calls decides the draws.
 */
#include "effects/layers/code_rain.h"

#include <algorithm>

#include "base/random.h"

namespace {

// Two draws summed, the first drawn first.
int32_t TwoDraws(int32_t modulo) {
  // Separate statements fix the draw order, because the operands of + are unsequenced in C++.
  const int32_t first = ds_rand() % modulo;
  return first + ds_rand() % modulo;
}

}  // namespace

// Example: a 640 × 480 picture with cell size 16 gives 41 columns and 31 rows, so 1271 empty
// cells, and every feeder starts at row 0 with nothing to feed. ResetSpinners already draws random
// numbers here.
CodeRain::CodeRain(uint32_t pictureWidth, uint32_t pictureHeight, const CodeRainSettings& settings) {
  const uint32_t size = std::max(settings.cellSize, 1u);
  columns_ = pictureWidth / size + 1;
  rows_ = pictureHeight / size + 1;
  density_ = std::clamp(settings.density, 1u, 100u);
  spinners_ = settings.spinners;
  glow_ = settings.glow != 0;
  insertTop_ = settings.insertMode != 1;
  insertBottom_ = settings.insertMode != 0;
  glyphCount_ = settings.glyphCount;
  grid_.assign(size_t(columns_) * rows_, 0);
  feeders_.assign(columns_, Feeder{});
  ResetSpinners();
}

// Returns the divisor of the first entry whose bound lies above the density. For example, density
// 20 is not below 10, 15 or 20 but is below 25, so the result is 25. Densities from 90 up fall
// through to 1, so every idle column starts a stream.
uint32_t CodeRain::StreamDivisor(uint32_t density) {
  static constexpr struct {
    uint32_t below, divisor;
  } kTable[] = {{10, 85}, {15, 60}, {20, 45}, {25, 25}, {30, 20}, {35, 15}, {45, 10},
                {50, 8},  {55, 7},  {65, 5},  {80, 3},  {90, 2}};
  for (const auto& entry : kTable) {
    if (density < entry.below)
      return entry.divisor;
  }
  return 1;
}

void CodeRain::ResetSpinners() {
  for (uint32_t& c : grid_)
    c &= ~kSpinner;
  // spinners - 1 marks; none for 0 (not 2^32 - 1), and no more than there are cells.
  const size_t marks = spinners_ == 0 ? 0 : std::min<size_t>(spinners_ - 1, grid_.size());
  // Two marks may land on the same cell, so fewer distinct spinners can result.
  for (size_t i = 0; i < marks; ++i) {
    const uint32_t column = static_cast<uint32_t>(ds_rand()) % columns_;
    const uint32_t row = static_cast<uint32_t>(ds_rand()) % rows_;
    cell(column, row) |= kSpinner;
  }
}

void CodeRain::InsertGlyph(int32_t row, uint32_t glyph, uint32_t column) {
  // A row at or past the bottom writes nothing, which is where a feeder that has walked off the
  // grid ends up.
  if (row >= static_cast<int32_t>(rows_))
    return;
  uint32_t target = static_cast<uint32_t>(std::max(row, 0));
  if (row < 0) {
    // Scroll the column down by one; a glyph with a blank arriving over it fades out.
    for (uint32_t r = rows_ - 1; r >= 1; --r) {
      uint32_t& below = cell(column, r);
      const uint32_t above = cell(column, r - 1);
      if (GlyphOf(below) != 0 && GlyphOf(above) == 0)
        SetGlow(below, -1);
      else
        below = (below & ~0xFFFFu) | (above & 0xFFFFu);
      below |= kChanged;
    }
    target = 0;
  }
  uint32_t& c = cell(column, target);
  // The cell keeps its glow and flags, so writing a blank (glyph 0) clears only the glyph bits.
  c = (c & ~kGlyphMask) | (glyph & kGlyphMask) | kChanged;
  // A new glyph gets glow 0 at the top of a scrolling column and 1 or 2 elsewhere, so a glyph
  // placed by a row feeder starts bright.
  if (glyph != 0)
    SetGlow(c, row < 0 ? 0 : 1 + ds_rand() % 2);
}

void CodeRain::FeedColumns(bool full) {
  // A waiting feeder only counts down. Otherwise it writes one glyph at its row, or a blank once
  // its run is spent or while full is set, and a feeder inside the grid moves one row down. A
  // feeder at -1 stays there and scrolls its column on every frame it feeds.
  for (uint32_t i = 0; i < columns_; ++i) {
    Feeder& f = feeders_[i];
    if (f.wait > 0) {
      --f.wait;
    } else {
      if (f.remaining <= 0) {
        InsertGlyph(f.row, 0, i);
      } else {
        const uint32_t glyph = full ? 0 : static_cast<uint32_t>(ds_rand()) % glyphCount_ + 1;
        InsertGlyph(f.row, glyph, i);
        --f.remaining;
      }
      if (f.row >= 0 && f.row < static_cast<int32_t>(rows_))
        ++f.row;
    }
    // This is drawn for every column, waiting or not, so about one column in ten gets a fresh wait
    // each frame.
    if (ds_rand() % 10 == 0)
      f.wait = TwoDraws(5);
  }
}

void CodeRain::SpawnStreams() {
  if (glow_) {
    // A grid one column wide has no glow draw (it would take a modulo by zero).
    const int32_t range = static_cast<int32_t>(columns_ / 2 * 10);
    const int32_t n = range > 0 ? (ds_rand() % range) / 10 - 1 : 0;
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t column = static_cast<uint32_t>(ds_rand()) % columns_;
      const uint32_t row = static_cast<uint32_t>(ds_rand()) % rows_;
      uint32_t& c = cell(column, row);
      // Only glyph cells with no glow take a new one, and kChanged makes the walk age it.
      if (GlyphOf(c) != 0 && GlowOf(c) == 0) {
        SetGlow(c, ds_rand() % 20);
        c |= kChanged;
      }
    }
  }
  const int32_t divisor = static_cast<int32_t>(StreamDivisor(density_));
  for (Feeder& f : feeders_) {
    // A feeder still feeding keeps its run; an idle one starts a run with one chance in divisor.
    if (f.remaining > 0 || ds_rand() % divisor != 0)
      continue;
    // The run length is drawn even when the next draw turns the run into an erasing one, so the
    // number of draws stays the same either way.
    f.remaining = ds_rand() % static_cast<int32_t>(rows_) + 3;
    f.wait = TwoDraws(5);
    if (ds_rand() % 4 != 0)
      f.remaining = 0;  // this run erases instead of writing
    // Insert mode 0 always scrolls from the top (-1), mode 1 always starts at a row in the upper
    // half, and any other mode flips a coin.
    const bool atRow = insertTop_ && insertBottom_ ? (ds_rand() & 1) != 0 : insertBottom_;
    // A grid one row high has no upper half to pick from: the stream starts in row 0.
    const int32_t half = static_cast<int32_t>(rows_ / 2);
    f.row = atRow ? (half > 0 ? ds_rand() % half : 0) : -1;
  }
  // About once in 500 steps the spinner marks move.
  if (ds_rand() % 500 == 0)
    ResetSpinners();
}

void CodeRain::RestartWalk() {
  cursor_ = 0;
  walked_ = 0;
}

bool CodeRain::NextGlyph(Glyph& out) {
  // Each call updates every changed cell it passes, glyph or not, and stops just after the first
  // glyph cell.
  while (cursor_ < grid_.size()) {
    const size_t index = cursor_++;
    uint32_t& c = grid_[index];
    const uint32_t glyph = GlyphOf(c);
    const int32_t glow = GlowOf(c);
    if (glyph != 0) {
      ++walked_;
      out.column = static_cast<uint32_t>(index % columns_);
      out.row = static_cast<uint32_t>(index / columns_);
      out.glyph = glyph;
      out.kind = glow > 0 || (c & kSpinner) ? Kind::kBright
                 : glow == 0                ? Kind::kNormal
                                            : Kind::kFading;
    }
    // Only marked cells age: a positive glow counts down and a negative one counts up. The cell
    // stays marked until its glow reaches 0, so later walks revisit it. Example: glow -2 becomes
    // -1, and on the next walk 0 with its glyph cleared.
    if (c & kChanged) {
      c &= ~kChanged;
      if (glow > 0) {
        SetGlow(c, glow - 1);
        c |= kChanged;
      } else if (glow < 0) {
        SetGlow(c, glow + 1);
        if (glow == -1)
          c &= ~kGlyphMask;
        c |= kChanged;
      }
      // A marked spinner that still holds a glyph gets a new random glyph index and stays marked,
      // so it changes on each walk that reaches it.
      if ((c & kSpinner) && GlyphOf(c) != 0) {
        c = (c & ~kGlyphMask) | (static_cast<uint32_t>(ds_rand()) % glyphCount_);
        c |= kChanged;
      }
    }
    if (glyph != 0)
      return true;
  }
  return false;
}
