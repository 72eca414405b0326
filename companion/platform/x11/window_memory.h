#pragma once
// What the window list read about each window, kept until the X server says
// the window changed, so that a list of many windows reads again only the
// few that did.

#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "companion/platform/x11/backend_thread.h"
#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/top_levels.h"

namespace tarnwick::x11 {

// Facts by window, forgotten on the X events that say they changed. The
// companion listens, on the request connection, for property and structure
// changes of each window it has read and for the root's children moving,
// stacking, showing or going. The request thread reads and remembers; the
// backend thread takes in events while the request thread is idle.
class WindowMemory {
 public:
  explicit WindowMemory(Connection& connection) : connection_(connection) {}

  // Held for as long as what was recalled is used; everything below is
  // called with it held.
  std::unique_lock<std::mutex> hold() { return std::unique_lock(mutex_); }

  // Starts listening on the root window, at the first read.
  void watchRoot();
  // Takes in the events that arrived: what they name is read afresh.
  void absorbEvents();
  // Listens to the window's changes; before it is read, so that a change
  // after the read is an event.
  void watch(xcb_window_t window);
  // Facts still good for the window, read on a desktop with that number.
  const WindowFacts* recall(xcb_window_t window, uint32_t desktop) const;
  void remember(xcb_window_t window, uint32_t desktop, WindowFacts facts);
  // Forgets windows not in the list (gone, or no longer top levels).
  void keepOnly(const std::unordered_set<xcb_window_t>& windows);
  size_t size() const { return known_.size(); }
  // The same for the root's children.
  const ChildState* recallChild(xcb_window_t child) const;
  void rememberChild(xcb_window_t child, ChildState state) { children_[child] = state; }
  void keepOnlyChildren(const std::vector<xcb_window_t>& children);
  size_t childCount() const { return children_.size(); }

 private:
  void forget(const xcb_generic_event_t& event);

  struct Entry {
    WindowFacts facts;
    uint32_t desktop = 0;
  };
  Connection& connection_;
  std::mutex mutex_;
  std::unordered_map<xcb_window_t, Entry> known_;
  std::unordered_map<xcb_window_t, ChildState> children_;
  std::unordered_set<xcb_window_t> watched_;
  bool watchingRoot_ = false;
};

// Takes in the memory's events on the backend thread every little while,
// so that they never pile up while no request reads the window list. A
// timer rather than the connection's readiness: that would wake the thread
// at every reply a request waits for.
class WindowMemoryDrain : public BackendService {
 public:
  explicit WindowMemoryDrain(WindowMemory& memory);
  bool handle(const xcb_generic_event_t&) override { return false; }
  std::optional<BackendClock::time_point> deadline() const override { return next_; }
  void expire(BackendClock::time_point now) override;

 private:
  WindowMemory& memory_;
  BackendClock::time_point next_;
};

}  // namespace tarnwick::x11
