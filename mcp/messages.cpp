#include "mcp/messages.h"

#include "mcp/audit.h"
#include "mcp/version.h"

namespace tarnwick::mcp {
namespace {

std::string resultLine(const Json& id, Json result) {
  Json response = {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
  // An indent of -1 keeps the JSON on one line, and line feeds inside strings are escaped, so the
  // added one is the only one. The replace handler substitutes invalid UTF-8, where the default
  // handler would throw.
  return response.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// A request id as MCP allows it: a string or an integer (7.0 reads as 7).
std::optional<Json> requestId(const Json& message) {
  if (!message.contains("id")) return std::nullopt;
  const Json& id = message["id"];
  if (id.is_string()) return id;
  if (std::optional<int64_t> n = exactInt64(id)) return Json(*n);
  return std::nullopt;
}

Json serverInfo() {
  return {{"name", "tarnwick-mcp"}, {"title", "tarnwick desktop automation"}, {"version", kVersion}};
}

const char* const kInstructions =
    "Drives the desktop. Look with observe (a screenshot and the front window's controls in one call), "
    "screenshot, zoom, list_windows and ui_tree; act with click, type_text, press_keys, press_element and "
    "set_element_value, and pass settle: true to get the settled screen back. Coordinates are screen points "
    "unless coordinateSpace is \"screenshot\": then they are pixels of the last screenshot or observe image. "
    "Use wait_for to wait for a text to appear.";

Json initializeResult(const Json& params) {
  return {{"protocolVersion", negotiateVersion(params.value("protocolVersion", Json()))},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", serverInfo()},
          {"instructions", kInstructions}};
}

Json toolList(const Safety& safety) {
  Json list = Json::array();
  for (const Tool& tool : tools()) {
    if (offered(tool, safety)) list.push_back(tool.definition);
  }
  return {{"tools", list}};
}

Incoming callTool(const Json& id, const Json& params, bool modern, const Safety& safety) {
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
    return {errorLine(id, kInvalidParams, "tools/call needs the tool's 'name'"), {}, {}, {}};
  }
  std::string name = params["name"].get<std::string>();
  const Tool* tool = findTool(name);
  if (tool && !offered(*tool, safety)) {
    return {errorLine(id, kInvalidParams, "Unknown tool: " + name + " (tarnwick-mcp runs --read-only)"), {}, {}, {}};
  }
  if (!tool) return {errorLine(id, kInvalidParams, "Unknown tool: " + name), {}, {}, {}};
  Json arguments = params.value("arguments", Json::object());
  auto answer = [&](const std::string& text) {
    CallResult result = errorResult(text);
    return Incoming{responseLine(id, result, modern), {}, {}, auditLine(name, arguments, result)};
  };
  if (!arguments.is_object()) return answer("'arguments' must be an object");
  ToolArgs args(arguments);
  std::optional<CompanionRequest> request = tool->mapper(args);
  if (request) readExtras(*tool, args);
  if (!request || !args.ok()) return answer("invalid arguments: " + args.error());
  return {std::nullopt, ToolJob{id, idKey(id), tool, std::move(*request), arguments, modern}, std::nullopt, {}};
}

Incoming notification(const std::string& method, const Json& params) {
  if (method == "notifications/cancelled" && params.is_object() && params.contains("requestId")) {
    Json fake = {{"id", params["requestId"]}};
    if (std::optional<Json> id = requestId(fake)) return {std::nullopt, std::nullopt, idKey(*id), {}};
  }
  // notifications/initialized and any other notification need nothing.
  return {};
}

Incoming reply(std::string line) { return {std::move(line), {}, {}, {}}; }

Incoming answerRequest(const Json& message, const Safety& safety) {
  std::optional<Json> id = requestId(message);
  if (message.contains("id") && !id) return reply(errorLine(nullptr, kInvalidRequest, "the id must be a string or an integer"));
  const Json& methodValue = message["method"];
  if (!methodValue.is_string() || message.value("jsonrpc", Json()) != "2.0") {
    return reply(errorLine(id.value_or(nullptr), kInvalidRequest, "not a JSON-RPC 2.0 request"));
  }
  std::string method = methodValue.get<std::string>();
  Json params = message.value("params", Json::object());
  if (!id) return notification(method, params);
  if (!params.is_object()) return reply(errorLine(*id, kInvalidParams, "params must be an object"));
  // Every request of the new era is checked on its own, not only the first.
  Era era = requestEra(method, params);
  if (era.errorCode) return reply(errorLine(*id, *era.errorCode, era.errorMessage, era.errorData));
  if (method == "server/discover") return reply(resultLine(*id, discoverResult(serverInfo(), kInstructions)));
  if (method == "initialize") return reply(resultLine(*id, initializeResult(params)));
  if (method == "ping") return reply(resultLine(*id, era.modern ? modernResult(Json::object(), false) : Json::object()));
  if (method == "tools/list") {
    Json list = toolList(safety);
    return reply(resultLine(*id, era.modern ? modernResult(std::move(list), true) : std::move(list)));
  }
  if (method == "tools/call") return callTool(*id, params, era.modern, safety);
  return reply(errorLine(*id, kMethodNotFound, "Method not found: " + method));
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

bool offered(const Tool& tool, const Safety& safety) {
  return !safety.readOnly || tool.definition["annotations"].value("readOnlyHint", false);
}

std::string_view negotiateVersion(const Json& requested) {
  for (std::string_view version : kProtocolVersions) {
    // An exact match is echoed back; anything else falls through, so "2024-11-05" is answered with
    // "2025-11-25".
    if (requested == version) return version;
  }
  return kProtocolVersions.front();
}

std::string errorLine(const Json& id, int code, const std::string& message, const Json& data) {
  Json error = {{"code", code}, {"message", message}};
  if (!data.is_null()) error["data"] = data;
  Json response = {{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(error)}};
  return response.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Quotes stay in the key, which keeps the string "7" apart from the number 7.
std::string idKey(const Json& id) { return id.dump(); }

Incoming readMessage(std::string_view line, const Safety& safety) {
  if (isBlank(line)) return {};
  std::optional<Json> message = parseJson(line);
  if (!message) return reply(errorLine(nullptr, kParseError, "Parse error"));
  if (message->is_array()) {
    return reply(errorLine(nullptr, kInvalidRequest, "batches are not supported: send one message a line"));
  }
  if (!message->is_object()) return reply(errorLine(nullptr, kInvalidRequest, "not a JSON-RPC 2.0 message"));
  if (message->contains("method")) return answerRequest(*message, safety);
  // A response from the client: this server sends no requests, so none is awaited.
  if (message->contains("result") || message->contains("error")) return {};
  return reply(errorLine(nullptr, kInvalidRequest, "not a JSON-RPC 2.0 message"));
}

}  // namespace tarnwick::mcp
