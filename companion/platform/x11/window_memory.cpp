#include "companion/platform/x11/window_memory.h"

#include <cstdlib>

namespace tarnwick::x11 {
namespace {

// The events that tell a window's facts changed.
constexpr uint32_t kWindowEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// The window an event is about, and the window it was reported on.
struct Subject {
  xcb_window_t window = XCB_WINDOW_NONE;
  xcb_window_t reportedOn = XCB_WINDOW_NONE;
};

Subject subjectOf(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
      auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      return {e.window, e.window};
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      return {e.window, e.event};
    }
    case XCB_MAP_NOTIFY: {
      auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
      return {e.window, e.event};
    }
    case XCB_UNMAP_NOTIFY: {
      auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
      return {e.window, e.event};
    }
    case XCB_DESTROY_NOTIFY: {
      auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
      return {e.window, e.event};
    }
    case XCB_REPARENT_NOTIFY: {
      auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
      return {e.window, e.event};
    }
    default:
      return {};  // errors of requests about windows that went, and the like
  }
}

}  // namespace

void WindowMemory::watchRoot() {
  if (watchingRoot_) return;
  // Frames moving, restacking, appearing and going: the root's children.
  uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_.xcb(), connection_.root(), XCB_CW_EVENT_MASK, &mask);
  watchingRoot_ = true;
}

void WindowMemory::absorbEvents() {
  if (xcb_connection_has_error(connection_.xcb())) return;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.xcb())) {
    forget(*event);
    std::free(event);
  }
}

void WindowMemory::forget(const xcb_generic_event_t& event) {
  Subject s = subjectOf(event);
  if (s.window == XCB_WINDOW_NONE) return;
  if ((event.response_type & 0x7F) == XCB_DESTROY_NOTIFY) watched_.erase(s.window);
  children_.erase(s.window);
  // A frame that moves, shows or hides carries its client along: where each
  // client sits and whether it shows are read again.
  if (s.reportedOn == connection_.root()) known_.clear();
  else known_.erase(s.window);
}

void WindowMemory::watch(xcb_window_t window) {
  if (!watched_.insert(window).second) return;
  xcb_change_window_attributes(connection_.xcb(), window, XCB_CW_EVENT_MASK, &kWindowEvents);
}

const WindowFacts* WindowMemory::recall(xcb_window_t window, uint32_t desktop) const {
  auto it = known_.find(window);
  return it != known_.end() && it->second.desktop == desktop ? &it->second.facts : nullptr;
}

void WindowMemory::remember(xcb_window_t window, uint32_t desktop, WindowFacts facts) {
  // A window that has gone is not kept: nothing would say if its id came back.
  if (facts.exists) known_[window] = {std::move(facts), desktop};
}

void WindowMemory::keepOnly(const std::unordered_set<xcb_window_t>& windows) {
  std::erase_if(known_, [&](const auto& entry) { return !windows.count(entry.first); });
}

const ChildState* WindowMemory::recallChild(xcb_window_t child) const {
  auto it = children_.find(child);
  return it == children_.end() ? nullptr : &it->second;
}

void WindowMemory::keepOnlyChildren(const std::vector<xcb_window_t>& children) {
  std::unordered_set<xcb_window_t> current(children.begin(), children.end());
  std::erase_if(children_, [&](const auto& entry) { return !current.count(entry.first); });
}

// How often the backend thread takes in the events.
constexpr auto kDrainInterval = std::chrono::seconds(1);

WindowMemoryDrain::WindowMemoryDrain(WindowMemory& memory)
    : memory_(memory), next_(BackendClock::now() + kDrainInterval) {}

void WindowMemoryDrain::expire(BackendClock::time_point now) {
  {
    auto lock = memory_.hold();
    memory_.absorbEvents();
  }
  next_ = now + kDrainInterval;
}

}  // namespace tarnwick::x11
