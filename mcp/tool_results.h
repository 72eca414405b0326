#pragma once
// The companion's reply to a tool's request made into the "tools/call"
// result: content blocks, structured content, and isError for failures.

#include <string>

#include "common/json.h"
#include "mcp/tool_table.h"

namespace tarnwick::mcp {

// A "tools/call" result. A capture's base64 image travels beside the JSON
// and is put in its place only when the response is written, so that the
// bytes pass through as the companion wrote them.
struct CallResult {
  Json result;
  std::string imageData;
};

// A tool error result (isError) with one text block.
CallResult errorResult(const std::string& text);

// The result of a tool call from the companion's reply line.
CallResult toolResult(const Tool& tool, std::string replyLine);

// The JSON-RPC response line (with its line feed) that carries a result.
std::string responseLine(const Json& id, const CallResult& result);

}  // namespace tarnwick::mcp
