#pragma once
// The window system's side of accessibility on X11: top levels from the
// request's snapshot, moves and resizes through the window manager.

#include "companion/platform/atspi/desktop_windows.h"
#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/top_levels.h"
#include "companion/platform/x11/workspace.h"

namespace tarnwick::x11 {

// Top levels and window-manager requests for the accessibility service.
class X11AxWindows : public atspi::DesktopWindows {
 public:
  X11AxWindows(Connection& connection, RequestSnapshot& snapshot, X11Workspace& workspace)
      : connection_(connection), snapshot_(snapshot), workspace_(workspace) {}

  std::vector<atspi::DesktopWindow> frontFirst() override;
  bool moveResize(uint32_t id, std::optional<Point> origin, std::optional<Size> size) override;
  bool activate(uint32_t id) override;
  bool canSynthesizeInput() override { return connection_.hasXTest(); }

 private:
  Connection& connection_;
  RequestSnapshot& snapshot_;
  X11Workspace& workspace_;
};

}  // namespace tarnwick::x11
