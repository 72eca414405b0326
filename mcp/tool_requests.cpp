#include "mcp/tool_requests.h"

#include <limits>

#include "mcp/chord.h"

namespace tarnwick::mcp {
namespace {

constexpr int64_t kMaxPid = std::numeric_limits<int32_t>::max();
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMinInt32 = std::numeric_limits<int32_t>::min();
// 2^32 - 1, the largest unsigned 32-bit value, which needs the 64-bit type here.
constexpr int64_t kMaxWindowId = 4294967295;

std::optional<CompanionRequest> request(const ToolArgs& args, std::string method, Json params = Json::object()) {
  // Stops parameters that hold a fallback for a bad value. With count 4, clickRequest has already
  // stored clickCount 1 when it gets here, and this test keeps that click from being sent.
  if (!args.ok()) return std::nullopt;
  return CompanionRequest{std::move(method), std::move(params)};
}

// Copies the arguments that were given into the parameters.
template <typename T>
void put(Json& params, const char* name, const std::optional<T>& value) {
  // An absent argument leaves its key out of the request; it is not sent as null.
  if (value) params[name] = *value;
}

// An application named by "pid" or "bundleId"; at least one is required.
Json applicationParams(ToolArgs& args) {
  Json params = Json::object();
  put(params, "pid", args.integer("pid", false, 1, kMaxPid));
  put(params, "bundleId", args.string("bundleId", false, 1));
  // Looks at what was stored, so either name is enough. If both are given, both are sent.
  if (args.ok() && params.empty()) args.fail("give 'pid' or 'bundleId'");
  return params;
}

}  // namespace

std::optional<CompanionRequest> screenshotRequest(ToolArgs& args) {
  args.integer("maxWidth", false, 16, 8192);
  args.integer("maxHeight", false, 16, 8192);
  if (!args.has("pid") && !args.has("bundleId")) return request(args, "capture-frame");
  Json params = applicationParams(args);
  return request(args, "capture-window", params);
}

std::optional<CompanionRequest> listWindowsRequest(ToolArgs& args) { return request(args, "windows-list"); }

std::optional<CompanionRequest> listApplicationsRequest(ToolArgs& args) { return request(args, "list-applications"); }

std::optional<CompanionRequest> frontmostApplicationRequest(ToolArgs& args) { return request(args, "frontmost-app"); }

std::optional<CompanionRequest> focusApplicationRequest(ToolArgs& args) {
  Json params = applicationParams(args);
  return request(args, "focus-app", params);
}

std::optional<CompanionRequest> focusWindowRequest(ToolArgs& args) {
  // With this fixed op the request equals the one windowActionRequest makes for op "focus".
  Json params = {{"op", "focus"}};
  put(params, "pid", args.integer("pid", true, 1, kMaxPid));
  put(params, "windowId", args.integer("windowId", true, 0, kMaxWindowId));
  return request(args, "window-op", params);
}

std::optional<CompanionRequest> windowActionRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "pid", args.integer("pid", true, 1, kMaxPid));
  put(params, "windowId", args.integer("windowId", true, 0, kMaxWindowId));
  std::optional<std::string> op = args.oneOf("op", true, {"focus", "move", "resize"});
  put(params, "op", op);
  // oneOf has already lowered the case, so "Resize" matches below. After a missing or unlisted op
  // the optional is empty and equals neither text, so no further argument is read. Coordinates
  // given with "resize" are ignored.
  if (op == "move") {
    put(params, "x", args.integer("x", true, kMinInt32, kMaxInt32));
    put(params, "y", args.integer("y", true, kMinInt32, kMaxInt32));
  } else if (op == "resize") {
    put(params, "width", args.integer("width", true, 1, kMaxInt32));
    put(params, "height", args.integer("height", true, 1, kMaxInt32));
  }
  return request(args, "window-op", params);
}

std::optional<CompanionRequest> clickRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "x", args.number("x", true));
  put(params, "y", args.number("y", true));
  // Button and count are sent even when absent: {"x":740.5,"y":652} goes out with button "left"
  // and clickCount 1. The tool's "count" is renamed to "clickCount" for the companion.
  params["button"] = args.oneOf("button", false, {"left", "right", "middle"}).value_or("left");
  params["clickCount"] = args.integer("count", false, 1, 3).value_or(1);
  return request(args, "click", params);
}

std::optional<CompanionRequest> dragRequest(ToolArgs& args) {
  Json params = Json::object();
  for (const char* name : {"fromX", "fromY", "toX", "toY"}) put(params, name, args.number(name, true));
  // No default is filled in here; without the argument the request carries no duration.
  put(params, "durationMs", args.integer("durationMs", false, 150, 3000));
  return request(args, "drag", params);
}

std::optional<CompanionRequest> scrollRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "x", args.number("x", true));
  put(params, "y", args.number("y", true));
  // Either amount may be missing, or both. They must be whole numbers, while the point may have
  // fractions.
  put(params, "deltaX", args.integer("deltaX", false, kMinInt32, kMaxInt32));
  put(params, "deltaY", args.integer("deltaY", false, kMinInt32, kMaxInt32));
  return request(args, "scroll", params);
}

