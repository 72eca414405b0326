#pragma once
// The tools this server offers: what "tools/list" shows of each (name,
// description, input and output schemas, annotations) and how its
// arguments and the companion's result are read.

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "mcp/tool_requests.h"

namespace tarnwick::mcp {

// How a tool's companion result becomes the call's structured content.
enum class ResultShape {
  Object,  // the result object as it is
  List,    // an array, put under the tool's listKey
  Image,   // a PNG capture: an image block, its facts as structured content
};

// One tool.
struct Tool {
  Json definition;  // as "tools/list" shows it
  RequestMapper mapper;
  ResultShape shape = ResultShape::Object;
  std::string listKey;
};

const std::vector<Tool>& tools();
// The tool of that name, or nullptr.
const Tool* findTool(std::string_view name);

}  // namespace tarnwick::mcp
