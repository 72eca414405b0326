#pragma once
// How long tarnwick-mcp waits for the companion's reply to one request
// before it gives the companion up: one bound per method, and for typing
// one in proportion to the text.

#include <chrono>
#include <string>

#include "mcp/tool_requests.h"

namespace tarnwick::mcp {

using std::chrono::milliseconds;

// The bound of one companion request.
milliseconds callBound(const CompanionRequest& request);

// Picks the bound of each request; the server takes callBound, tests their own.
using CallBoundRule = milliseconds (*)(const CompanionRequest& request);

// "5 seconds", "1 second", "0.3 seconds": a bound as people read it.
std::string describeBound(milliseconds bound);

}  // namespace tarnwick::mcp
