#pragma once
// "ax-press" and "ax-set-value": turning an element reference back into an
// element, from scratch, and acting on it.

#include <optional>
#include <string>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// The outcome of resolving a reference: the element and its role, or the
// code that says why it cannot be used.
struct AxResolution {
  Element element;
  std::string role;
  std::optional<std::string> code;
};

AxResolution axResolve(Platform& platform, const std::string& ref);
Json axPress(Platform& platform, const std::string& ref);
Json axSetValue(Platform& platform, const std::string& ref, const std::string& text);

}  // namespace tarnwick
