/*
 * Turns a snapshot of top-level windows into the JSON window list. Both class methods take the
 * snapshot from the shared RequestSnapshot and filter it through windowList; windowInfo also goes
 * through the kept list, keyed by the snapshot's generation. Front-first order carries over.
 */
#include "companion/platform/x11/window_server.h"

namespace tarnwick::x11 {

Json windowDictionary(const TopLevel& window) {
  return tarnwick::windowDictionary({window.id, window.pid, window.className, window.hasTitle ? &window.title : nullptr,
                                     window.layer, {{window.x, window.y}, {window.width, window.height}}});
}

Json windowList(const TopLevels& topLevels, uint32_t options, uint32_t relativeToWindow) {
  Json list = Json::array();
  for (const TopLevel& window : topLevels.frontFirst) {
    // Tested first, so the other two filters don't apply: an off-screen or desktop window is still
    // found by its id, and an unknown id gives an empty array.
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
  // Must come before generation(), since this read may advance it.
  const TopLevels& topLevels = snapshot_.topLevels();
  return kept_.listFor(snapshot_.generation(), options, relativeToWindow,
                       [&] { return windowList(topLevels, options, relativeToWindow); });
}

}  // namespace tarnwick::x11
