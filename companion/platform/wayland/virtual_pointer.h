#pragma once
// The virtual pointer the companion keeps for its whole life: a pointer
// made for one action and dropped does nothing (the seat has no pointer
// until a pointer device exists).

#include <cstdint>
#include <memory>

#include "companion/platform/geometry.h"
#include "companion/platform/wayland/display.h"

struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace tarnwick::wayland {

// One zwlr_virtual_pointer_v1 over the whole output layout.
class VirtualPointer {
 public:
  // Nothing when the compositor offers no virtual pointers or no seat.
  static std::unique_ptr<VirtualPointer> create(WaylandDisplay& display);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  // Moves to a point of the layout, clamped into it.
  void moveTo(Point point, const Rect& layout);
  void button(uint32_t code, bool down);
  // Scrolls by pixels; positive values scroll down and right.
  void scroll(double dx, double dy);

 private:
  VirtualPointer(WaylandDisplay& display, zwlr_virtual_pointer_manager_v1* manager, zwlr_virtual_pointer_v1* pointer)
      : display_(display), manager_(manager), pointer_(pointer) {}

  WaylandDisplay& display_;
  zwlr_virtual_pointer_manager_v1* manager_;
  zwlr_virtual_pointer_v1* pointer_;
};

}  // namespace tarnwick::wayland
