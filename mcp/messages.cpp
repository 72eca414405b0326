/*
 * Turns one line from the client into an Incoming: a reply to write, a job for the companion, a
 * key to cancel, or nothing. readMessage parses the line and checks its outer shape, answerRequest
 * validates the id, version and params and picks the method, and callTool maps tool arguments to a
 * companion request. No state is kept between lines, so the order of the lifecycle messages is not
 * enforced here.
 */
#include "mcp/messages.h"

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

Json initializeResult(const Json& params) {
  // A missing protocolVersion becomes null, which matches no supported version and so gets the
  // newest.
  return {{"protocolVersion", negotiateVersion(params.value("protocolVersion", Json()))},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", "tarnwick-mcp"}, {"title", "tarnwick desktop automation"}, {"version", kVersion}}},
          {"instructions",
           "Drives the desktop: look with screenshot, list_windows and ui_tree; act with click, type_text, "
           "press_keys, press_element and set_element_value. Coordinates are in points from the first display's "
           "top-left corner. Take a new ui_tree snapshot when a reference goes stale."}};
}

Json toolList() {
  Json list = Json::array();
  for (const Tool& tool : tools()) list.push_back(tool.definition);
  return {{"tools", list}};
}

// Two kinds of failure leave here: a missing or unknown tool name is a JSON-RPC error, while bad
// arguments give a normal response holding an error result.
Incoming callTool(const Json& id, const Json& params) {
  if (!params.is_object() || !params.contains("name") || !params["name"].is_string()) {
    return {errorLine(id, kInvalidParams, "tools/call needs the tool's 'name'"), {}, {}};
  }
  std::string name = params["name"].get<std::string>();
  const Tool* tool = findTool(name);
  if (!tool) return {errorLine(id, kInvalidParams, "Unknown tool: " + name), {}, {}};
  Json arguments = params.value("arguments", Json::object());
  if (!arguments.is_object()) return {responseLine(id, errorResult("'arguments' must be an object")), {}, {}};
  ToolArgs args(arguments);
  // The mapper reads the arguments through args, which holds the reason when no request comes
  // back.
  std::optional<CompanionRequest> request = tool->mapper(args);
  if (!request) return {responseLine(id, errorResult("invalid arguments: " + args.error())), {}, {}};
  return {std::nullopt, ToolJob{id, idKey(id), tool, std::move(*request)}, std::nullopt};
}

Incoming notification(const std::string& method, const Json& params) {
  if (method == "notifications/cancelled" && params.is_object() && params.contains("requestId")) {
    // Wrapping the value as an id puts it through the same normalisation as a request's own id, so
    // cancelling 7.0 finds the call with key "7".
    Json fake = {{"id", params["requestId"]}};
    if (std::optional<Json> id = requestId(fake)) return {std::nullopt, std::nullopt, idKey(*id)};
  }
  // notifications/initialized and any other notification need nothing.
  return {};
}

Incoming answerRequest(const Json& message) {
  std::optional<Json> id = requestId(message);
  // An id that is present but unusable, such as 1.5 or null, is an error answered with a null id;
  // only a message with no id at all goes on as a notification.
  if (message.contains("id") && !id) return {errorLine(nullptr, kInvalidRequest, "the id must be a string or an integer"), {}, {}};
  // The key must exist, since operator[] on a const object does not add one; readMessage has
  // checked for it.
  const Json& methodValue = message["method"];
  if (!methodValue.is_string() || message.value("jsonrpc", Json()) != "2.0") {
    return {errorLine(id.value_or(nullptr), kInvalidRequest, "not a JSON-RPC 2.0 request"), {}, {}};
  }
  std::string method = methodValue.get<std::string>();
  Json params = message.value("params", Json::object());
  // Tested before the params check, so a notification with odd params still gets no reply;
  // notification() checks their shape itself.
  if (!id) return notification(method, params);
  if (!params.is_object()) return {errorLine(*id, kInvalidParams, "params must be an object"), {}, {}};
  if (method == "initialize") return {resultLine(*id, initializeResult(params)), {}, {}};
  if (method == "ping") return {resultLine(*id, Json::object()), {}, {}};
  if (method == "tools/list") return {resultLine(*id, toolList()), {}, {}};
  if (method == "tools/call") return callTool(*id, params);
  return {errorLine(*id, kMethodNotFound, "Method not found: " + method), {}, {}};
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

std::string_view negotiateVersion(const Json& requested) {
  for (std::string_view version : kProtocolVersions) {
    // An exact match is echoed back; anything else falls through, so "2024-11-05" is answered with
    // "2025-11-25".
    if (requested == version) return version;
  }
  return kProtocolVersions.front();
}

std::string errorLine(const Json& id, int code, const std::string& message) {
  Json response = {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
  return response.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Quotes stay in the key, which keeps the string "7" apart from the number 7.
std::string idKey(const Json& id) { return id.dump(); }

Incoming readMessage(std::string_view line) {
  if (isBlank(line)) return {};
  std::optional<Json> message = parseJson(line);
  // Nothing could be read from the line, not even an id, so the error carries a null one.
  if (!message) return {errorLine(nullptr, kParseError, "Parse error"), {}, {}};
  if (message->is_array()) {
    return {errorLine(nullptr, kInvalidRequest, "batches are not supported: send one message a line"), {}, {}};
  }
  if (!message->is_object()) return {errorLine(nullptr, kInvalidRequest, "not a JSON-RPC 2.0 message"), {}, {}};
  if (message->contains("method")) return answerRequest(*message);
  // A response from the client: this server sends no requests, so none is awaited.
  if (message->contains("result") || message->contains("error")) return {};
  return {errorLine(nullptr, kInvalidRequest, "not a JSON-RPC 2.0 message"), {}, {}};
}

}  // namespace tarnwick::mcp
