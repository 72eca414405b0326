#pragma once
// Focusing, moving and resizing one window of another application, named by
// its owner's pid and its window-server id.

#include <cstdint>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// The accessibility element of a window-server window: the first of the
// owner's windows whose frame lies within 2 points of the window's bounds
// and whose title agrees (or either title is empty), else the first that
// matched by frame alone; null when none.
Element dc16AxWindow(Platform& platform, int32_t pid, uint32_t windowId);

// Runs {"pid", "windowId", "op", ...}; always a result object.
Json windowOp(Platform& platform, const Json* params);

}  // namespace tarnwick
