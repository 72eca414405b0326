#pragma once
// Synthesised input on a wlroots compositor: key strokes by virtual key code
// with modifier flags and any text through the companion's own virtual
// keyboard; clicks, drags and pixel scrolling through its virtual pointer.
// Every key and button pressed is tracked, so that none stays held after a
// request or at exit. No protocol tells a client about other clients'
// input, so the user's last input is never known here.

#include <cstdint>
#include <memory>
#include <vector>

#include "companion/platform/events.h"
#include "companion/platform/linux/held_input.h"
#include "companion/platform/wayland/display.h"
#include "companion/platform/wayland/keyboard.h"
#include "companion/platform/wayland/virtual_pointer.h"

namespace tarnwick::wayland {

// The event services over a virtual keyboard and pointer; either may be
// missing, and then its events cannot be created.
class WaylandEvents : public Events {
 public:
  WaylandEvents(WaylandDisplay& display, Keyboard* keyboard, VirtualPointer* pointer)
      : display_(display), keyboard_(keyboard), pointer_(pointer) {}
  ~WaylandEvents() override;

  std::shared_ptr<EventSource> createSource(int stateId) override;
  std::optional<Event> createKeyboardEvent(const EventSource& source, uint16_t keyCode, bool keyDown) override;
  std::optional<Event> createMouseEvent(const EventSource& source, int type, Point position, int button) override;
  std::optional<Event> createScrollWheelEvent(const EventSource& source, int units, int wheelCount, int32_t wheel1,
                                              int32_t wheel2) override;
  void post(int tap, const Event& event) override;
  // A bounded round trip: the compositor has then handled every event sent.
  bool confirmPosted() override;
  // Never observed: nothing tells this client about the user's input.
  double secondsSinceLastEventType(int stateId, int eventType) override;
  void releaseHeld() override;

  // The desktop's own answer to a key stroke, tried before its keys are sent.
  using StrokeHandler = linux::HeldInput::StrokeHandler;
  void setStrokeHandler(StrokeHandler handler) { held_.setStrokeHandler(std::move(handler)); }

 private:
  void postKey(const Event& event);
  void postText(const Event& event);
  void postButton(const Event& event, bool down);
  void postScroll(const Event& event);
  void moveTo(Point location);
  // The layout's bounds in points, read afresh: outputs come and go.
  Rect layout();

  WaylandDisplay& display_;
  Keyboard* keyboard_;
  VirtualPointer* pointer_;
  linux::HeldInput held_{linux::KeyNumbering::Xkb};  // keys by XKB keycode, Linux buttons
};

}  // namespace tarnwick::wayland
