#pragma once
// Tool results: the companion's answer made into a "tools/call" result
// (content blocks, structured content, isError for failures), and the
// response line that carries one.

#include <string>

#include "common/json.h"
#include "mcp/call_result.h"
#include "mcp/session.h"
#include "mcp/tool_table.h"

namespace tarnwick::mcp {

// A tool error result (isError) with one text block.
CallResult errorResult(const std::string& text);

// A success with a text block and structured content.
CallResult textResult(const std::string& text, Json structured);

// A success with a PNG image block (base64), a text block and structured content.
CallResult imageResult(std::string base64, const std::string& text, Json structured);

// Failures the companion reports inside a successful reply.
bool isFailure(const Json& result);

// The result of a one-request tool from the companion's answer.
CallResult toolResult(const Tool& tool, Answer answer);

// The JSON-RPC response line (with its line feed) that carries a result;
// a result of the new era is marked as complete.
std::string responseLine(const Json& id, const CallResult& result, bool modern = false);

}  // namespace tarnwick::mcp
