/*
 * Checks the tool table and its argument mappers without starting a server or a companion. The map
 * helper looks a tool up by name, parses the arguments and runs the tool's mapper, giving back the
 * request and the reader's error text. Two tests feed it rows of cases, one for accepted calls and
 * one for refused ones. A third walks the table itself and inspects the definition of every tool.
 */
#include <gtest/gtest.h>

#include "mcp/tool_table.h"

namespace tarnwick::mcp {
namespace {

// Maps a call's arguments the way "tools/call" does.
std::optional<CompanionRequest> map(const char* tool, const char* arguments, std::string* error = nullptr) {
  const Tool* found = findTool(tool);
  EXPECT_TRUE(found) << tool;
  // Needs a variable of its own: the reader keeps a reference to it, and a temporary would be gone
  // before the mapper runs.
  Json args = Json::parse(arguments);
  ToolArgs reader(args);
  std::optional<CompanionRequest> request = found->mapper(reader);
  // Copied out because the reader ends with this function. The text is empty after a successful
  // mapping.
  if (error) *error = reader.error();
  return request;
}

// Both arguments and params are JSON texts. The expected parameters are parsed before they are
// compared, so key order and spacing in a row do not matter.
struct MappingCase {
  const char* tool;
  const char* arguments;
  const char* method;
  const char* params;
};

TEST(ToolRequests, MapArgumentsToCompanionRequests) {
  // Besides plain copies, the rows fix the conversions: "Resize" comes out as "resize" and its
  // stray x is dropped, "RIGHT" becomes "right", and a click without button and count gets "left"
  // and 1. An empty text for set_element_value is kept, and ui_tree with maxElements alone sends
  // no maxDepth.
  const MappingCase cases[] = {
      {"screenshot", "{}", "capture-frame", "{}"},
      {"screenshot", R"({"pid":812})", "capture-window", R"({"pid":812})"},
      {"screenshot", R"({"bundleId":"org.example.Editor"})", "capture-window", R"({"bundleId":"org.example.Editor"})"},
      {"list_windows", "{}", "windows-list", "{}"},
      {"list_applications", "{}", "list-applications", "{}"},
      {"frontmost_application", "{}", "frontmost-app", "{}"},
      {"focus_application", R"({"bundleId":"org.example.Viewer"})", "focus-app", R"({"bundleId":"org.example.Viewer"})"},
      {"focus_window", R"({"pid":900,"windowId":44})", "window-op", R"({"pid":900,"windowId":44,"op":"focus"})"},
      {"window_action", R"({"pid":812,"windowId":31,"op":"move","x":200,"y":-5})", "window-op",
       R"({"pid":812,"windowId":31,"op":"move","x":200,"y":-5})"},
      {"window_action", R"({"pid":812,"windowId":31,"op":"Resize","width":640,"height":480,"x":1})", "window-op",
       R"({"pid":812,"windowId":31,"op":"resize","width":640,"height":480})"},
      {"click", R"({"x":740.5,"y":652})", "click", R"({"x":740.5,"y":652,"button":"left","clickCount":1})"},
      {"click", R"({"x":1,"y":2,"button":"RIGHT","count":2})", "click",
       R"({"x":1,"y":2,"button":"right","clickCount":2})"},
      {"drag", R"({"fromX":1,"fromY":2,"toX":3,"toY":4,"durationMs":200})", "drag",
       R"({"fromX":1,"fromY":2,"toX":3,"toY":4,"durationMs":200})"},
      {"scroll", R"({"x":400,"y":300,"deltaY":-120})", "scroll", R"({"x":400,"y":300,"deltaY":-120})"},
      {"type_text", R"({"text":"café 🙂"})", "type-text", R"({"text":"café 🙂"})"},
      {"press_keys", R"({"keys":"ctrl+shift+t"})", "press-key", R"({"keyCode":17,"modifiers":["ctrl","shift"]})"},
      {"press_keys", R"({"keys":"Return"})", "press-key", R"({"keyCode":36,"modifiers":[]})"},
      {"paste_text", R"({"text":"hello"})", "paste-text", R"({"text":"hello"})"},
      {"ui_tree", R"({"maxElements":5})", "ax-tree", R"({"maxElements":5})"},
      {"find_element", R"({"text":"save","role":"AXButton","mode":"text"})", "ax-find",
       R"({"text":"save","role":"AXButton","mode":"text"})"},
      {"focused_element", "{}", "ax-focused", "{}"},
      {"focused_element", R"({"x":710,"y":650.5})", "ax-focused", R"({"x":710,"y":650.5})"},
      {"press_element", R"({"ref":"ax1:812:ab194a8f:5"})", "ax-press", R"({"ref":"ax1:812:ab194a8f:5"})"},
      {"set_element_value", R"({"ref":"ax1:812:9eb30d06:0","text":""})", "ax-set-value",
       R"({"ref":"ax1:812:9eb30d06:0","text":""})"},
      {"select_menu_item", R"({"path":["File","Save As..."]})", "menu-select", R"({"path":["File","Save As..."]})"},
      {"file_dialog", R"({"path":"~/Documents"})", "file-dialog", R"({"path":"~/Documents"})"},
      {"input_sources", "{}", "input-source", "{}"},
      {"input_sources", R"({"action":"select","id":"org.example.keylayout.Dvorak"})", "select-input-source",
       R"({"id":"org.example.keylayout.Dvorak"})"},
      {"input_sources", R"({"action":"ascii"})", "ensure-ascii-input", "{}"},
      {"permissions", "{}", "get-permissions", "{}"},
      {"permissions", R"({"request":"screen-capture"})", "request-permission", R"({"kind":"screen-capture"})"},
      {"input_activity", "{}", "input-activity", "{}"},
  };
  for (const MappingCase& c : cases) {
    std::string error;
    std::optional<CompanionRequest> request = map(c.tool, c.arguments, &error);
    // ASSERT ends the test here on an empty result, since the lines below dereference the request.
    // The message includes the mapper's reason.
    ASSERT_TRUE(request) << c.tool << " " << c.arguments << ": " << error;
    // The rows share one loop, so the tool and its arguments are printed to show which row failed.
    EXPECT_EQ(request->method, c.method) << c.tool << " " << c.arguments;
    EXPECT_EQ(request->params, Json::parse(c.params)) << c.tool << " " << c.arguments;
  }
}

// The error is the whole expected message, not a part of it.
struct RefusalCase {
  const char* tool;
  const char* arguments;
  const char* error;
};

TEST(ToolRequests, RefuseUnusableArgumentsNamingThem) {
  // The rows cover missing arguments, wrong types, values out of range and unlisted choices.
  // Several sit just outside a limit: count 4 for 1 to 3, pid 0 and maxElements 0 for a lowest
  // value of 1. Others break a rule between arguments, such as focus_application without a name or
  // focused_element with x alone.
  const RefusalCase cases[] = {
      {"click", R"({"y":1})", "missing argument 'x'"},
      {"click", R"({"x":"1","y":1})", "'x' must be a finite number"},
      {"click", R"({"x":1,"y":1,"count":4})", "'count' must be an integer from 1 to 3"},
      {"click", R"({"x":1,"y":1,"count":1.5})", "'count' must be an integer from 1 to 3"},
      {"click", R"({"x":1,"y":1,"button":"left-ish"})", "'button' must be one of left, right, middle"},
      {"screenshot", R"({"pid":0})", "'pid' must be an integer from 1 to 2147483647"},
      {"screenshot", R"({"bundleId":""})", "'bundleId' must not be empty"},
      {"focus_application", "{}", "give 'pid' or 'bundleId'"},
      {"window_action", R"({"pid":812,"windowId":31,"op":"move","x":10.5,"y":0})",
       "'x' must be an integer from -2147483648 to 2147483647"},
      {"window_action", R"({"pid":812,"windowId":31,"op":"resize","width":640})", "missing argument 'height'"},
      {"window_action", R"({"pid":812,"windowId":31,"op":"close"})", "'op' must be one of focus, move, resize"},
      {"drag", R"({"fromX":1,"fromY":2,"toX":3})", "missing argument 'toY'"},
      {"drag", R"({"fromX":1,"fromY":2,"toX":3,"toY":4,"durationMs":5000})",
       "'durationMs' must be an integer from 150 to 3000"},
      {"type_text", R"({"text":""})", "'text' must not be empty"},
      {"type_text", R"({"text":5})", "'text' must be a string"},
      {"press_keys", R"({"keys":"hyper+a"})", "'keys': 'hyper' is not a modifier"},
      {"press_keys", "{}", "missing argument 'keys'"},
      {"ui_tree", R"({"maxElements":0})", "'maxElements' must be an integer from 1 to 400"},
      {"focused_element", R"({"x":1})", "give both 'x' and 'y', or neither"},
      {"set_element_value", R"({"ref":"ax1:812:9eb30d06:0"})", "missing argument 'text'"},
      {"select_menu_item", R"({"path":[]})", "'path' must be a list of 1 to 6 strings"},
      {"select_menu_item", R"({"path":["File",3]})", "'path' must be a list of 1 to 6 strings"},
      {"input_sources", R"({"action":"select"})", "missing argument 'id'"},
      {"permissions", R"({"request":"camera"})", "'request' must be one of accessibility, screen-capture"},
  };
  for (const RefusalCase& c : cases) {
    std::string error;
    // EXPECT lets the remaining rows run after a failure.
    EXPECT_FALSE(map(c.tool, c.arguments, &error)) << c.tool << " " << c.arguments;
    // Compares the text as well, because a refusal for some other reason would also give an empty
    // request.
    EXPECT_EQ(error, c.error) << c.tool << " " << c.arguments;
  }
}

// Walks the live table, so a tool added later is checked without a new row here.
TEST(ToolRequests, EveryToolHasSchemasAndAnnotations) {
  for (const Tool& tool : tools()) {
    const Json& d = tool.definition;
    // Adds the tool's name to failures within this pass of the loop.
    SCOPED_TRACE(d["name"].dump());
    EXPECT_EQ(d["inputSchema"]["type"], "object");
    // Checks the kind of value only, since look-only tools say true and the others false.
    EXPECT_TRUE(d["annotations"]["readOnlyHint"].is_boolean());
    EXPECT_FALSE(d["description"].get<std::string>().empty());
    // Every tool returns data or an outcome, so every tool has an output schema.
    EXPECT_EQ(d["outputSchema"]["type"], "object");
    // A tool without arguments has an empty properties object, so this loop does nothing for it.
    for (const auto& [name, schema] : d["inputSchema"]["properties"].items()) {
      EXPECT_TRUE(schema.contains("type")) << name;
    }
  }
}

}  // namespace
}  // namespace tarnwick::mcp
