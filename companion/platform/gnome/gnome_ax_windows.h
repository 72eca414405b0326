#pragma once
// Accessibility's windows on GNOME: the shell's windows, placed by their
// buffers (toolkits report positions relative to the buffer, its shadow
// included), moved and activated through the shell.

#include <functional>

#include "companion/platform/atspi/desktop_windows.h"
#include "companion/platform/gnome/gnome_workspace.h"
#include "companion/platform/gnome/mutter/monitor_layout.h"

namespace tarnwick::gnome {

// The shown application windows of the snapshot.
class GnomeAxWindows : public atspi::DesktopWindows {
 public:
  using Layout = std::function<std::optional<mutter::MonitorLayout>()>;
  // canSynthesizeInput tells whether remote input is available; without
  // it, none is. layout gives mutter's monitors (each window's scale).
  GnomeAxWindows(ShellExtension& shell, ShellSnapshot& snapshot, GnomeWorkspace& workspace,
                 std::function<bool()> canSynthesizeInput = {}, Layout layout = {})
      : shell_(shell),
        snapshot_(snapshot),
        workspace_(workspace),
        canSynthesizeInput_(std::move(canSynthesizeInput)),
        layout_(std::move(layout)) {}

  std::vector<atspi::DesktopWindow> frontFirst() override;
  // Applications may refuse a size: read it back.
  bool moveResize(uint32_t id, std::optional<Point> origin, std::optional<Size> size) override;
  bool activate(uint32_t id) override { return workspace_.activateWindow(id); }
  bool canSynthesizeInput() override { return canSynthesizeInput_ && canSynthesizeInput_(); }
  bool windowRelativePositions() override { return true; }

 private:
  ShellExtension& shell_;
  ShellSnapshot& snapshot_;
  GnomeWorkspace& workspace_;
  std::function<bool()> canSynthesizeInput_;
  Layout layout_;
};

// A shown window as accessibility places it: its buffer is where the
// toolkit's positions start, at the scale its application draws at on
// the monitors the window is on.
atspi::DesktopWindow desktopWindowOf(const ShellWindow& window, const std::optional<mutter::MonitorLayout>& layout = {});

}  // namespace tarnwick::gnome
