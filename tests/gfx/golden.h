#pragma once

#include <string>

#include "gfx/image.h"

// Golden-image comparison for tests that render headless.
//
// A reference lives at tests/data/golden/<name>.png (name may contain folders, e.g.
// "gfx/blend"). The comparison passes when no more than `maxDifferingShare` of the
// pixels differ by more than `maxChannelDifference` in any channel. On failure the
// actual image and a difference image (white where a pixel exceeds the tolerance,
// dimmed actual elsewhere) are written to golden-output/ under the test's working
// directory, and the message names them.
//
// Regenerate references after a reviewed change with QUENLOW_UPDATE_GOLDEN=1 in the
// environment: the test then writes the reference instead of comparing and passes. A
// missing reference is a failure, never written silently.
namespace golden {

struct Tolerance {
  int maxChannelDifference = 2;      // 0..255
  double maxDifferingShare = 0.001;  // 0..1 of all pixels
};

// Empty when the image matches; otherwise a message for the test's failure output.
std::string CompareWithReference(const std::string& name, const gfx::Image& actual,
                                 const Tolerance& tolerance = {});

}  // namespace golden