std::optional<CompanionRequest> typeTextRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "text", args.string("text", true, 1));
  return request(args, "type-text", params);
}

std::optional<CompanionRequest> pressKeysRequest(ToolArgs& args) {
  // No minimum length is given, so parseChord judges an empty text too.
  std::optional<std::string> keys = args.string("keys", true);
  // parseChord needs a text, so this mapper stops early; the error is already recorded in args.
  if (!keys) return std::nullopt;
  ChordResult parsed = parseChord(*keys);
  if (!parsed.chord) {
    args.fail(parsed.error);
    return std::nullopt;
  }
  // "ctrl+shift+t" becomes keyCode 17 with modifiers ["ctrl","shift"], and "Return" becomes
  // keyCode 36 with an empty list.
  Json params = {{"keyCode", parsed.chord->keyCode}, {"modifiers", parsed.chord->modifiers}};
  return request(args, "press-key", params);
}

std::optional<CompanionRequest> pasteTextRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "text", args.string("text", true, 1));
  return request(args, "paste-text", params);
}

std::optional<CompanionRequest> uiTreeRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "maxElements", args.integer("maxElements", false, 1, 400));
  // Depth may be 0, while at least one element must be asked for. Absent limits are left out of
  // the request.
  put(params, "maxDepth", args.integer("maxDepth", false, 0, 4));
  return request(args, "ax-tree", params);
}

std::optional<CompanionRequest> findElementRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "text", args.string("text", true, 1));
  put(params, "role", args.string("role", false, 1));
  put(params, "mode", args.oneOf("mode", false, {"element", "text"}));
  return request(args, "ax-find", params);
}

std::optional<CompanionRequest> focusedElementRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "x", args.number("x", false));
  put(params, "y", args.number("y", false));
  // A size of 1 means one coordinate without the other. If the other was given but unusable, ok()
  // is already false and its own message stands.
  if (args.ok() && params.size() == 1) args.fail("give both 'x' and 'y', or neither");
  return request(args, "ax-focused", params);
}

std::optional<CompanionRequest> pressElementRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "ref", args.string("ref", true, 1));
  return request(args, "ax-press", params);
}

std::optional<CompanionRequest> setElementValueRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "ref", args.string("ref", true, 1));
  // Required, but without a minimum length: an empty text is a valid new value, while a missing
  // one is an error.
  put(params, "text", args.string("text", true));
  return request(args, "ax-set-value", params);
}

std::optional<CompanionRequest> selectMenuItemRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "path", args.strings("path", true, 1, 6));
  // applicationParams is not used here because a menu path without an application is a complete
  // request.
  put(params, "pid", args.integer("pid", false, 1, kMaxPid));
  return request(args, "menu-select", params);
}

std::optional<CompanionRequest> fileDialogRequest(ToolArgs& args) {
  Json params = Json::object();
  put(params, "path", args.string("path", true, 1));
  return request(args, "file-dialog", params);
}

std::optional<CompanionRequest> inputSourcesRequest(ToolArgs& args) {
  // An unlisted action also falls back to "current", but its error is recorded, so request gives
  // nothing at the end.
  std::string action = args.oneOf("action", false, {"current", "select", "ascii"}).value_or("current");
  if (action == "select") {
    Json params = Json::object();
    // Read only for "select", so the other actions do not fail for want of an id.
    put(params, "id", args.string("id", true, 1));
    return request(args, "select-input-source", params);
  }
  return request(args, action == "ascii" ? "ensure-ascii-input" : "input-source");
}

std::optional<CompanionRequest> permissionsRequest(ToolArgs& args) {
  std::optional<std::string> kind = args.oneOf("request", false, {"accessibility", "screen-capture"});
  // An unlisted permission such as "camera" also arrives here without a kind. The recorded error
  // then makes request return nothing, so no query is sent in its place.
  if (!kind) return request(args, "get-permissions");
  return request(args, "request-permission", {{"kind", *kind}});
}

std::optional<CompanionRequest> inputActivityRequest(ToolArgs& args) { return request(args, "input-activity"); }

std::optional<CompanionRequest> zoomRequest(ToolArgs& args) {
  args.number("x", true);
  args.number("y", true);
  for (const char* side : {"width", "height"}) {
    std::optional<double> length = args.number(side, true);
    if (length && !(*length >= 1)) args.fail(std::string("'") + side + "' must be at least 1");
  }
  return request(args, "capture-frame");
}

std::optional<CompanionRequest> observeRequest(ToolArgs& args) {
  args.integer("maxElements", false, 1, 400);
  return request(args, "capture-frame");
}

std::optional<CompanionRequest> waitForRequest(ToolArgs& args) {
  Json params = {{"mode", "text"}};
  put(params, "text", args.string("text", true, 1));
  args.integer("timeoutMs", false, 0, 20000);
  return request(args, "ax-find", params);
}

}  // namespace tarnwick::mcp
