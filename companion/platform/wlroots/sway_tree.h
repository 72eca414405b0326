#pragma once
// The views (application windows) of sway's layout tree, front first.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "companion/platform/geometry.h"
#include "companion/platform/wlroots/sway_changes.h"
#include "companion/platform/wlroots/sway_ipc.h"

namespace tarnwick::wlroots {

// One view as sway shows it.
struct SwayView {
  uint32_t id = 0;  // the con id
  std::optional<int32_t> pid;
  std::string appId;     // app_id; for an XWayland view its X11 class
  std::string instance;  // an XWayland view's X11 instance name
  std::optional<std::string> title;
  // With sway's title bar and borders, in screen coordinates.
  Rect frame;
  // The area sway gives the surface: sway centres a smaller surface in it
  // and lets a larger one run over; a client-side decorated surface's
  // shadow lies outside it.
  Rect content;
  bool clientDecorated = false;  // the application draws its own title bar
  bool focused = false;
  bool visible = false;     // on a visible workspace, not a hidden tab
  bool scratchpad = false;  // stowed away in the scratchpad
  bool fullscreen = false;
};

// The views of one tree: the focused one first, then what shows on the
// visible workspaces (floating views top to bottom, then tiled ones), then
// the rest; every group in the tree's order.
struct SwayViews {
  std::vector<SwayView> frontFirst;
  bool answered = false;  // false when sway gave no tree
};

// The views of a GET_TREE answer.
SwayViews viewsOf(const Json& tree);

// The views as read last, shared by the window list, the workspace and
// accessibility. Without word from sway a read is kept for a moment only
// (shorter than any pause a request makes after changing something), so a
// request that acts and then looks again sees the change. With a
// subscription a read is kept until sway reports a change, or for at most
// kTrustedAge: sway reports no drag or resize, and a window dragged by hand
// shows its new frame that much later. Looks in quick succession (a
// handler going through many windows) share one check of the subscription.
class SwaySnapshot {
 public:
  static constexpr std::chrono::milliseconds kUnwatchedAge{15};
  static constexpr std::chrono::milliseconds kTrustedAge{250};
  static constexpr std::chrono::milliseconds kOneLook{15};

  // changes may be null (no subscription).
  SwaySnapshot(SwayIpc& ipc, SwayChanges* changes = nullptr) : ipc_(ipc), changes_(changes) {}
  const SwayViews& views();
  // Counts the reads, so that what was derived from one can tell whether it
  // still stands.
  uint64_t generation() const { return generation_; }
  // After the companion changed the layout itself.
  void forget() { views_.reset(); }
  // The next request checks that what was read still stands.
  void requestDone() { checkedAt_ = {}; }

 private:
  SwayIpc& ipc_;
  SwayChanges* changes_;
  std::optional<SwayViews> views_;
  std::chrono::steady_clock::time_point readAt_;
  std::chrono::steady_clock::time_point checkedAt_;  // the last look that asked the subscription
  uint64_t generation_ = 0;
};

}  // namespace tarnwick::wlroots
