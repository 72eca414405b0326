#pragma once
// The workspace of an X11 desktop: applications are the processes that own
// top-level windows, the frontmost one owns the active window, and
// activation goes through the window manager.

#include "companion/platform/workspace.h"
#include "companion/platform/x11/connection.h"
#include "companion/platform/x11/top_levels.h"

namespace tarnwick::x11 {

// Running applications read from a fresh window snapshot on every call.
class X11Workspace : public Workspace {
 public:
  X11Workspace(Connection& connection, RequestSnapshot& snapshot) : connection_(connection), snapshot_(snapshot) {}

  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<RunningApplication> runningApplicationWithProcessIdentifier(int32_t pid) override;
  std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(const std::string& bundleId) override;
  bool activate(int32_t pid, unsigned options) override;
  std::optional<Json> bundleInfoDictionary(const std::string& bundlePath) override;
  void requestDone() override;
  // Brings one top level to the front and gives it the keyboard.
  bool activateWindow(xcb_window_t window);

 private:
  // The applications as read once for the current request: a request that
  // looks up the owner of each of 100 windows reads the desktop once.
  const std::vector<RunningApplication>& applications();
  bool activateWindow(const TopLevels& topLevels, xcb_window_t window);

  Connection& connection_;
  RequestSnapshot& snapshot_;
  std::optional<std::vector<RunningApplication>> applications_;
  uint64_t applicationsGeneration_ = 0;  // of the snapshot they were read from
};

// The applications of a snapshot, in the order their first windows were
// mapped; desktop entries are looked up in the given folders.
std::vector<RunningApplication> applicationsOf(const TopLevels& topLevels, const std::vector<std::string>& folders);

}  // namespace tarnwick::x11
