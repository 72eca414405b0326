#pragma once
// How each kind of tool call is run on the worker's side, with the
// companion requests it makes.

#include "mcp/call_result.h"
#include "mcp/messages.h"
#include "mcp/session.h"

namespace tarnwick::mcp {

// The tool's one request and its result.
CallResult runOne(Session& session, const ToolJob& job);
// An acting tool: points in screenshot pixels made screen points, the
// application checked against --deny-app, the action, then with settle the
// settled screen.
CallResult runAction(Session& session, const ToolJob& job);
CallResult runScreenshot(Session& session, const ToolJob& job);
CallResult runZoom(Session& session, const ToolJob& job);
CallResult runObserve(Session& session, const ToolJob& job);
CallResult runWaitFor(Session& session, const ToolJob& job);

// Runs a job with the runner of its tool.
CallResult runJob(Session& session, const ToolJob& job);

}  // namespace tarnwick::mcp
