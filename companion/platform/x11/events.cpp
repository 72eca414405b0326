#include "companion/platform/x11/events.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/unicode.h"

namespace tarnwick::x11 {
namespace {

constexpr uint8_t kLeftButton = 1, kMiddleButton = 2, kRightButton = 3;
// How long the server may take to confirm a request's input: it answers in
// well under a millisecond, but stalls of a second were seen under load.
constexpr int kConfirmMillis = 3000;
constexpr uint8_t kWheelUp = 4, kWheelDown = 5, kWheelLeft = 6, kWheelRight = 7;

// The X button of a mouse event.
uint8_t buttonFor(const Event& event) {
  switch (event.type) {
    case kCGEventLeftMouseDown: case kCGEventLeftMouseUp: case kCGEventLeftMouseDragged: return kLeftButton;
    case kCGEventRightMouseDown: case kCGEventRightMouseUp: return kRightButton;
    default: break;
  }
  // Other buttons: the middle one, then back and forward (X buttons 8, 9).
  if (event.button >= 3 && event.button <= 20) return static_cast<uint8_t>(event.button + 5);
  // Button 2 ends up here, as does any number outside 3 to 20. Within that range 3 became 8 and 20
  // became 25.
  return kMiddleButton;
}

int16_t onScreen(double value, uint16_t extent) {
  // NaN and infinities must be caught first, since clamping leaves NaN as it is and converting
  // that to an integer is undefined.
  if (!std::isfinite(value)) return 0;
  // The last pixel is one less than the extent: on a screen 1920 wide, 1920 and beyond become
  // 1919.
  double limit = extent > 0 ? extent - 1 : 0;
  return static_cast<int16_t>(std::clamp(std::round(value), 0.0, limit));
}

}  // namespace

// Converts a pixel delta to whole wheel clicks and carries the rest to the next call. If a click
// were 10 pixels, a delta of 25 would give 2 clicks and leave 5; a following 3 makes 8, too little
// for a click, so it gives one anyway and clears the remainder.
int64_t wheelClicks(int32_t delta, int64_t& remainder) {
  // Without this return a zero delta could reach the minimum of one click below and scroll
  // backwards.
  if (delta == 0) return 0;
  // Turning back drops what was left over in the other direction.
  if ((remainder > 0 && delta < 0) || (remainder < 0 && delta > 0)) remainder = 0;
  remainder += delta;
  int64_t clicks = remainder / kPixelsPerWheelClick;
  remainder -= clicks * kPixelsPerWheelClick;
  // Even the smallest movement scrolls by one click. The remainder is cleared because that click
  // has already spent more than was saved up.
  if (clicks == 0) {
    clicks = delta > 0 ? 1 : -1;
    remainder = 0;
  }
  if (clicks > kMostWheelClicks || clicks < -kMostWheelClicks) {
    clicks = clicks > 0 ? kMostWheelClicks : -kMostWheelClicks;
    remainder = 0;
  }
  return clicks;
}

X11Events::X11Events(Connection& connection, Clock& clock, const InputHistory& history)
    : connection_(connection), clock_(clock), history_(history), textKeys_(connection, clock) {}

// The server would otherwise go on seeing these keys and buttons as down. The connection is held
// by reference and must still exist here.
X11Events::~X11Events() { releaseHeld(); }

std::shared_ptr<EventSource> X11Events::createSource(int) {
  if (!connection_.hasXTest() || !connection_.alive("creating an event source")) return nullptr;
  return std::make_shared<EventSource>();
}

std::optional<Event> X11Events::createKeyboardEvent(const EventSource&, uint16_t keyCode, bool keyDown) {
  // A code no PC keyboard has cannot be pressed.
  if (!held_.codeFor(keyCode) || !connection_.alive()) return std::nullopt;
  return keyboardEvent(keyCode, keyDown);
}

std::optional<Event> X11Events::createMouseEvent(const EventSource&, int type, Point position, int button) {
  if (!connection_.alive()) return std::nullopt;
  return mouseEvent(type, position, button);
}

std::optional<Event> X11Events::createScrollWheelEvent(const EventSource&, int units, int wheelCount, int32_t wheel1,
                                                       int32_t wheel2) {
  if (!connection_.alive()) return std::nullopt;
  return scrollWheelEvent(units, wheelCount, wheel1, wheel2);
}

void X11Events::post(int, const Event& event) {
  if (!connection_.alive()) return;
  switch (event.type) {
    case kCGEventKeyDown: case kCGEventKeyUp:
      // An event carrying text takes the text path, where its key code and flags play no part.
      if (event.unicodeString.empty()) postKey(event);
      else postText(event);
      break;
    case kCGEventLeftMouseDown: case kCGEventRightMouseDown: case kCGEventOtherMouseDown:
      postButton(event, true);
      break;
    case kCGEventLeftMouseUp: case kCGEventRightMouseUp: case kCGEventOtherMouseUp:
      postButton(event, false);
      break;
    case kCGEventScrollWheel:
      postScroll(event);
      break;
    default:
      moveTo(event.location);  // drags and moves: the pointer goes there, buttons as they are
      break;
  }
  // The helpers mostly just queue requests, so this flush is what sends them. The text names the
  // call in the diagnostic if the server turns out to be gone.
  connection_.flush("xcb_test_fake_input");
}

bool X11Events::confirmPosted() { return connection_.syncWithin(kConfirmMillis, "confirming posted input"); }

double X11Events::secondsSinceLastEventType(int, int eventType) {
  return history_.secondsSince(eventType, clock_.monotonicNanos());
}

void X11Events::postKey(const Event& event) {
  held_.key(event, [this](uint32_t keycode, bool down) {
    if (down) press(static_cast<uint8_t>(keycode));
    else release(static_cast<uint8_t>(keycode));
  });
}

void X11Events::postText(const Event& event) {
  if (event.type == kCGEventKeyUp) {
    // The keys come up in the reverse of the order in which they went down.
    for (auto k = heldTextKeys_.rbegin(); k != heldTextKeys_.rend(); ++k) release(*k);
    heldTextKeys_.clear();
    return;
  }
  std::u32string scalars = scalarsOfUtf16(event.unicodeString);
  // A character longer than the spare keys can hold at once goes out key by key.
  bool oneByOne = scalars.size() >= textKeys_.spareCount();
  // The limit counts as too long: with 4 spare keys, 3 characters are held until the key-up, while
  // 4 are each released before the next is pressed.
  for (char32_t scalar : scalars) {
    std::optional<uint8_t> keycode = textKeys_.keycodeFor(scalar);
    // The rest of the text is dropped here, but keys already in heldTextKeys_ stay recorded and
    // come up with the key-up event.
    if (!keycode) return;
    press(*keycode);
    textKeys_.pressed(*keycode);
    if (oneByOne) {
      connection_.flush("xcb_test_fake_input");
      release(*keycode);
    } else {
      heldTextKeys_.push_back(*keycode);
    }
  }
}

void X11Events::postButton(const Event& event, bool down) {
  uint8_t button = buttonFor(event);
  moveTo(event.location);
  fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button);
  held_.button(button, down);
}

