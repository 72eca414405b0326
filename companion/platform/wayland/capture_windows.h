#pragma once
// What screen capture needs from a compositor family's window list.

#include <vector>

#include "companion/platform/screen_capture.h"

namespace tarnwick::wayland {

// The windows a capture can cut out of an output.
class CaptureWindows {
 public:
  virtual ~CaptureWindows() = default;
  // Front first, frames in the output layout's pixels.
  virtual std::vector<ShareableWindow> shareableWindows(bool onScreenOnly) = 0;
};

}  // namespace tarnwick::wayland
