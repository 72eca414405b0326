#pragma once
// Synthesised input on an X11 desktop through XTest: key strokes by virtual
// key code with modifier flags, text through spare keycodes, mouse buttons,
// drags and scroll wheels. Every key and button pressed is tracked, so that
// none stays held after a request or at exit.

#include <cstdint>
#include <vector>

#include "companion/platform/clock.h"
#include "companion/platform/events.h"
#include "companion/platform/linux/held_input.h"
#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/input_history.h"
#include "companion/platform/x11/text_keys.h"

namespace tarnwick::x11 {

// Pixels of scrolling that one wheel click stands for.
inline constexpr int32_t kPixelsPerWheelClick = 50;
// The most wheel clicks one scroll event sends on one axis.
inline constexpr int64_t kMostWheelClicks = 100;

// Wheel clicks for a scroll of `delta` pixels, carrying what is left over
// in `remainder` to the next scroll the same way; any non-zero delta gives
// at least one click.
int64_t wheelClicks(int32_t delta, int64_t& remainder);

// The event services of an X11 desktop.
class X11Events : public Events {
 public:
  X11Events(Connection& connection, Clock& clock, const InputHistory& history);
  ~X11Events() override;

  std::shared_ptr<EventSource> createSource(int stateId) override;
  std::optional<Event> createKeyboardEvent(const EventSource& source, uint16_t keyCode, bool keyDown) override;
  std::optional<Event> createMouseEvent(const EventSource& source, int type, Point position, int button) override;
  std::optional<Event> createScrollWheelEvent(const EventSource& source, int units, int wheelCount, int32_t wheel1,
                                              int32_t wheel2) override;
  void post(int tap, const Event& event) override;
  // A bounded round trip: the server has then handled every XTest request.
  bool confirmPosted() override;
  double secondsSinceLastEventType(int stateId, int eventType) override;
  void releaseHeld() override;

  uint64_t keymapChanges() const { return textKeys_.keymapChanges(); }

  // The desktop's own answer to a key stroke, tried before its keys are sent.
  using StrokeHandler = linux::HeldInput::StrokeHandler;
  void setStrokeHandler(StrokeHandler handler) { held_.setStrokeHandler(std::move(handler)); }

 private:
  void postKey(const Event& event);
  void postText(const Event& event);
  void postButton(const Event& event, bool down);
  void postScroll(const Event& event);
  void moveTo(Point location);
  void press(uint8_t keycode);
  void release(uint8_t keycode);
  void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0);

  Connection& connection_;
  Clock& clock_;
  const InputHistory& history_;
  TextKeys textKeys_;
  linux::HeldInput held_{linux::KeyNumbering::Xkb};  // keys by XKB keycode, X buttons
  std::vector<uint8_t> heldTextKeys_;  // spare keycodes pressed for text
  int64_t scrollRemainder_[2] = {0, 0};  // vertical, horizontal
};

}  // namespace tarnwick::x11
