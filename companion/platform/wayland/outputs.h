#pragma once
// The output layout in points: each output's place worked out from what
// the compositor said, the layout's bounds, the first display, and the
// outputs a window lies on.

#include <vector>

#include "companion/platform/geometry.h"
#include "companion/platform/wayland/display.h"

namespace tarnwick::wayland {

// The output's place in the layout's points: xdg-output's logical place
// when there is one, else wl_output's position with the mode turned by the
// transform and divided by the scale.
Rect logicalFrameOf(const Output& output);

// How many of the output's pixels make one point (its mode turned by the
// transform over its place in points): 2 on a scale-2 output, 1.5 at 150 %.
double pixelsPerPoint(const Output& output);

// The smallest rectangle holding every output (a 1x1 one at 0,0 when there
// are none): what the virtual pointer's absolute motion spans.
Rect layoutBounds(const std::vector<Output>& outputs);

// The first display: the output at the layout's origin (0,0), else the
// one holding that point, else the first offered; null when there is none.
const Output* firstOutput(const std::vector<Output>& outputs);

// The part of the area on each output it overlaps, largest first.
struct OutputPart {
  const Output* output = nullptr;
  Rect area;  // in layout points
};
std::vector<OutputPart> partsOn(const std::vector<Output>& outputs, const Rect& area);

// The overlap of two rectangles; empty (zero size) when there is none.
Rect intersection(const Rect& a, const Rect& b);

}  // namespace tarnwick::wayland
