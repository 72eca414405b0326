#pragma once
// The views screen capture can cut out of the output, from the request's
// snapshot of sway's tree.

#include "companion/platform/linux/desktop_capture.h"
#include "companion/platform/wlroots/sway_tree.h"

namespace tarnwick::wlroots {

// Views with their frames for capture.
class SwayCaptureWindows : public CaptureWindows {
 public:
  explicit SwayCaptureWindows(SwaySnapshot& snapshot) : snapshot_(snapshot) {}

  std::vector<ShareableWindow> shareableWindows(bool onScreenOnly) override {
    std::vector<ShareableWindow> windows;
    for (const SwayView& view : snapshot_.views().frontFirst) {
      if (onScreenOnly && !view.visible) continue;
      windows.push_back(ShareableWindow{view.id, view.frame});
    }
    return windows;
  }

 private:
  SwaySnapshot& snapshot_;
};

}  // namespace tarnwick::wlroots
