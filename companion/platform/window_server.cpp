/*
 * Turns window data into the JSON list that callers read, and lets them share a finished list.
 * windowInfo wraps a fresh copyWindowInfo result, while KeptWindowList remembers one list with the
 * generation and query it was built for, and builds again when any of them differs.
 */
#include "companion/platform/window_server.h"

namespace tarnwick {

std::shared_ptr<const Json> WindowServer::windowInfo(uint32_t options, uint32_t relativeToWindow) {
  std::optional<Json> list = copyWindowInfo(options, relativeToWindow);
  if (!list) return nullptr;
  return std::make_shared<const Json>(std::move(*list));
}

Json windowDictionary(const WindowEntry& window) {
  // Built as maps and moved in whole: a list of many windows builds many.
  Json::object_t bounds;
  bounds.emplace("X", window.frame.origin.x);
  bounds.emplace("Y", window.frame.origin.y);
  bounds.emplace("Width", window.frame.size.width);
  bounds.emplace("Height", window.frame.size.height);
  Json::object_t entry;
  entry.emplace(kCGWindowNumber, window.number);
  if (window.pid) entry.emplace(kCGWindowOwnerPID, *window.pid);
  entry.emplace(kCGWindowOwnerName, window.ownerName);
  if (window.title) entry.emplace(kCGWindowName, *window.title);
  entry.emplace(kCGWindowLayer, window.layer);
  entry.emplace(kCGWindowBounds, std::move(bounds));
  return Json(std::move(entry));
}

bool KeptWindowList::answers(uint64_t generation, uint32_t options, uint32_t relativeToWindow) const {
  // Without a list nothing matches, so the zero defaults cannot pass for an answer to generation 0
  // with options 0.
  return list_ && generation == generation_ && options == options_ && relativeToWindow == relativeToWindow_;
}

void KeptWindowList::keep(uint64_t generation, uint32_t options, uint32_t relativeToWindow, Json list) {
  // The pointer is replaced and the old list left alone, so holders of the earlier one keep
  // reading it.
  list_ = std::make_shared<const Json>(std::move(list));
  generation_ = generation;
  options_ = options;
  relativeToWindow_ = relativeToWindow;
}

}  // namespace tarnwick
