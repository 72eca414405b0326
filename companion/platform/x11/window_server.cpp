#include "companion/platform/x11/window_server.h"

namespace tarnwick::x11 {

Json windowDictionary(const TopLevel& window) {
  // Built as maps and moved in whole: a list of many windows builds many.
  Json::object_t bounds;
  bounds.emplace("X", window.x);
  bounds.emplace("Y", window.y);
  bounds.emplace("Width", window.width);
  bounds.emplace("Height", window.height);
  Json::object_t entry;
  entry.emplace(kCGWindowNumber, window.id);
  if (window.pid) entry.emplace(kCGWindowOwnerPID, *window.pid);
  entry.emplace(kCGWindowOwnerName, window.className);
  if (window.hasTitle) entry.emplace(kCGWindowName, window.title);
  entry.emplace(kCGWindowLayer, window.layer);
  entry.emplace(kCGWindowBounds, std::move(bounds));
  return Json(std::move(entry));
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

std::shared_ptr<const Json> X11WindowServer::windowInfo(uint32_t options, uint32_t relativeToWindow) {
  const TopLevels& topLevels = snapshot_.topLevels();
  if (auto kept = kept_.find(snapshot_.generation(), options, relativeToWindow)) return kept;
  return kept_.keep(snapshot_.generation(), options, relativeToWindow, windowList(topLevels, options, relativeToWindow));
}

}  // namespace tarnwick::x11
