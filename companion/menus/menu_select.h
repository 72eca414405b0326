#pragma once
// Picking an item in an application's menu bar by a path of titles.

#include <optional>
#include <string>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// Runs {"path": [titles], "pid"?}; always a result object.
Json menuSelect(Platform& platform, const Json* params);

// A menu item's title, clipped to 120 characters; nothing when it has none.
std::optional<std::string> dc16MenuTitle(Accessibility& ax, const Element& element);

// Whether a title matches a requested path element once both lose their
// ellipses and take the matching form; an empty request never matches.
bool dc16MenuMatches(const std::string& title, const std::string& wanted);

}  // namespace tarnwick
