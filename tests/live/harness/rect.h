#pragma once
// The one rectangle type of the live tests.

#include <cstdint>

namespace tarnwick::live {

// A rectangle in screen pixels (the X root window's, or the sway output's).
struct Rect {
  int64_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// A point in screen pixels.
struct Point {
  int64_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

}  // namespace tarnwick::live
