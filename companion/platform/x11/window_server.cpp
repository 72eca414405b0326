#include "companion/platform/x11/window_server.h"

namespace tarnwick::x11 {

Json windowDictionary(const TopLevel& window) {
  Json entry = Json::object();
  entry[kCGWindowNumber] = window.id;
  if (window.pid) entry[kCGWindowOwnerPID] = *window.pid;
  entry[kCGWindowOwnerName] = window.className;
  if (window.hasTitle) entry[kCGWindowName] = window.title;
  entry[kCGWindowLayer] = window.layer;
  entry[kCGWindowBounds] = {{"X", window.x}, {"Y", window.y}, {"Width", window.width}, {"Height", window.height}};
  return entry;
}

Json windowList(const TopLevels& topLevels, uint32_t options, uint32_t relativeToWindow) {
  Json list = Json::array();
  for (const TopLevel& window : topLevels.frontFirst) {
    if (options & kCGWindowListOptionIncludingWindow) {
      // Only the window asked about.
      if (window.id == relativeToWindow) list.push_back(windowDictionary(window));
      continue;
    }
    if ((options & kCGWindowListOptionOnScreenOnly) && !window.onScreen) continue;
    if ((options & kCGWindowListExcludeDesktopElements) && window.desktopElement) continue;
    list.push_back(windowDictionary(window));
  }
  return list;
}

std::optional<Json> X11WindowServer::copyWindowInfo(uint32_t options, uint32_t relativeToWindow) {
  // A lost display lists no windows, as a desktop that offers none.
  return windowList(snapshot_.topLevels(), options, relativeToWindow);
}

}  // namespace tarnwick::x11
