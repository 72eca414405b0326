#pragma once
// The workspace of a sway desktop: applications are the processes that own
// views, the frontmost one owns the focused view, and activation focuses a
// view over IPC.

#include "companion/platform/window_owners.h"
#include "companion/platform/wlroots/sway_ipc.h"
#include "companion/platform/wlroots/sway_tree.h"

namespace tarnwick::wlroots {

// Running applications read from the request's snapshot.
class SwayWorkspace : public WindowOwnersWorkspace {
 public:
  SwayWorkspace(SwayIpc& ipc, SwaySnapshot& snapshot) : ipc_(ipc), snapshot_(snapshot) {}

  // Focuses the application's front view (which shows its workspace).
  bool activate(int32_t pid, unsigned options) override;
  void requestDone() override;
  // Focuses one view.
  bool activateView(uint32_t id);

 private:
  const std::vector<RunningApplication>& applications() override;

  SwayIpc& ipc_;
  SwaySnapshot& snapshot_;
};

// The applications of a snapshot, in the order their first views were
// made; desktop entries are looked up in the given folders.
std::vector<RunningApplication> applicationsOf(const SwayViews& views, const std::vector<std::string>& folders);

}  // namespace tarnwick::wlroots
