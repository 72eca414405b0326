/*
 * Sorts raw input into event types and keeps, under one mutex, the latest time of each type. The
 * two free functions hold no state: one maps a raw kind and button number to a type, the other
 * tells physical devices from synthetic ones. A time recorded for a type replaces the one before.
 */
#include "companion/platform/x11/input_history.h"

#include <xcb/xinput.h>

#include <limits>

#include "companion/platform/events.h"

namespace tarnwick::x11 {

std::optional<int> eventTypeOfRaw(RawKind kind, uint32_t detail) {
  switch (kind) {
    case RawKind::KeyPress: return kCGEventKeyDown;
    case RawKind::KeyRelease: return kCGEventKeyUp;
    case RawKind::ButtonPress:
      if (detail == 1) return kCGEventLeftMouseDown;
      if (detail == 3) return kCGEventRightMouseDown;
      if (detail >= 4 && detail <= 7) return kCGEventScrollWheel;
      if (detail == 0) return std::nullopt;
      return kCGEventOtherMouseDown;
    case RawKind::ButtonRelease:
      if (detail == 1) return kCGEventLeftMouseUp;
      if (detail == 3) return kCGEventRightMouseUp;
      if (detail == 0 || (detail >= 4 && detail <= 7)) return std::nullopt;  // a wheel click is one event
      return kCGEventOtherMouseUp;
  }
  return std::nullopt;
}

bool isUserDevice(uint16_t deviceType, std::string_view name) {
  bool physical = deviceType == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER ||
                  deviceType == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD ||
                  deviceType == XCB_INPUT_DEVICE_TYPE_FLOATING_SLAVE;
  // XTEST devices report slave types too, so only the name tells them apart; a match anywhere in
  // it counts, as in "second XTEST keyboard".
  return physical && name.find("XTEST") == std::string_view::npos;
}

void InputHistory::record(int eventType, int64_t nanos) {
  std::lock_guard lock(mutex_);
  last_[eventType] = nanos;
}

double InputHistory::secondsSince(int eventType, int64_t nowNanos) const {
  std::lock_guard lock(mutex_);
  auto last = last_.find(eventType);
  // Not a number compares false with everything, so callers have to test for it with isnan.
  if (last == last_.end()) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(nowNanos - last->second) / 1e9;
}

}  // namespace tarnwick::x11
