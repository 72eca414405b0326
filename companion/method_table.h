#pragma once
// The companion's method table: "info" and every family's rows, the table
// both programs hand the request loop.

#include "companion/core/dispatcher.h"

namespace tarnwick {

// The table, joined on first use; the families' process-wide tables are
// built with it, so they are ready before the first request.
const MethodTable& companionMethodTable();

}  // namespace tarnwick
