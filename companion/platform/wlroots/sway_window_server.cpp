#include "companion/platform/wlroots/sway_window_server.h"

namespace tarnwick::wlroots {
namespace {

// Every view is an ordinary window: panels and backgrounds are layer
// surfaces, which the tree does not list.
constexpr int kViewLayer = 0;

}  // namespace

Json windowDictionary(const SwayView& view) {
  return tarnwick::windowDictionary(
      {view.id, view.pid, view.appId, view.title ? &*view.title : nullptr, kViewLayer, view.frame});
}

Json windowList(const SwayViews& views, uint32_t options, uint32_t relativeToWindow) {
  Json list = Json::array();
  for (const SwayView& view : views.frontFirst) {
    if (options & kCGWindowListOptionIncludingWindow) {
      // Only the window asked about.
      if (view.id == relativeToWindow) list.push_back(windowDictionary(view));
      continue;
    }
    if ((options & kCGWindowListOptionOnScreenOnly) && !view.visible) continue;
    list.push_back(windowDictionary(view));
  }
  return list;
}

std::optional<Json> SwayWindowServer::copyWindowInfo(uint32_t options, uint32_t relativeToWindow) {
  // A sway that does not answer lists no windows, as a desktop that offers none.
  return windowList(snapshot_.views(), options, relativeToWindow);
}

std::shared_ptr<const Json> SwayWindowServer::windowInfo(uint32_t options, uint32_t relativeToWindow) {
  const SwayViews& views = snapshot_.views();
  return kept_.listFor(snapshot_.generation(), options, relativeToWindow,
                       [&] { return windowList(views, options, relativeToWindow); });
}

}  // namespace tarnwick::wlroots
