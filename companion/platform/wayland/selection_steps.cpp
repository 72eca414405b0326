#include "companion/platform/wayland/selection_steps.h"

#include <algorithm>

#include "companion/platform/linux/clipboard_types.h"

namespace tarnwick::wayland {
namespace {

constexpr const char* kUtf8TextMime = "text/plain;charset=utf-8";

}  // namespace

std::vector<ReadStep> readSteps(const std::vector<std::string>& mimes) {
  bool utf8Offered = std::find(mimes.begin(), mimes.end(), kUtf8TextMime) != mimes.end();
  std::vector<ReadStep> steps;
  for (const std::string& mime : mimes) {
    if (linux::isControlTarget(mime)) continue;
    std::string type = linux::typeForTarget(mime);
    bool had = std::any_of(steps.begin(), steps.end(), [&](const ReadStep& s) { return s.type == type; });
    if (had) continue;
    bool text = type == kPasteboardTypeString && utf8Offered;
    steps.push_back({text ? std::string(kUtf8TextMime) : mime, std::move(type)});
  }
  return steps;
}

}  // namespace tarnwick::wayland
