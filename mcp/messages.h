#pragma once
// The MCP messages a client sends, read one line at a time: JSON-RPC 2.0
// framing and errors, the lifecycle ("initialize", "ping"), "tools/list",
// and "tools/call" turned into a job for the companion.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "mcp/eras.h"
#include "mcp/options.h"
#include "mcp/tool_results.h"
#include "mcp/tool_table.h"

namespace tarnwick::mcp {

// JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;

// A tool call whose arguments were read, waiting for the companion.
struct ToolJob {
  Json id;          // the client's request id
  std::string key;  // the id as compact JSON, to match cancellations
  const Tool* tool = nullptr;
  CompanionRequest request;
  Json arguments = Json::object();  // as the client gave them
  bool modern = false;              // a 2026-07-28 request: its result carries resultType
};

// What one line from the client asks of the server; any or none of these.
struct Incoming {
  std::optional<std::string> reply;   // a response line to write now
  std::optional<ToolJob> job;         // a call for the companion
  std::optional<std::string> cancel;  // the key of a request to drop
  std::optional<Json> audit;          // the audit line of a call answered at once
};

Incoming readMessage(std::string_view line, const Safety& safety = {});

// The tools the client is offered.
bool offered(const Tool& tool, const Safety& safety);

// The protocol version to answer an "initialize" that asks for this one.
std::string_view negotiateVersion(const Json& requested);

// A JSON-RPC error response line.
std::string errorLine(const Json& id, int code, const std::string& message, const Json& data = nullptr);

// The id as a key for matching cancellations ("7", "\"a\"").
std::string idKey(const Json& id);

}  // namespace tarnwick::mcp
