#pragma once
// Waiting for the screen: after an action until two captures in a row are
// equal, and for a text to appear among the front window's controls.

#include <chrono>
#include <string>

#include "common/json.h"
#include "mcp/call_result.h"
#include "mcp/session.h"

namespace tarnwick::mcp {

// How long an action's settling may capture, and the pause between captures.
inline constexpr auto kSettleTime = std::chrono::milliseconds(3000);
inline constexpr auto kSettlePause = std::chrono::milliseconds(100);
// The pause between two searches of wait_for.
inline constexpr auto kWaitForPause = std::chrono::milliseconds(200);

// After an action that succeeded: captures until two in a row are equal
// (at least two, for up to kSettleTime), then the observe result of the
// last one, with the action's own result joined to its structured content.
CallResult settledResult(Session& session, const std::string& tool, const Json& actionResult);

}  // namespace tarnwick::mcp
