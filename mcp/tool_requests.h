#pragma once
// Each tool's arguments read into the one companion request it becomes.

#include <optional>
#include <string>

#include "common/json.h"
#include "mcp/tool_args.h"

namespace tarnwick::mcp {

// One request for the companion: its method and parameters.
struct CompanionRequest {
  // The companion's own name for the action, which can differ from the tool's: press_keys becomes
  // "press-key".
  std::string method;
  // Starts as an empty object because a default-made Json is null, which does not equal "{}".
  Json params = Json::object();
  bool operator==(const CompanionRequest&) const = default;
};

// A tool's reader: the request, or nothing with the reason in args.error().
using RequestMapper = std::optional<CompanionRequest> (*)(ToolArgs& args);

std::optional<CompanionRequest> screenshotRequest(ToolArgs& args);
std::optional<CompanionRequest> listWindowsRequest(ToolArgs& args);
std::optional<CompanionRequest> listApplicationsRequest(ToolArgs& args);
std::optional<CompanionRequest> frontmostApplicationRequest(ToolArgs& args);
std::optional<CompanionRequest> focusApplicationRequest(ToolArgs& args);
std::optional<CompanionRequest> focusWindowRequest(ToolArgs& args);
std::optional<CompanionRequest> windowActionRequest(ToolArgs& args);
std::optional<CompanionRequest> clickRequest(ToolArgs& args);
std::optional<CompanionRequest> dragRequest(ToolArgs& args);
std::optional<CompanionRequest> scrollRequest(ToolArgs& args);
std::optional<CompanionRequest> typeTextRequest(ToolArgs& args);
std::optional<CompanionRequest> pressKeysRequest(ToolArgs& args);
std::optional<CompanionRequest> pasteTextRequest(ToolArgs& args);
std::optional<CompanionRequest> uiTreeRequest(ToolArgs& args);
std::optional<CompanionRequest> findElementRequest(ToolArgs& args);
std::optional<CompanionRequest> focusedElementRequest(ToolArgs& args);
std::optional<CompanionRequest> pressElementRequest(ToolArgs& args);
std::optional<CompanionRequest> setElementValueRequest(ToolArgs& args);
std::optional<CompanionRequest> selectMenuItemRequest(ToolArgs& args);
std::optional<CompanionRequest> fileDialogRequest(ToolArgs& args);
std::optional<CompanionRequest> inputSourcesRequest(ToolArgs& args);
std::optional<CompanionRequest> permissionsRequest(ToolArgs& args);
std::optional<CompanionRequest> inputActivityRequest(ToolArgs& args);
std::optional<CompanionRequest> zoomRequest(ToolArgs& args);
std::optional<CompanionRequest> observeRequest(ToolArgs& args);
std::optional<CompanionRequest> waitForRequest(ToolArgs& args);

}  // namespace tarnwick::mcp
