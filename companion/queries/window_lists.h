#pragma once
// The two window queries over the window server's on-screen list: every
// window with its raw facts, and the compact candidates among the ordinary
// windows of regular applications.

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// Raw window objects, in window-server order.
Json listWindows(Platform& platform);

// {"windows": up to 40 candidate objects, "truncated": boolean}.
Json windowsList(Platform& platform);

}  // namespace tarnwick
