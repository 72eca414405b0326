#pragma once
// "ax-focused": which control of the frontmost application has the keyboard
// focus, and which control lies under a given screen point.

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// Role, clipped title and clipped label of an element, each when present.
Json axBrief(Accessibility& ax, const Element& element);

// The result object, refusals included; always sent in a success reply.
Json axFocused(Platform& platform, const Json* params);

}  // namespace tarnwick
