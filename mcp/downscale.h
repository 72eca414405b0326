#pragma once
// How big a screenshot an agent gets, and the scaling down and cropping
// that make it: an area-averaging filter, so that text and thin lines stay
// legible instead of breaking up as nearest-pixel sampling makes them.

#include <optional>

#include "mcp/png_image.h"

namespace tarnwick::mcp {

// The default limits: what vision models take without scaling again.
inline constexpr int kDefaultLongEdge = 1568;
inline constexpr long kDefaultMaxArea = 1150000;

// The limits one screenshot must fit; 0 means none on that side.
struct SizeLimits {
  int maxWidth = 0;
  int maxHeight = 0;
  int maxLongEdge = kDefaultLongEdge;
  long maxArea = kDefaultMaxArea;
};

// A size in pixels.
struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The largest size of the source's proportions within the limits, never
// larger than the source, at least 1 x 1.
Size fitSize(Size source, const SizeLimits& limits);

// The image scaled to the size (which is not larger than the image's).
Pixels scaleDown(const Pixels& image, Size size);

// The part of the image from (x, y) of that size, clipped to the image;
// nothing when nothing of it is inside.
std::optional<Pixels> crop(const Pixels& image, int x, int y, int width, int height);

}  // namespace tarnwick::mcp
