#pragma once
// "ax-find": whether the focused window of the frontmost application holds
// an element whose texts contain a given text, compared in matching form.

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// The result object, refusals included; always sent in a success reply.
Json axFind(Platform& platform, const Json* params);

}  // namespace tarnwick
