#include "companion/platform/wayland/events.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/unicode.h"
#include "companion/platform/diagnostics.h"
#include "companion/platform/linux/key_codes.h"

namespace tarnwick::wayland {
namespace {

// The most pixels one scroll event moves on one axis.
constexpr double kMostScrollPixels = 100000;

// Modifier keys grouped by the modifier they give (XKB keycodes).
enum class ModifierGroup { None, Shift, Control, Alt };

ModifierGroup groupOf(uint32_t keycode) {
  switch (keycode) {
    case 50: case 62: return ModifierGroup::Shift;
    case 37: case 105: return ModifierGroup::Control;
    case 64: case 108: return ModifierGroup::Alt;
    default: return ModifierGroup::None;
  }
}

uint32_t linuxButtonFor(const Event& event) {
  switch (event.type) {
    case kCGEventLeftMouseDown: case kCGEventLeftMouseUp: case kCGEventLeftMouseDragged: return kButtonLeft;
    case kCGEventRightMouseDown: case kCGEventRightMouseUp: return kButtonRight;
    default: break;
  }
  // Other buttons: the middle one, then side, extra, forward, back...
  if (event.button >= 3 && event.button <= 7) return kButtonMiddle + static_cast<uint32_t>(event.button - 2);
  return kButtonMiddle;
}

bool contains(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

double scrollPixels(int32_t delta) { return std::clamp(-static_cast<double>(delta), -kMostScrollPixels, kMostScrollPixels); }

}  // namespace

WaylandEvents::~WaylandEvents() { releaseHeld(); }

std::shared_ptr<EventSource> WaylandEvents::createSource(int) {
  if ((!keyboard_ && !pointer_) || !display_.alive("creating an event source")) return nullptr;
  return std::make_shared<EventSource>();
}

std::optional<Event> WaylandEvents::createKeyboardEvent(const EventSource&, uint16_t keyCode, bool keyDown) {
  // A code no PC keyboard has cannot be pressed.
  if (!keyboard_ || !linux::xKeycodeFor(keyCode) || !display_.alive()) return std::nullopt;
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
      if (event.unicodeString.empty()) postKey(event);
      else postText(event);
      return;
    default:
      break;
  }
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

double WaylandEvents::secondsSinceLastEventType(int, int) { return std::nan(""); }

void WaylandEvents::postKey(const Event& event) {
  if (event.type == kCGEventKeyDown && strokeHandler_ && strokeHandler_(event.keyCode, event.flags)) {
    takenKeys_.push_back(event.keyCode);
    return;
  }
  if (event.type == kCGEventKeyUp) {
    if (auto taken = std::find(takenKeys_.begin(), takenKeys_.end(), event.keyCode); taken != takenKeys_.end()) {
      takenKeys_.erase(taken);
      return;
    }
  }
  uint32_t keycode = *linux::xKeycodeFor(event.keyCode);
  if (event.type == kCGEventKeyDown) {
    setFlagModifiers(event.flags, keycode);
    keyboard_->key(keycode, true);
    if (!contains(heldKeys_, keycode)) heldKeys_.push_back(keycode);
    return;
  }
  keyboard_->key(keycode, false);
  std::erase(heldKeys_, keycode);
  setFlagModifiers(0, 0);
}

void WaylandEvents::setFlagModifiers(uint64_t flags, uint32_t pressing) {
  struct Wanted {
    uint64_t mask;
    ModifierGroup group;
    uint32_t keycode;
  };
  // Command is the control key here, as on every Linux desktop: Super
  // belongs to the compositor.
  const Wanted wanted[] = {
      {kCGEventFlagMaskShift, ModifierGroup::Shift, linux::kShiftKeycode},
      {kCGEventFlagMaskControl | kCGEventFlagMaskCommand, ModifierGroup::Control, linux::kControlKeycode},
      {kCGEventFlagMaskAlternate, ModifierGroup::Alt, linux::kAltKeycode},
  };
  for (const Wanted& w : wanted) {
    bool want = (flags & w.mask) != 0;
    bool givenByKey = groupOf(pressing) == w.group ||
                      std::any_of(heldKeys_.begin(), heldKeys_.end(), [&](uint32_t k) { return groupOf(k) == w.group; });
    bool pressedForFlags = contains(flagKeys_, w.keycode);
    if (want && !givenByKey && !pressedForFlags) {
      keyboard_->key(w.keycode, true);
      flagKeys_.push_back(w.keycode);
    } else if (!want && pressedForFlags) {
      keyboard_->key(w.keycode, false);
      std::erase(flagKeys_, w.keycode);
    }
  }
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
  uint32_t button = linuxButtonFor(event);
  moveTo(event.location);
  pointer_->button(button, down);
  if (down && !contains(heldButtons_, button)) heldButtons_.push_back(button);
  else std::erase(heldButtons_, button);
}

void WaylandEvents::postScroll(const Event& event) {
  moveTo(event.location);
  pointer_->scroll(scrollPixels(event.wheel2), scrollPixels(event.wheel1));
}

void WaylandEvents::moveTo(Point location) { pointer_->moveTo(location, layout()); }

Rect WaylandEvents::layout() const {
  std::vector<Output> outputs = display_.outputs();
  if (outputs.empty()) return Rect{{0, 0}, {1, 1}};
  double left = outputs[0].frame.origin.x, top = outputs[0].frame.origin.y;
  double right = left + outputs[0].frame.size.width, bottom = top + outputs[0].frame.size.height;
  for (const Output& o : outputs) {
    left = std::min(left, o.frame.origin.x);
    top = std::min(top, o.frame.origin.y);
    right = std::max(right, o.frame.origin.x + o.frame.size.width);
    bottom = std::max(bottom, o.frame.origin.y + o.frame.size.height);
  }
  return Rect{{left, top}, {right - left, bottom - top}};
}

void WaylandEvents::releaseHeld() {
  takenKeys_.clear();
  bool alive = display_.alive();
  if (alive && keyboard_) {
    for (uint32_t k : heldKeys_) keyboard_->key(k, false);
    for (uint32_t k : flagKeys_) keyboard_->key(k, false);
    keyboard_->releaseAll();
  }
  if (alive && pointer_) {
    for (uint32_t b : heldButtons_) pointer_->button(b, false);
  }
  heldKeys_.clear();
  flagKeys_.clear();
  heldButtons_.clear();
}

}  // namespace tarnwick::wayland
