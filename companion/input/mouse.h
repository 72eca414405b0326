#pragma once
// Synthetic mouse input at global screen positions: clicks, scrolling and
// left-button drags along a straight line. Each reports success only once
// the desktop has taken all of its events.

#include <cstdint>
#include <string>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// One to three press/release pairs of the named button ("right", "middle",
// anything else is the left button) with rising click states.
bool click(Platform& platform, double x, double y, const std::string& button, int64_t clickCount = 1);

// One pixel-unit scroll-wheel event, vertical wheel first. Deltas outside the
// signed 32-bit range are refused with nothing posted.
bool scroll(Platform& platform, double x, double y, int64_t deltaX, int64_t deltaY);

// A left-button drag from "fromX","fromY" to "toX","toY" over "durationMs";
// params may be absent. Returns {"ok": boolean}.
Json drag(Platform& platform, const Json* params);

}  // namespace tarnwick
