#pragma once
// The workspace of a GNOME desktop: applications are the processes that own
// the shell's windows, the frontmost one owns the focused window, and
// activation asks the shell to activate that application's front window.

#include <optional>
#include <string>
#include <vector>

#include "companion/platform/gnome/shell_snapshot.h"
#include "companion/platform/workspace.h"

namespace tarnwick::gnome {

// Running applications read from the snapshot.
class GnomeWorkspace : public Workspace {
 public:
  GnomeWorkspace(ShellExtension& shell, ShellSnapshot& snapshot) : shell_(shell), snapshot_(snapshot) {}
  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<RunningApplication> runningApplicationWithProcessIdentifier(int32_t pid) override;
  std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(const std::string& bundleId) override;
  bool activate(int32_t pid, unsigned options) override;
  std::optional<Json> bundleInfoDictionary(const std::string& bundlePath) override;
  void requestDone() override;
  // Activates one window (un-minimising it).
  bool activateWindow(uint32_t id);

 private:
  const std::vector<RunningApplication>& applications();

  ShellExtension& shell_;
  ShellSnapshot& snapshot_;
  std::optional<std::vector<RunningApplication>> applications_;
  uint64_t applicationsGeneration_ = 0;  // of the snapshot they were read from
};

// The applications owning these windows (front first), in the order their
// first windows were made; desktop entries are looked up in the folders.
std::vector<RunningApplication> applicationsOf(const std::vector<ShellWindow>& windows,
                                               const std::vector<std::string>& folders);

}  // namespace tarnwick::gnome
