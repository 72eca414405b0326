#pragma once
// The tools this server offers: what "tools/list" shows of each (name,
// description, input and output schemas, annotations), how its arguments
// are read and how its call is run.

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "mcp/call_result.h"
#include "mcp/tool_args.h"
#include "mcp/tool_requests.h"

namespace tarnwick::mcp {

class Session;
struct ToolJob;

// How a tool's companion result becomes the call's structured content.
enum class ResultShape {
  Object,  // the result object as it is
  List,    // an array, put under the tool's listKey
};

// Which application a call acts on, for --deny-app.
enum class Target {
  None,     // none: the tool only looks
  Named,    // the one its pid or bundleId names (the front one without them)
  Point,    // the one whose window lies under its points
  Front,    // the frontmost one, which gets the keyboard
  Element,  // the one its element reference belongs to
};

// Runs one call on the worker's side.
using ToolRunner = CallResult (*)(Session& session, const ToolJob& job);

// A point a tool takes: the names of its two coordinates.
struct PointArgs {
  const char* x;
  const char* y;
};

// One tool.
struct Tool {
  Json definition;  // as "tools/list" shows it
  RequestMapper mapper;
  ResultShape shape = ResultShape::Object;
  std::string listKey;
  ToolRunner run = nullptr;  // nullptr: the one request, its result
  Target target = Target::None;
  bool settles = false;            // takes "settle"
  std::vector<PointArgs> points;   // takes "coordinateSpace" for these
};

const std::vector<Tool>& tools();
// The tool of that name, or nullptr.
const Tool* findTool(std::string_view name);

// Checks the arguments every tool of a kind shares: settle and coordinateSpace.
void readExtras(const Tool& tool, ToolArgs& args);

}  // namespace tarnwick::mcp
