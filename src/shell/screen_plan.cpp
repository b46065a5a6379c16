/*
 * Turns the outputs' geometry into a screen plan. PlanScreens drops work areas that do not match
 * the outputs one to one, then either spans one view over the union of all outputs' device-pixel
 * bounds (only when asked and there are at least two outputs) or gives each output a view of its
 * own pixel size, reusing an earlier view whose size and work area match.
 */
#include "shell/screen_plan.h"

#include <algorithm>
#include <cmath>

namespace {

// A zero side becomes 1, so no planned view is empty: a 0 x 1080 output plans a 1 x 1080 view.
ScreenPlan::Size PixelSize(const desktop::OutputGeometry& output) {
  return {std::max(output.pixelWidth, 1u), std::max(output.pixelHeight, 1u)};
}

// Where the output lies on the virtual desktop, in its own device pixels.
PixelRect PixelBounds(const desktop::OutputGeometry& output) {
  // A scale of zero or below counts as 1. Example: x = 1920 at scale 1.5 gives left = 2880.
  const double scale = output.scale > 0 ? output.scale : 1.0;
  const auto left = static_cast<int32_t>(std::lround(output.x * scale));
  const auto top = static_cast<int32_t>(std::lround(output.y * scale));
  const ScreenPlan::Size size = PixelSize(output);
  return {left, top, left + static_cast<int32_t>(size.width), top + static_cast<int32_t>(size.height)};
}

ScreenPlan PlanPerScreen(std::span<const desktop::OutputGeometry> outputs,
                         std::span<const PixelRect> workAreas) {
  ScreenPlan plan;
  std::vector<size_t> firstOnView;  // per view, the first output showing it
  for (size_t output = 0; output < outputs.size(); ++output) {
    const ScreenPlan::Size size = PixelSize(outputs[output]);
    // Linear search for the first view with the same size and, when work areas are given, the same
    // work area as that view's first output; none found appends a new view. Two 1920 x 1080
    // outputs with equal work areas both get view 0, each showing all of it.
    size_t index = 0;
    while (index < plan.views.size() &&
           !(plan.views[index] == size &&
             (workAreas.empty() || workAreas[firstOnView[index]] == workAreas[output])))
      ++index;
    if (index == plan.views.size()) {
      plan.views.push_back(size);
      firstOnView.push_back(output);
    }
    plan.screens.push_back(
        {index, {0, 0, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)}});
  }
  return plan;
}

ScreenPlan PlanSpanning(std::span<const desktop::OutputGeometry> outputs) {
  // PlanScreens returns before this when there are no outputs, so front() exists.
  PixelRect all = PixelBounds(outputs.front());
  for (const desktop::OutputGeometry& output : outputs)
    all = Union(all, PixelBounds(output));
  ScreenPlan plan;
  plan.views.push_back({static_cast<uint32_t>(all.right - all.left),
                        static_cast<uint32_t>(all.bottom - all.top)});
  for (const desktop::OutputGeometry& output : outputs) {
    const PixelRect bounds = PixelBounds(output);
    // Parts are shifted so the union's top-left is (0, 0): outputs at x 0 and 1920, each 1920
    // wide, give one 3840-wide view with parts starting at 0 and 1920.
    plan.screens.push_back({0, {bounds.left - all.left, bounds.top - all.top,
                                bounds.right - all.left, bounds.bottom - all.top}});
  }
  return plan;
}

}  // namespace

ScreenPlan PlanScreens(std::span<const desktop::OutputGeometry> outputs, bool span,
                       std::span<const PixelRect> workAreas) {
  if (outputs.empty())
    return {};
  // A count that does not match is ignored, and outputs then share views by size alone.
  if (workAreas.size() != outputs.size())
    workAreas = {};
  return span && outputs.size() > 1 ? PlanSpanning(outputs) : PlanPerScreen(outputs, workAreas);
}
