#pragma once
// The workspace of an X11 desktop: applications are the processes that own
// top-level windows, the frontmost one owns the active window, and
// activation goes through the window manager.

#include "companion/platform/window_owners.h"
#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/top_levels.h"

namespace tarnwick::x11 {

// Running applications read from a fresh window snapshot on every call.
class X11Workspace : public WindowOwnersWorkspace {
 public:
  X11Workspace(Connection& connection, RequestSnapshot& snapshot) : connection_(connection), snapshot_(snapshot) {}

  bool activate(int32_t pid, unsigned options) override;
  void requestDone() override;
  // Brings one top level to the front and gives it the keyboard.
  bool activateWindow(xcb_window_t window);

 private:
  const std::vector<RunningApplication>& applications() override;
  bool activateWindow(const TopLevels& topLevels, xcb_window_t window);

  Connection& connection_;
  RequestSnapshot& snapshot_;
};

// The applications of a snapshot, in the order their first windows were
// mapped; desktop entries are looked up in the given folders.
std::vector<RunningApplication> applicationsOf(const TopLevels& topLevels, const std::vector<std::string>& folders);

}  // namespace tarnwick::x11
