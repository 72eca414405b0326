#pragma once
// Windows on a wlroots compositor without sway's IPC: foreign-toplevel
// management tells each window's title, app id and state, but neither its
// process nor its place on screen, so those stay unknown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/wayland/display.h"
#include "companion/platform/window_server.h"
#include "companion/platform/wlroots/sway_tree.h"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace tarnwick::wlroots {

// One window as the protocol describes it.
struct ForeignToplevel {
  zwlr_foreign_toplevel_handle_v1* handle = nullptr;
  uint32_t id = 0;  // the companion's own number for it, in the order announced
  std::string title, appId;
  bool activated = false, minimized = false, closed = false;
  // What the next "done" makes current.
  std::string pendingTitle, pendingAppId;
  bool pendingActivated = false, pendingMinimized = false;
};

// The toplevel list, kept up to date from the compositor's events.
class ForeignToplevels {
 public:
  // Nothing when the compositor does not offer the protocol.
  static std::unique_ptr<ForeignToplevels> create(wayland::WaylandDisplay& display);
  ~ForeignToplevels();
  ForeignToplevels(const ForeignToplevels&) = delete;
  ForeignToplevels& operator=(const ForeignToplevels&) = delete;

  // The windows as views: the active one first, then in the order the
  // compositor announced them; no process, no frame.
  SwayViews views();

 private:
  ForeignToplevels(wayland::WaylandDisplay& display, zwlr_foreign_toplevel_manager_v1* manager)
      : display_(display), manager_(manager) {}
  friend struct ForeignToplevelListener;

  wayland::WaylandDisplay& display_;
  zwlr_foreign_toplevel_manager_v1* manager_;
  std::vector<std::unique_ptr<ForeignToplevel>> toplevels_;  // listeners hold their address
  uint32_t nextId_ = 1;
};

// The window list from foreign toplevels.
class ForeignToplevelWindowServer : public WindowServer {
 public:
  explicit ForeignToplevelWindowServer(ForeignToplevels& toplevels) : toplevels_(toplevels) {}
  std::optional<Json> copyWindowInfo(uint32_t options, uint32_t relativeToWindow) override;

 private:
  ForeignToplevels& toplevels_;
};

}  // namespace tarnwick::wlroots
