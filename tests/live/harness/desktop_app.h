#pragma once
// An application the test starts in its desktop as its own child (the GTK
// demos, a file chooser), found by the first top-level window its process
// maps; ended by its process id.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/live/harness/live_desktop.h"
#include "tests/live/harness/live_process.h"
#include "tests/live/harness/sway_observer.h"
#include "tests/live/harness/x_observer.h"

namespace tarnwick::live {

class DesktopApp {
 public:
  // Starts argv with the desktop's environment and waits (up to the
  // patience) for a managed top-level window whose _NET_WM_PID is its pid.
  DesktopApp(const EnvMap& env, const std::vector<std::string>& argv, XObserver& observer);
  // Starts argv in a sway desktop as its user and waits (up to the patience)
  // for the first window in sway's tree with its pid.
  DesktopApp(LiveDesktop& desktop, const std::vector<std::string>& argv, SwayObserver& sway);

  pid_t pid() const { return process_->pid(); }
  // The window (on sway its container id), 0 when none came.
  uint32_t window() const { return window_; }
  bool ready() const { return window_ != 0; }
  // Its standard streams and exit status.
  LiveProcess& process() { return *process_; }
  void end() { process_->end(); }

 private:
  std::unique_ptr<LiveProcess> process_;
  uint32_t window_ = 0;
};

// _NET_WM_PID of a window, read with xprop.
std::optional<int64_t> windowPid(const EnvMap& env, uint32_t window);

// The state of a menu item read from the accessibility bus directly
// (apps/ax_state.py): the titles lead from the application's menu bar down.
struct MenuItemState {
  bool checked = false;
  bool sensitive = false;
};
std::optional<MenuItemState> menuItemState(const EnvMap& env, pid_t pid, const std::vector<std::string>& titles);
// The same on a desktop whose user may not be this process's (sway).
std::optional<MenuItemState> menuItemState(LiveDesktop& desktop, pid_t pid, const std::vector<std::string>& titles);

}  // namespace tarnwick::live
