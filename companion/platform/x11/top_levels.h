#pragma once
// A snapshot of the desktop's top-level windows with the facts the window
// list and the workspace read, fetched in one batch of requests.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/linux/window_layers.h"
#include "companion/platform/x11/connection.h"

namespace tarnwick::x11 {

// One top-level window as the user sees it.
struct TopLevel {
  xcb_window_t id = 0;
  std::optional<int32_t> pid;
  std::string instanceName;  // WM_CLASS, first string
  std::string className;     // WM_CLASS, second string
  std::string title;
  bool hasTitle = false;
  std::string gtkApplicationId;
  int layer = linux::kNormalLayer;
  bool desktopElement = false;
  // Whether it stands for its application: a normal window, or a dialog
  // that belongs to no other window, not kept off the task bar.
  bool regular = false;
  bool overrideRedirect = false;
  bool iconified = false;
  bool onScreen = false;
  double x = 0, y = 0, width = 0, height = 0;  // the frame, in root coordinates
  // The window manager's decorations around the client (_NET_FRAME_EXTENTS).
  double left = 0, right = 0, top = 0, bottom = 0;

  bool operator==(const TopLevel&) const = default;
};

// The top levels front first, with the window manager's view of them.
struct TopLevels {
  std::vector<TopLevel> frontFirst;
  // Managed windows in the order they were first mapped.
  std::vector<xcb_window_t> mappingOrder;
  xcb_window_t active = XCB_WINDOW_NONE;
  bool hasWindowManager = false;

  bool operator==(const TopLevels&) const = default;
};

// A window's facts as read, before it is judged as a top level.
struct WindowFacts {
  TopLevel window;
  bool exists = false;
  bool inputOnly = false;
  bool viewable = false;
};

// How a child of the root window shows.
struct ChildState {
  bool inputOnly = false;
  bool viewable = false;
  bool overrideRedirect = false;
};

class WindowMemory;

// Reads the top levels; an empty snapshot when the server is gone. With a
// memory, windows nothing happened to since the last read are not asked
// about again.
TopLevels readTopLevels(Connection& connection, WindowMemory* memory = nullptr);

// The top levels as read once for the current request, shared by the window
// list and the workspace: a request that lists the windows and looks up the
// owner of each reads the desktop once. A snapshot is kept for a moment only
// (shorter than any pause a request makes after changing something), so a
// request that acts and then looks again sees the change.
class RequestSnapshot {
 public:
  explicit RequestSnapshot(Connection& connection) : connection_(connection) {}
  // From now on windows nothing happened to are not read again.
  void remember(WindowMemory& memory) { memory_ = &memory; }
  const TopLevels& topLevels();
  // Counts the reads that found the desktop changed, so that what was
  // derived from a snapshot can tell whether it still stands.
  uint64_t generation() const { return generation_; }
  // After a request, or after the companion changed the desktop itself.
  void forget() { topLevels_.reset(); }

 private:
  Connection& connection_;
  WindowMemory* memory_ = nullptr;
  std::optional<TopLevels> topLevels_;
  std::chrono::steady_clock::time_point readAt_;
  uint64_t generation_ = 0;
};

}  // namespace tarnwick::x11
