// The runner of acting tools.

#include "common/unicode.h"
#include "mcp/app_guard.h"
#include "mcp/tool_results.h"
#include "mcp/tool_runs.h"
#include "mcp/waiting.h"

namespace tarnwick::mcp {
namespace {

bool inScreenshotSpace(const Json& arguments) {
  auto it = arguments.find("coordinateSpace");
  return it != arguments.end() && it->is_string() && lowerDefault(it->get<std::string>()) == "screenshot";
}

// The request with its points made screen points: point = pixel * scale,
// from the image's origin, with no half-pixel offset.
void toScreen(CompanionRequest& request, const Tool& tool, const View& view) {
  for (const PointArgs& point : tool.points) {
    Json& x = request.params[point.x];
    Json& y = request.params[point.y];
    x = view.originX + x.get<double>() * view.scale;
    y = view.originY + y.get<double>() * view.scale;
  }
}

}  // namespace

CallResult runAction(Session& session, const ToolJob& job) {
  const Tool& tool = *job.tool;
  CompanionRequest request = job.request;
  if (!tool.points.empty() && inScreenshotSpace(job.arguments)) {
    if (!session.view) {
      return errorResult("coordinateSpace \"screenshot\" needs a screenshot or observe image first: take one, or give "
                         "screen points");
    }
    toScreen(request, tool, *session.view);
  }
  if (std::optional<std::string> refused = refusal(session, tool, request)) return errorResult(*refused);
  Answer answer = session.ask(request);
  Json actionResult = answer.ok() ? answer.result : Json();
  CallResult result = toolResult(tool, std::move(answer));
  bool settle = tool.settles && flagOr(job.arguments, "settle", false);
  if (!settle || result.result.value("isError", false)) return result;
  return settledResult(session, tool.definition["name"].get<std::string>(), actionResult);
}

}  // namespace tarnwick::mcp
