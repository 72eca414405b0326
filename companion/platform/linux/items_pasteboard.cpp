#include "companion/platform/linux/items_pasteboard.h"

namespace tarnwick::linux {

std::vector<std::string> ItemsPasteboard::itemTypes(size_t item) {
  std::vector<std::string> types;
  if (item < items_.size()) {
    for (const auto& entry : items_[item].entries) types.push_back(entry.first);
  }
  return types;
}

std::optional<std::string> ItemsPasteboard::itemData(size_t item, const std::string& type) {
  if (item >= items_.size()) return std::nullopt;
  for (const auto& entry : items_[item].entries) {
    if (entry.first == type) return entry.second;
  }
  return std::nullopt;
}

}  // namespace tarnwick::linux
