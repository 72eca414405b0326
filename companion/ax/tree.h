#pragma once
// "ax-tree": a bounded, flat snapshot of the controls in the front window of
// the frontmost application, each with an element reference.

#include <optional>
#include <string>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// The snapshot, or a refusal object; always sent in a success reply.
Json axTree(Platform& platform, const Json* params);

// The refusal object; app is added when the application is already known.
Json unavailable(const std::string& reason, const std::optional<Json>& app);

}  // namespace tarnwick
