#pragma once
// --deny-app: before an acting tool acts, the application it would act on
// is found (named, under its points, in front, or owning its element) and
// the call refused when that application is denied.

#include <optional>
#include <string>
#include <vector>

#include "mcp/session.h"
#include "mcp/tool_table.h"

namespace tarnwick::mcp {

// Whether an application (pid, and its id when known) is on the deny list:
// an entry of digits names a pid, any other an application id.
bool isDenied(const std::vector<std::string>& denied, int64_t pid, const std::string& bundleId);

// Why the request must not be made, or nothing when it may. When the
// application cannot be told the call is refused too.
std::optional<std::string> refusal(Session& session, const Tool& tool, const CompanionRequest& request);

}  // namespace tarnwick::mcp
