#pragma once
// Bringing an application, or the owner of a window, to the front.

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// Activates the application with that pid, or else the first one with that
// bundle identifier; false when none is running. A given pid wins even when
// it is not running.
bool focusApp(Platform& platform, std::optional<int64_t> pid, const std::optional<std::string>& bundleId);

// Activates the application that owns a window-server window (off-screen
// windows included). The window itself is neither raised nor focused.
Json focusWindow(Platform& platform, int64_t windowId);

}  // namespace tarnwick
