#pragma once
// Reading the fields of one window-server entry; a missing key or a value of
// another type is absent.

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "companion/platform/geometry.h"

namespace tarnwick {

std::optional<int64_t> windowNumber(const Json& entry);
// The owner's process id, when it is an integer that fits a process id.
std::optional<int32_t> windowOwnerPid(const Json& entry);
std::optional<std::string> windowName(const Json& entry);
// "X", "Y", "Width", "Height", each 0 when missing; all 0 when the bounds
// are missing or hold anything but numbers.
Rect windowBounds(const Json& entry);

}  // namespace tarnwick
