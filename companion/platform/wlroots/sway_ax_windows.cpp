#include "companion/platform/wlroots/sway_ax_windows.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::wlroots {
namespace {

// Far beyond any layout, yet safe to print as an integer.
constexpr double kFarthest = 1e6;

std::string pixels(double value, double least) {
  return std::to_string(static_cast<long>(std::clamp(std::round(value), least, kFarthest))) + " px";
}

}  // namespace

std::vector<atspi::DesktopWindow> SwayAxWindows::frontFirst() {
  std::vector<atspi::DesktopWindow> windows;
  for (const SwayView& view : snapshot_.views().frontFirst) {
    if (!view.pid || !view.visible) continue;
    windows.push_back({view.id, *view.pid, view.frame, view.title.value_or(""), view.content, view.clientDecorated});
  }
  return windows;
}

std::string moveResizeCommand(uint32_t id, std::optional<Point> origin, std::optional<Size> size) {
  std::string command = "[con_id=" + std::to_string(id) + "] floating enable";
  // The size first: a resize may shift the frame, the move then places it.
  if (size) command += ", resize set width " + pixels(size->width, 1) + " height " + pixels(size->height, 1);
  // Absolute: in the layout's points, not from the workspace's corner.
  if (origin) {
    command += ", move absolute position " + pixels(origin->x, -kFarthest) + " " + pixels(origin->y, -kFarthest);
  }
  return command;
}

bool SwayAxWindows::moveResize(uint32_t id, std::optional<Point> origin, std::optional<Size> size) {
  snapshot_.forget();
  const std::vector<SwayView>& views = snapshot_.views().frontFirst;
  auto view = std::find_if(views.begin(), views.end(), [&](const SwayView& v) { return v.id == id; });
  if (view == views.end()) return false;
  // sway resizes a floating view about its centre: the top-left corner is
  // put back where it was.
  if (!origin) origin = view->frame.origin;
  snapshot_.forget();
  return ipc_.run(moveResizeCommand(id, origin, size));
}

}  // namespace tarnwick::wlroots
