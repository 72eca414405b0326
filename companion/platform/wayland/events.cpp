#include "companion/platform/wayland/events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/unicode.h"
#include "companion/platform/diagnostics.h"
#include "companion/platform/linux/key_codes.h"
#include "companion/platform/wayland/outputs.h"

namespace tarnwick::wayland {
namespace {

// The most pixels one scroll event moves on one axis.
constexpr double kMostScrollPixels = 100000;

// The sign turns because a positive delta scrolls up or left in these events, but down or right on
// Wayland: 120 becomes -120, and -500000 is cut to 100000. Converting before negating keeps the
// smallest int32_t from overflowing.
double scrollPixels(int32_t delta) { return std::clamp(-static_cast<double>(delta), -kMostScrollPixels, kMostScrollPixels); }

}  // namespace

WaylandEvents::~WaylandEvents() { releaseHeld(); }

std::shared_ptr<EventSource> WaylandEvents::createSource(int) {
  if ((!keyboard_ && !pointer_) || !display_.alive("creating an event source")) return nullptr;
  return std::make_shared<EventSource>();
}

std::optional<Event> WaylandEvents::createKeyboardEvent(const EventSource&, uint16_t keyCode, bool keyDown) {
  // A code no PC keyboard has cannot be pressed.
  if (!keyboard_ || !held_.codeFor(keyCode) || !display_.alive()) return std::nullopt;
  return keyboardEvent(keyCode, keyDown);
}

std::optional<Event> WaylandEvents::createMouseEvent(const EventSource&, int type, Point position, int button) {
  if (!pointer_ || !display_.alive()) return std::nullopt;
  return mouseEvent(type, position, button);
}

std::optional<Event> WaylandEvents::createScrollWheelEvent(const EventSource&, int units, int wheelCount,
                                                           int32_t wheel1, int32_t wheel2) {
  if (!pointer_ || !display_.alive()) return std::nullopt;
  return scrollWheelEvent(units, wheelCount, wheel1, wheel2);
}

void WaylandEvents::post(int, const Event& event) {
  if (!display_.alive("posting an event")) return;
  switch (event.type) {
    case kCGEventKeyDown: case kCGEventKeyUp:
      if (!keyboard_) return;
      // An event that carries text is typed as that text; its key code and flags are then not
      // looked at.
      if (event.unicodeString.empty()) postKey(event);
      else postText(event);
      return;
    default:
      break;
  }
  // Key events have returned by now, so they work without a pointer.
  if (!pointer_) return;
  switch (event.type) {
    case kCGEventLeftMouseDown: case kCGEventRightMouseDown: case kCGEventOtherMouseDown:
      return postButton(event, true);
    case kCGEventLeftMouseUp: case kCGEventRightMouseUp: case kCGEventOtherMouseUp:
      return postButton(event, false);
    case kCGEventScrollWheel:
      return postScroll(event);
    default:
      return moveTo(event.location);  // drags and moves: the pointer goes there, buttons as they are
  }
}

bool WaylandEvents::confirmPosted() {
  bool answered = display_.roundtrip();
  // A lost connection is reported once, naming what found out.
  return display_.alive("confirming posted input") && answered;
}

// NaN fails every less-than or greater-than test, so it cannot pass for a recent or a long-past
// input.
double WaylandEvents::secondsSinceLastEventType(int, int) { return std::nan(""); }

void WaylandEvents::postKey(const Event& event) {
  held_.key(event, [this](uint32_t keycode, bool down) { keyboard_->key(keycode, down); });
}

void WaylandEvents::postText(const Event& event) {
  // The whole text goes with the key-down; the key-up has nothing to add.
  if (event.type == kCGEventKeyUp) return;
  for (char32_t scalar : scalarsOfUtf16(event.unicodeString)) {
    if (!keyboard_->type(scalar)) {
      char code[16];
      std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(scalar));
      log(std::string("no key can type U+") + code);
    }
  }
}

void WaylandEvents::postButton(const Event& event, bool down) {
  uint32_t button = linux::buttonCodeFor(event);
  moveTo(event.location);
  pointer_->button(button, down);
  held_.button(button, down);
}

void WaylandEvents::postScroll(const Event& event) {
  moveTo(event.location);
  // wheel1 is the vertical wheel and wheel2 the horizontal one, hence the swapped order.
  pointer_->scroll(scrollPixels(event.wheel2), scrollPixels(event.wheel1));
}

// The layout is worked out anew for each move, so outputs that were added, removed or resized are
// taken into account.
void WaylandEvents::moveTo(Point location) { pointer_->moveTo(location, layout()); }

Rect WaylandEvents::layout() { return layoutBounds(display_.outputs()); }

void WaylandEvents::releaseHeld() {
  bool alive = display_.alive();
  bool keys = alive && keyboard_, buttons = alive && pointer_;
  held_.releaseKeys([&](uint32_t k, bool) {
    if (keys) keyboard_->key(k, false);
  });
  if (keys) keyboard_->releaseAll();
  held_.releaseButtons([&](uint32_t b, bool) {
    if (buttons) pointer_->button(b, false);
  });
}

}  // namespace tarnwick::wayland
