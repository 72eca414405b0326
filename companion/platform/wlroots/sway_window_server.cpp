#include "companion/platform/wlroots/sway_window_server.h"

namespace tarnwick::wlroots {
namespace {

// Every view is an ordinary window: panels and backgrounds are layer
// surfaces, which the tree does not list.
constexpr int kViewLayer = 0;

}  // namespace

Json windowDictionary(const SwayView& view) {
  // Built as maps and moved in whole: a list of many windows builds many.
  Json::object_t bounds;
  bounds.emplace("X", view.frame.origin.x);
  bounds.emplace("Y", view.frame.origin.y);
  bounds.emplace("Width", view.frame.size.width);
  bounds.emplace("Height", view.frame.size.height);
  Json::object_t entry;
  entry.emplace(kCGWindowNumber, view.id);
  if (view.pid) entry.emplace(kCGWindowOwnerPID, *view.pid);
  entry.emplace(kCGWindowOwnerName, view.appId);
  if (view.title) entry.emplace(kCGWindowName, *view.title);
  entry.emplace(kCGWindowLayer, kViewLayer);
  entry.emplace(kCGWindowBounds, std::move(bounds));
  return Json(std::move(entry));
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
  if (auto kept = kept_.find(snapshot_.generation(), options, relativeToWindow)) return kept;
  return kept_.keep(snapshot_.generation(), options, relativeToWindow, windowList(views, options, relativeToWindow));
}

}  // namespace tarnwick::wlroots
