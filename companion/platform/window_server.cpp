#include "companion/platform/window_server.h"

namespace tarnwick {

std::shared_ptr<const Json> WindowServer::windowInfo(uint32_t options, uint32_t relativeToWindow) {
  std::optional<Json> list = copyWindowInfo(options, relativeToWindow);
  if (!list) return nullptr;
  return std::make_shared<const Json>(std::move(*list));
}

std::shared_ptr<const Json> KeptWindowList::find(uint64_t generation, uint32_t options,
                                                 uint32_t relativeToWindow) const {
  if (!list_ || generation != generation_ || options != options_ || relativeToWindow != relativeToWindow_) {
    return nullptr;
  }
  return list_;
}

std::shared_ptr<const Json> KeptWindowList::keep(uint64_t generation, uint32_t options, uint32_t relativeToWindow,
                                                 Json list) {
  list_ = std::make_shared<const Json>(std::move(list));
  generation_ = generation;
  options_ = options;
  relativeToWindow_ = relativeToWindow;
  return list_;
}

}  // namespace tarnwick
