#pragma once
// Read-only queries about the desktop: the running applications, the
// application in front, and how long ago the user last clicked, typed or
// scrolled.

#include <optional>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// One application object per running application, in the system's order.
Json listApplications(Platform& platform);

// The frontmost application with its bundle facts, after a 0.05 s run-loop
// pass; nothing when the system reports none.
std::optional<Json> frontmostApp(Platform& platform);

// {"mouseDownAgoMs", "keyDownAgoMs", "scrollAgoMs"}: whole milliseconds
// since the most recent event of each kind, or null.
Json inputActivity(Platform& platform);

}  // namespace tarnwick
