#include "companion/input/mouse.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "common/unicode.h"
#include "companion/input/keys.h"

namespace tarnwick {
namespace {

// Waited between the press and the first move of a drag.
constexpr uint64_t kPressSettleMicros = 120000;
// Waited between the last move, which is already on the target, and the release.
constexpr uint64_t kReleaseSettleMicros = 80000;
constexpr int64_t kDefaultDragMs = 450;

// The event types and button number of one mouse button.
struct Button {
  int down;
  int up;
  int number;
};

// The name is matched in lower case, and an unknown or empty one falls through to the left button.
// Middle shares its event types with other extra buttons, so the number 2 is what identifies it.
Button buttonNamed(const std::string& name) {
  const std::string lower = lowerDefault(name);
  if (lower == "right") return {kCGEventRightMouseDown, kCGEventRightMouseUp, 1};
  if (lower == "middle") return {kCGEventOtherMouseDown, kCGEventOtherMouseUp, 2};
  return {kCGEventLeftMouseDown, kCGEventLeftMouseUp, 0};
}

// Scroll deltas are narrowed to 32 bits later; without this check a large value would change in
// the cast.
bool fitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The value under key when it is a JSON number, integral or not.
std::optional<double> number(const Json* params, const char* key) {
  if (!params || !params->is_object()) return std::nullopt;
  auto it = params->find(key);
  if (it == params->end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// A duration that is absent or not an exact integer gives the default of 450 ms. Others are
// clamped, so 100 becomes 150 and 5000 becomes 3000.
int64_t dragDurationMs(const Json* params) {
  std::optional<int64_t> duration;
  if (params && params->is_object() && params->contains("durationMs")) duration = exactInt64((*params)["durationMs"]);
  return duration ? std::clamp<int64_t>(*duration, 150, 3000) : kDefaultDragMs;
}

// Posts a left-button event of the given type at a point; false when it
// cannot be created.
bool postLeft(Platform& platform, const EventSource& source, int type, Point at, bool clickState) {
  std::optional<Event> event = platform.events.createMouseEvent(source, type, at, 0);
  if (!event) return false;
  // Set for the press and the release of a drag; the moves between them keep the event's own
  // value.
  if (clickState) event->clickState = 1;
  platform.events.post(kCGHIDEventTap, *event);
  return true;
}

Json ok(bool value) { return {{"ok", value}}; }

}  // namespace

bool click(Platform& platform, double x, double y, const std::string& button, int64_t clickCount) {
  std::shared_ptr<EventSource> source = newEventSource(platform);
  if (!source) return false;
  const Button b = buttonNamed(button);
  const int64_t clicks = std::clamp<int64_t>(clickCount, 1, 3);
  for (int64_t i = 1; i <= clicks; ++i) {
    std::optional<Event> press = platform.events.createMouseEvent(*source, b.down, {x, y}, b.number);
    if (!press) return false;
    std::optional<Event> release = platform.events.createMouseEvent(*source, b.up, {x, y}, b.number);
    if (!release) return false;
    press->clickState = release->clickState = i;
    platform.events.post(kCGHIDEventTap, *press);
    platform.events.post(kCGHIDEventTap, *release);
  }
  return platform.events.confirmPosted();
}

bool scroll(Platform& platform, double x, double y, int64_t deltaX, int64_t deltaY) {
  if (!fitsInt32(deltaX) || !fitsInt32(deltaY)) return false;
  std::shared_ptr<EventSource> source = newEventSource(platform);
  if (!source) return false;
  std::optional<Event> event = platform.events.createScrollWheelEvent(
      *source, kCGScrollEventUnitPixel, 2, static_cast<int32_t>(deltaY), static_cast<int32_t>(deltaX));
  if (!event) return false;
  event->location = {x, y};
  platform.events.post(kCGHIDEventTap, *event);
  return platform.events.confirmPosted();
}

Json drag(Platform& platform, const Json* params) {
  const std::optional<double> fromX = number(params, "fromX"), fromY = number(params, "fromY");
  const std::optional<double> toX = number(params, "toX"), toY = number(params, "toY");
  for (const auto& v : {fromX, fromY, toX, toY}) {
    if (!v || !std::isfinite(*v)) return ok(false);
  }
  std::shared_ptr<EventSource> source = newEventSource(platform);
  if (!source) return ok(false);
  const int64_t duration = dragDurationMs(params);
  if (!postLeft(platform, *source, kCGEventLeftMouseDown, {*fromX, *fromY}, true)) return ok(false);
  platform.clock.sleepMicros(kPressSettleMicros);
  const int64_t steps = std::min<int64_t>(duration, 960) / 16;
  const uint64_t stepMicros = static_cast<uint64_t>(duration * 1000 / steps);
  for (int64_t i = 1; i <= steps; ++i) {
    const double f = static_cast<double>(i) / static_cast<double>(steps);
    // The last step is the target itself, which a + (b - a) need not be.
    const Point next = i == steps ? Point{*toX, *toY} : Point{*fromX + (*toX - *fromX) * f, *fromY + (*toY - *fromY) * f};
    if (!postLeft(platform, *source, kCGEventLeftMouseDragged, next, false)) return ok(false);
    platform.clock.sleepMicros(stepMicros);
  }
  platform.clock.sleepMicros(kReleaseSettleMicros);
  if (!postLeft(platform, *source, kCGEventLeftMouseUp, {*toX, *toY}, true)) return ok(false);
  return ok(platform.events.confirmPosted());
}

}  // namespace tarnwick
