#pragma once
// The window list of a GNOME desktop, from the shell's windows.

#include "companion/platform/gnome/shell_snapshot.h"
#include "companion/platform/window_server.h"

namespace tarnwick::gnome {

// Window dictionaries of the snapshot's windows, kept while it stands.
class GnomeWindowServer : public WindowServer {
 public:
  explicit GnomeWindowServer(ShellSnapshot& snapshot) : snapshot_(snapshot) {}
  std::optional<Json> copyWindowInfo(uint32_t options, uint32_t relativeToWindow) override;
  std::shared_ptr<const Json> windowInfo(uint32_t options, uint32_t relativeToWindow) override;

 private:
  ShellSnapshot& snapshot_;
  KeptWindowList kept_;
};

// The name a window's owner goes by: the toolkit's application id, else its
// class, else the shell's application id.
std::string ownerName(const ShellWindow& window);
// Shown: not minimised, on the current workspace.
bool shownOnScreen(const ShellWindow& window);
// The dictionaries of the windows the options ask for, in their order.
Json windowList(const std::vector<ShellWindow>& windows, uint32_t options, uint32_t relativeToWindow);

}  // namespace tarnwick::gnome
