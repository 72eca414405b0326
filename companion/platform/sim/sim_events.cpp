// The event services and input history of the simulated desktop.

#include <cmath>
#include <limits>

#include "companion/platform/sim/sim_desktop.h"

namespace tarnwick::sim {
namespace {

// An event source of the simulated desktop.
class SimEventSource : public EventSource {};

// The text is logged as UTF-16 code units, so a character outside the basic plane becomes two
// numbers, and half a surrogate pair can be logged without making invalid UTF-8.
Json eventJson(const Event& e) {
  Json units = Json::array();
  for (char16_t u : e.unicodeString) units.push_back(static_cast<int>(u));
  return {{"type", e.type},       {"keyCode", e.keyCode},       {"flags", e.flags},
          {"x", e.location.x},    {"y", e.location.y},          {"button", e.button},
          {"clickState", e.clickState}, {"unicode", units},     {"scrollUnits", e.scrollUnits},
          {"wheelCount", e.wheelCount}, {"wheel1", e.wheel1},   {"wheel2", e.wheel2}};
}

}  // namespace

// The requested source state is ignored. A scene with "eventSource" set to false makes this return
// null, which lets a caller's failure path be exercised.
std::shared_ptr<EventSource> SimDesktop::createSource(int) {
  count("createSource");
  if (!eventSource_) return nullptr;
  return std::make_shared<SimEventSource>();
}

// Takes one from a scene budget (event creations, events taken); false once
// it is used up.
static bool spendOne(int64_t& left) {
  if (left == 0) return false;
  if (left > 0) --left;
  return true;
}

std::optional<Event> SimDesktop::createKeyboardEvent(const EventSource&, uint16_t keyCode, bool keyDown) {
  count("createKeyboardEvent");
  if (!spendOne(eventCreationsLeft_)) return std::nullopt;
  return keyboardEvent(keyCode, keyDown);
}

std::optional<Event> SimDesktop::createMouseEvent(const EventSource&, int type, Point position, int button) {
  count("createMouseEvent");
  if (!spendOne(eventCreationsLeft_)) return std::nullopt;
  return mouseEvent(type, position, button);
}

std::optional<Event> SimDesktop::createScrollWheelEvent(const EventSource&, int units, int wheelCount, int32_t wheel1,
                                                        int32_t wheel2) {
  count("createScrollWheelEvent");
  if (!spendOne(eventCreationsLeft_)) return std::nullopt;
  return scrollWheelEvent(units, wheelCount, wheel1, wheel2);
}

void SimDesktop::post(int tap, const Event& event) {
  count("post");
  // Once the desktop is lost, what is posted never reaches it.
  if (!spendOne(eventsTakenLeft_)) {
    eventLost_ = true;
    return;
  }
  record({{"type", "event"}, {"tap", tap}, {"event", eventJson(event)}});
  lastPosted_[event.type] = nowNanos_;
  if (event.type == kCGEventKeyDown) react({{"key", event.keyCode}, {"flags", event.flags}});
}

bool SimDesktop::confirmPosted() {
  count("confirmPosted");
  bool taken = !eventLost_;
  eventLost_ = false;
  return taken;
}

double SimDesktop::secondsSinceLastEventType(int, int eventType) {
  count("secondsSinceLastEventType");
  // An event posted here outranks the scene's history for its type: posted at 2 s and asked about
  // at 3.5 s, it gives 1.5.
  if (auto it = lastPosted_.find(eventType); it != lastPosted_.end()) return (nowNanos_ - it->second) / 1e9;
  auto it = inputHistory_.find(eventType);
  if (it == inputHistory_.end()) return std::numeric_limits<double>::quiet_NaN();
  const Json& v = it->second;
  // JSON has no infinities, so the scene writes them as strings; any other string reads as
  // not-a-number, as does a type with no history.
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (s == "inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf") return -std::numeric_limits<double>::infinity();
    return std::numeric_limits<double>::quiet_NaN();
  }
  // A history value of 5 reads as 7 once two simulated seconds have passed, while -1 stays -1.
  double seconds = v.get<double>();
  // A negative reading stands as given; a real one ages with the clock.
  return seconds < 0 ? seconds : seconds + nowNanos_ / 1e9;
}

}  // namespace tarnwick::sim
