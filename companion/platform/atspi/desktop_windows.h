#pragma once
// What accessibility needs from the window system: the top levels front
// first, and moving, resizing and raising them. Toolkits do not move their
// own windows on request, so the window manager does it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/geometry.h"

namespace tarnwick::atspi {

// One shown top-level window with its owner.
struct DesktopWindow {
  uint32_t id = 0;
  int32_t pid = 0;
  Rect frame;  // with the window manager's decorations, in screen pixels
  std::string title;
  // Needed only where toolkits report window-relative positions: the area
  // the window system gives the window's surface on screen (a smaller
  // surface is centred in it, a larger one starts at its corner), and
  // whether the toolkit draws the window's decorations itself (and perhaps
  // a shadow around them, outside that area).
  Rect content{};
  bool clientDecorated = false;
  // Screen units a toolkit's unit takes in this window: 2 for an
  // application drawing at scale 2 where the screen's coordinates are
  // pixels; 1 where they are points.
  double scale = 1;
};

// The window system's side of accessibility.
class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;
  // Shown top levels with a known owner, front first.
  virtual std::vector<DesktopWindow> frontFirst() = 0;
  // Moves the frame's top-left corner and/or sets the frame's size.
  virtual bool moveResize(uint32_t id, std::optional<Point> origin, std::optional<Size> size) = 0;
  virtual bool activate(uint32_t id) = 0;
  // Whether input can be synthesized (part of being trusted).
  virtual bool canSynthesizeInput() = 0;
  // Whether toolkits report positions relative to their own window (as on
  // Wayland) rather than to the screen (as on X11); then each window's
  // content rectangle places them on screen.
  virtual bool windowRelativePositions() { return false; }
};

}  // namespace tarnwick::atspi
