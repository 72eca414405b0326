#pragma once
// The order of an X11 desktop's displays: which RandR monitor is the first
// display, the one "capture-frame" takes.

#include <cstdint>
#include <vector>

namespace tarnwick::x11 {

// One RandR monitor: its name atom, where it lies on the root window, and
// whether it is the primary one.
struct Monitor {
  uint32_t id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
};

// Moves the first display to the front, the others keeping the server's
// order: the primary monitor, else the one holding the root's origin
// (0,0), else the first listed.
void putFirstDisplayFirst(std::vector<Monitor>& monitors);

}  // namespace tarnwick::x11
