#pragma once
// The two privacy permissions the companion needs: reporting them without
// prompting, and asking the system to prompt for one of them.

#include <string>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// {"accessibility": state, "screen-capture": state}, each "granted" or
// "denied". Never prompts.
Json permissionSnapshot(Platform& platform);

// Prompts for "accessibility", or for "screen-capture" (also named
// "screen-recording"), and reads the state at once:
// {"kind": ..., "state": ...}. Any other kind prompts nothing and is
// answered "not-determined".
Json requestPermission(Platform& platform, const std::string& kind);

}  // namespace tarnwick
