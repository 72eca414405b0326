#pragma once
// The input-event services: event sources, keyboard, mouse and scroll-wheel
// events, posting them, and how long ago the user last produced an event of
// a given type.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "companion/platform/geometry.h"

namespace tarnwick {

// Event type codes.
inline constexpr int kCGEventLeftMouseDown = 1;
inline constexpr int kCGEventLeftMouseUp = 2;
inline constexpr int kCGEventRightMouseDown = 3;
inline constexpr int kCGEventRightMouseUp = 4;
inline constexpr int kCGEventLeftMouseDragged = 6;
inline constexpr int kCGEventKeyDown = 10;
inline constexpr int kCGEventKeyUp = 11;
inline constexpr int kCGEventScrollWheel = 22;
inline constexpr int kCGEventOtherMouseDown = 25;
inline constexpr int kCGEventOtherMouseUp = 26;

inline constexpr int kCGEventSourceStateHIDSystemState = 1;
inline constexpr int kCGHIDEventTap = 0;
inline constexpr int kCGScrollEventUnitPixel = 0;

// Modifier flag bits.
inline constexpr uint64_t kCGEventFlagMaskShift = 0x20000;
inline constexpr uint64_t kCGEventFlagMaskControl = 0x40000;
inline constexpr uint64_t kCGEventFlagMaskAlternate = 0x80000;
inline constexpr uint64_t kCGEventFlagMaskCommand = 0x100000;
inline constexpr uint64_t kCGEventFlagMaskSecondaryFn = 0x800000;

// A source that events are created from; one per request.
class EventSource {
 public:
  virtual ~EventSource() = default;
};

// One synthesised event. Created by Events, adjusted by the handler (the
// setters of the services are plain field writes here) and then posted.
struct Event {
  int type = 0;
  uint16_t keyCode = 0;          // keyboard events
  uint64_t flags = 0;            // modifier mask
  Point location;                // mouse and scroll events
  int button = 0;                // mouse events: 0 left, 1 right, 2 middle
  int64_t clickState = 0;        // mouse events
  std::u16string unicodeString;  // keyboard events: text carried instead of the key's
  int scrollUnits = kCGScrollEventUnitPixel;
  int wheelCount = 0;
  int32_t wheel1 = 0;  // vertical
  int32_t wheel2 = 0;  // horizontal
};

// The events as the services create them, before a handler adjusts them.
inline Event keyboardEvent(uint16_t keyCode, bool keyDown) {
  Event event;
  event.type = keyDown ? kCGEventKeyDown : kCGEventKeyUp;
  event.keyCode = keyCode;
  return event;
}

inline Event mouseEvent(int type, Point position, int button) {
  Event event;
  event.type = type;
  event.location = position;
  event.button = button;
  return event;
}

inline Event scrollWheelEvent(int units, int wheelCount, int32_t wheel1, int32_t wheel2) {
  Event event;
  event.type = kCGEventScrollWheel;
  event.scrollUnits = units;
  event.wheelCount = wheelCount;
  event.wheel1 = wheel1;
  event.wheel2 = wheel2;
  return event;
}

// The event operations.
class Events {
 public:
  virtual ~Events() = default;
  // A new source, or nothing when no event source is available.
  virtual std::shared_ptr<EventSource> createSource(int stateId) = 0;
  virtual std::optional<Event> createKeyboardEvent(const EventSource& source, uint16_t keyCode, bool keyDown) = 0;
  virtual std::optional<Event> createMouseEvent(const EventSource& source, int type, Point position, int button) = 0;
  virtual std::optional<Event> createScrollWheelEvent(const EventSource& source, int units, int wheelCount,
                                                      int32_t wheel1, int32_t wheel2) = 0;
  virtual void post(int tap, const Event& event) = 0;
  // Whether the text of the last text-carrying key-down posted reached the
  // desktop in full; backends that always type it say true.
  virtual bool lastTextDelivered() const { return true; }
  // Waits, for a bounded time, until the desktop has taken every event
  // posted since the last confirmation; false when any of them may not have
  // reached it (the connection is gone, or the desktop did not answer in
  // time). Posting has no result of its own: this is how a handler learns
  // that what it posted arrived.
  virtual bool confirmPosted() { return true; }
  // Seconds since the last event of that type from any input device; may be
  // negative, infinite or not a number when unknown.
  virtual double secondsSinceLastEventType(int stateId, int eventType) = 0;
  // Lets go of any key or button still held down. Called after every
  // request: on a live desktop a press outlives the process that made it.
  virtual void releaseHeld() {}
};

}  // namespace tarnwick
