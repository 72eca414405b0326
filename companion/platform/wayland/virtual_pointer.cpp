/*
 * Moves, clicks and scrolls the seat's pointer through a virtual pointer device. Each action sends
 * its events, closes them with a frame so that the compositor applies them as one step, and
 * flushes at once. Timestamps come from the same clock as the virtual keyboard's.
 */
#include "companion/platform/wayland/virtual_pointer.h"

#include <algorithm>
#include <cmath>

#include "companion/platform/wayland/virtual_keyboard.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace tarnwick::wayland {

std::unique_ptr<VirtualPointer> VirtualPointer::create(WaylandDisplay& display) {
  if (!display.seat()) return nullptr;
  auto* manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
      display.bind(&zwlr_virtual_pointer_manager_v1_interface, 2));
  if (!manager) return nullptr;
  zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, display.seat());
  return std::unique_ptr<VirtualPointer>(new VirtualPointer(display, manager, pointer));
}

VirtualPointer::~VirtualPointer() {
  zwlr_virtual_pointer_v1_destroy(pointer_);
  zwlr_virtual_pointer_manager_v1_destroy(manager_);
  display_.flush();
}

// Coordinates go out as a position within an extent, counted from the layout's top-left corner.
// With origin x -1920 and width 3840, a point at x 100.4 becomes 2020 of 3840, and one far to the
// right is held at 3839.
void VirtualPointer::moveTo(Point point, const Rect& layout) {
  // At least 1, so that the clamp's upper limit, extent - 1, does not fall below 0.
  uint32_t width = static_cast<uint32_t>(std::max(layout.size.width, 1.0));
  uint32_t height = static_cast<uint32_t>(std::max(layout.size.height, 1.0));
  auto place = [](double value, double origin, uint32_t extent) {
    // clamp would let a NaN through, and casting that to an integer is undefined; infinities land
    // on 0 too.
    if (!std::isfinite(value)) return 0u;
    return static_cast<uint32_t>(std::clamp(std::round(value - origin), 0.0, extent - 1.0));
  };
  zwlr_virtual_pointer_v1_motion_absolute(pointer_, eventTime(), place(point.x, layout.origin.x, width),
                                          place(point.y, layout.origin.y, height), width, height);
  zwlr_virtual_pointer_v1_frame(pointer_);
  display_.flush();
}

void VirtualPointer::button(uint32_t code, bool down) {
  zwlr_virtual_pointer_v1_button(pointer_, eventTime(), code,
                                 down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(pointer_);
  display_.flush();
}

void VirtualPointer::scroll(double dx, double dy) {
  // Without movement there is nothing to send, not even an empty frame.
  if (dx == 0 && dy == 0) return;
  uint32_t time = eventTime();
  // A wheel without steps: toolkits take the values as pixels.
  zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
  // wl_fixed_t counts in 1/256ths, so 1.5 is sent as 384 and fractions survive. An axis at zero is
  // left out.
  if (dy != 0) zwlr_virtual_pointer_v1_axis(pointer_, time, WL_POINTER_AXIS_VERTICAL_SCROLL, wl_fixed_from_double(dy));
  if (dx != 0) zwlr_virtual_pointer_v1_axis(pointer_, time, WL_POINTER_AXIS_HORIZONTAL_SCROLL, wl_fixed_from_double(dx));
  zwlr_virtual_pointer_v1_frame(pointer_);
  display_.flush();
}

}  // namespace tarnwick::wayland
