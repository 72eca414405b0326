#include "companion/platform/x11/monitors.h"

#include <algorithm>

namespace tarnwick::x11 {
namespace {

bool holdsOrigin(const Monitor& m) { return m.x <= 0 && m.y <= 0 && m.x + m.width > 0 && m.y + m.height > 0; }

}  // namespace

void putFirstDisplayFirst(std::vector<Monitor>& monitors) {
  auto first = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
  if (first == monitors.end()) first = std::find_if(monitors.begin(), monitors.end(), holdsOrigin);
  if (first == monitors.end()) return;
  std::rotate(monitors.begin(), first, first + 1);
}

}  // namespace tarnwick::x11
