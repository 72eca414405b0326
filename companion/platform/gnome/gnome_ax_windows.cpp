#include "companion/platform/gnome/gnome_ax_windows.h"

#include "companion/platform/gnome/gnome_window_server.h"

namespace tarnwick::gnome {

atspi::DesktopWindow desktopWindowOf(const ShellWindow& window, const std::optional<mutter::MonitorLayout>& layout) {
  // The buffer is the surface itself, so no decorations need finding inside it.
  double scale = layout ? layout->applicationScale(window.frame) : 1;
  return {window.id, window.pid, window.frame, window.title, window.buffer, false, scale};
}

std::vector<atspi::DesktopWindow> GnomeAxWindows::frontFirst() {
  std::vector<atspi::DesktopWindow> windows;
  std::optional<mutter::MonitorLayout> layout = layout_ ? layout_() : std::nullopt;
  for (const ShellWindow& w : snapshot_.windows()) {
    if (w.pid <= 0 || !shownOnScreen(w) || isDesktopWindowType(w.type)) continue;
    windows.push_back(desktopWindowOf(w, layout));
  }
  return windows;
}

bool GnomeAxWindows::moveResize(uint32_t id, std::optional<Point> origin, std::optional<Size> size) {
  snapshot_.forget();
  const ShellWindow* w = findWindow(snapshot_.windows(), id);
  if (!w) return false;
  // A missing origin keeps the window where it is; a missing size goes out as 0 by 0, not as the
  // current size.
  Rect frame{origin.value_or(w->frame.origin), size.value_or(Size{0, 0})};
  // w points into the list dropped here, so the frame has to be complete before this line.
  snapshot_.forget();
  return shell_.moveResize(id, frame);
}

}  // namespace tarnwick::gnome