void X11Events::postScroll(const Event& event) {
  moveTo(event.location);
  struct Axis {
    int32_t delta;
    int64_t& remainder;
    uint8_t positive, negative;
  };
  // Positive deltas scroll up and left.
  Axis axes[] = {{event.wheel1, scrollRemainder_[0], kWheelUp, kWheelDown},
                 {event.wheel2, scrollRemainder_[1], kWheelLeft, kWheelRight}};
  for (Axis& axis : axes) {
    // The remainder is a reference into scrollRemainder_, so what is left over carries to the next
    // event, separately for each axis.
    int64_t clicks = wheelClicks(axis.delta, axis.remainder);
    // For zero clicks this picks the negative button, but the loop below then runs no times.
    uint8_t button = clicks > 0 ? axis.positive : axis.negative;
    for (int64_t i = 0; i < std::abs(clicks); ++i) {
      fake(XCB_BUTTON_PRESS, button);
      fake(XCB_BUTTON_RELEASE, button);
    }
  }
}

void X11Events::moveTo(Point location) {
  // A detail of 0 makes the motion absolute, so the coordinates are positions on the root window
  // and not offsets.
  fake(XCB_MOTION_NOTIFY, 0, onScreen(location.x, connection_.width()), onScreen(location.y, connection_.height()));
}

void X11Events::press(uint8_t keycode) { fake(XCB_KEY_PRESS, keycode); }
void X11Events::release(uint8_t keycode) { fake(XCB_KEY_RELEASE, keycode); }

// XCB_CURRENT_TIME asks for no delay. The coordinates matter only for motion; key and button
// events take effect where the pointer already is.
void X11Events::fake(uint8_t type, uint8_t detail, int16_t x, int16_t y) {
  xcb_test_fake_input(connection_.xcb(), type, detail, XCB_CURRENT_TIME, connection_.root(), x, y, 0);
}

void X11Events::releaseHeld() {
  // Nothing held, nothing to send: the connection is not even asked.
  bool alive = (!heldTextKeys_.empty() || held_.holdsAny()) && connection_.alive();
  if (alive) {
    for (uint8_t k : heldTextKeys_) release(k);
  }
  heldTextKeys_.clear();
  held_.releaseKeys([&](uint32_t k, bool) {
    if (alive) release(static_cast<uint8_t>(k));
  });
  held_.releaseButtons([&](uint32_t b, bool) {
    if (alive) fake(XCB_BUTTON_RELEASE, static_cast<uint8_t>(b));
  });
  if (alive) connection_.flush("releasing held keys and buttons");
}

}  // namespace tarnwick::x11
