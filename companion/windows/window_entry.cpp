/*
 * Turns loosely typed JSON window entries into optional or zeroed C++ values, so callers need no
 * type checks of their own. Each reader goes through one lookup that yields null for a non-object
 * entry or a missing key.
 */
#include "companion/windows/window_entry.h"

#include <limits>

#include "companion/platform/window_server.h"

namespace tarnwick {
namespace {

// The pointer refers into the entry itself, so it is valid only while that entry lives.
const Json* field(const Json& entry, const char* key) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find(key);
  return it == entry.end() ? nullptr : &*it;
}

}  // namespace

std::optional<int64_t> windowNumber(const Json& entry) {
  const Json* v = field(entry, kCGWindowNumber);
  return v ? exactInt64(*v) : std::nullopt;
}

std::optional<int32_t> windowOwnerPid(const Json& entry) {
  const Json* v = field(entry, kCGWindowOwnerPID);
  std::optional<int64_t> pid = v ? exactInt64(*v) : std::nullopt;
  if (!pid || *pid < std::numeric_limits<int32_t>::min() || *pid > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*pid);
}

std::optional<std::string> windowName(const Json& entry) {
  const Json* v = field(entry, kCGWindowName);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

Rect windowBounds(const Json& entry) {
  const Json* bounds = field(entry, kCGWindowBounds);
  if (!bounds || !bounds->is_object()) return {};
  // One value that is not a number voids the whole rectangle, even under a key not read below: X 5
  // with Y "7" gives all zeros, not X 5.
  for (const auto& [key, value] : bounds->items()) {
    if (!value.is_number()) return {};
  }
  auto number = [&](const char* key) { return bounds->contains(key) ? (*bounds)[key].get<double>() : 0.0; };
  return {{number("X"), number("Y")}, {number("Width"), number("Height")}};
}

}  // namespace tarnwick
