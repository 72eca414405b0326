#pragma once
// The workspace of a GNOME desktop: applications are the processes that own
// the shell's windows, the frontmost one owns the focused window, and
// activation asks the shell to activate that application's front window.

#include <optional>
#include <string>
#include <vector>

#include "companion/platform/gnome/shell_snapshot.h"
#include "companion/platform/window_owners.h"

namespace tarnwick::gnome {

// Running applications read from the snapshot.
class GnomeWorkspace : public WindowOwnersWorkspace {
 public:
  GnomeWorkspace(ShellExtension& shell, ShellSnapshot& snapshot) : shell_(shell), snapshot_(snapshot) {}
  bool activate(int32_t pid, unsigned options) override;
  void requestDone() override;
  // Activates one window (un-minimising it).
  bool activateWindow(uint32_t id);

 private:
  const std::vector<RunningApplication>& applications() override;

  ShellExtension& shell_;
  ShellSnapshot& snapshot_;
};

// The applications owning these windows (front first), in the order their
// first windows were made; desktop entries are looked up in the folders.
std::vector<RunningApplication> applicationsOf(const std::vector<ShellWindow>& windows,
                                               const std::vector<std::string>& folders);

}  // namespace tarnwick::gnome
