#pragma once
// The workspace of a sway desktop: applications are the processes that own
// views, the frontmost one owns the focused view, and activation focuses a
// view over IPC.

#include "companion/platform/workspace.h"
#include "companion/platform/wlroots/sway_ipc.h"
#include "companion/platform/wlroots/sway_tree.h"

namespace tarnwick::wlroots {

// Running applications read from the request's snapshot.
class SwayWorkspace : public Workspace {
 public:
  SwayWorkspace(SwayIpc& ipc, SwaySnapshot& snapshot) : ipc_(ipc), snapshot_(snapshot) {}

  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<RunningApplication> runningApplicationWithProcessIdentifier(int32_t pid) override;
  std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(const std::string& bundleId) override;
  // Focuses the application's front view (which shows its workspace).
  bool activate(int32_t pid, unsigned options) override;
  std::optional<Json> bundleInfoDictionary(const std::string& bundlePath) override;
  void requestDone() override;
  // Focuses one view.
  bool activateView(uint32_t id);

 private:
  // The applications as read once for the current request: a request that
  // looks up the owner of each of 100 windows reads the tree once.
  const std::vector<RunningApplication>& applications();

  SwayIpc& ipc_;
  SwaySnapshot& snapshot_;
  std::optional<std::vector<RunningApplication>> applications_;
  uint64_t applicationsGeneration_ = 0;  // of the snapshot they were read from
};

// The applications of a snapshot, in the order their first views were
// made; desktop entries are looked up in the given folders.
std::vector<RunningApplication> applicationsOf(const SwayViews& views, const std::vector<std::string>& folders);

// Whether an app_id has the form of a GApplication id (reverse DNS), which
// then is the application's bundle identifier.
bool isApplicationId(const std::string& id);

}  // namespace tarnwick::wlroots
