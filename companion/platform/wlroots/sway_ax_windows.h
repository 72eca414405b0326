#pragma once
// The window system's side of accessibility on sway: views from the
// request's snapshot, focus, moves and resizes over IPC.

#include "companion/platform/atspi/desktop_windows.h"
#include "companion/platform/wlroots/sway_ipc.h"
#include "companion/platform/wlroots/sway_tree.h"
#include "companion/platform/wlroots/sway_workspace.h"

namespace tarnwick::wlroots {

// Views and sway commands for the accessibility service. Toolkits on
// Wayland know only positions inside their windows; the views' surface
// rectangles place them on screen.
class SwayAxWindows : public atspi::DesktopWindows {
 public:
  // canSynthesizeInput: whether the compositor offers the virtual keyboard
  // and pointer.
  SwayAxWindows(SwayIpc& ipc, SwaySnapshot& snapshot, SwayWorkspace& workspace, bool canSynthesizeInput)
      : ipc_(ipc), snapshot_(snapshot), workspace_(workspace), canSynthesizeInput_(canSynthesizeInput) {}

  std::vector<atspi::DesktopWindow> frontFirst() override;
  // Makes the view floating (a tiled view has no position of its own), then
  // sizes its frame and moves it (a resize alone keeps the top-left corner).
  // Applications may refuse a size: read it back.
  bool moveResize(uint32_t id, std::optional<Point> origin, std::optional<Size> size) override;
  bool activate(uint32_t id) override { return workspace_.activateView(id); }
  bool canSynthesizeInput() override { return canSynthesizeInput_; }
  bool windowRelativePositions() override { return true; }

 private:
  SwayIpc& ipc_;
  SwaySnapshot& snapshot_;
  SwayWorkspace& workspace_;
  bool canSynthesizeInput_;
};

// The sway command that moves and sizes a view's frame.
std::string moveResizeCommand(uint32_t id, std::optional<Point> origin, std::optional<Size> size);

}  // namespace tarnwick::wlroots
