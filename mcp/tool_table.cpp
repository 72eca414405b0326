#include "mcp/tool_table.h"

#include "mcp/tool_runs.h"

namespace tarnwick::mcp {
namespace {

// JSON Schema pieces; every schema describes an object.
Json objectSchema(Json properties, std::vector<std::string> required = {}) {
  // "{}" makes a null, not an empty object.
  if (properties.is_null()) properties = Json::object();
  Json schema = {{"type", "object"}, {"properties", std::move(properties)}};
  // Left out when there is nothing to require, as for screenshot, where "{}" is a complete call.
  if (!required.empty()) schema["required"] = required;
  return schema;
}
// Carries no limits, in line with ToolArgs::number, which takes any finite value. Coordinates use
// it, so 740.5 is fine.
Json numberArg(const char* description) { return {{"type", "number"}, {"description", description}}; }
// Both limits are allowed values, as in ToolArgs::integer. The same numbers stand in the mapper:
// click's count is 1 to 3 here and in clickRequest.
Json integerArg(const char* description, int64_t min, int64_t max) {
  return {{"type", "integer"}, {"description", description}, {"minimum", min}, {"maximum", max}};
}
Json stringArg(const char* description, size_t minLength = 0) {
  Json schema = {{"type", "string"}, {"description", description}};
  // A minimum of 0 says nothing, so it is left out. The text of set_element_value relies on this,
  // since it may be empty.
  if (minLength > 0) schema["minLength"] = minLength;
  return schema;
}
// Clients see the lower-case spellings only, although ToolArgs::oneOf also accepts other letter
// cases. The values must match the mapper's list, or a client would be offered a choice that is
// then refused.
Json choice(const char* description, std::vector<std::string> values) {
  return {{"type", "string"}, {"description", description}, {"enum", values}};
}
// This and the next few helpers describe fields of results. They carry no description because the
// field names and the tool's own text have to explain them.
Json boolean() { return {{"type", "boolean"}}; }
Json text() { return {{"type", "string"}}; }
Json whole() { return {{"type", "integer"}}; }
Json real() { return {{"type", "number"}}; }
// JSON Schema allows a list of types. A field of this kind can be required and still be null,
// which input_activity uses for times that are unknown.
Json maybeWhole() { return {{"type", {"integer", "null"}}}; }
// Sets no limits on the number of items.
Json list(Json items) { return {{"type", "array"}, {"items", std::move(items)}}; }

// Hints for clients: look-only tools, which read the local desktop only;
// tools that change things, whether repeating a call changes nothing more,
// and (for input into applications) that what they set off may reach past
// the desktop, as a click on "Send" does.
Json looks() { return {{"readOnlyHint", true}, {"openWorldHint", false}}; }
Json acts(bool destructive, bool idempotent, bool openWorld = false) {
  return {{"readOnlyHint", false},
          {"destructiveHint", destructive},
          {"idempotentHint", idempotent},
          {"openWorldHint", openWorld}};
}
Json inputs(bool destructive) { return acts(destructive, false, true); }

// The parameters are the names of the two size fields, because the companion's replies differ: a
// control's frame uses w and h, while a screenshot's bounds use width and height. All four fields
// are required under whichever names are chosen.
Json frame(const char* w = "w", const char* h = "h") {
  return objectSchema({{"x", real()}, {"y", real()}, {w, real()}, {h, real()}}, {"x", "y", w, h});
}
// For tools that report nothing beyond success. A result with ok false never reaches a client in
// this form, because toolResult turns it into an error without structured content.
Json outcome() { return objectSchema({{"ok", boolean()}}, {"ok"}); }
// The upper limit equals kMaxPid in the mappers, the largest signed 32-bit value.
Json pidArg() { return integerArg("process id of the application (from list_applications or list_windows)", 1, 2147483647); }
Json bundleIdArg() { return stringArg("the application's identifier (bundleId from list_applications)", 1); }
// Starts at 0, unlike a process id, and ends at the mappers' kMaxWindowId.
Json windowIdArg() { return integerArg("window id from list_windows", 0, 4294967295); }

Tool tool(const char* name, const char* title, const char* description, Json input, Json annotations,
          RequestMapper mapper, Json output = nullptr) {
  Json definition = {{"name", name},
                     {"title", title},
                     {"description", description},
                     {"inputSchema", std::move(input)},
                     {"annotations", std::move(annotations)}};
  definition["annotations"]["title"] = title;
  if (!output.is_null()) definition["outputSchema"] = std::move(output);
  Tool t;
  t.definition = std::move(definition);
  t.mapper = mapper;
  return t;
}

// Takes the entry by value and returns it changed, so it can be wrapped around a call to tool
// inside a list. The list key matters only for ResultShape::List, where toolResult wraps the
// companion's array under it.
Tool withShape(Tool t, ResultShape shape, std::string listKey = "") {
  t.shape = shape;
  t.listKey = std::move(listKey);
  return t;
}

Tool runBy(Tool t, ToolRunner run) {
  t.run = run;
  return t;
}

// An acting tool: whom it acts on, whether it settles, which points it takes.
Tool acting(Tool t, Target target, bool settles = false, std::vector<PointArgs> points = {}) {
  t.run = runAction;
  t.target = target;
  t.settles = settles;
  t.points = std::move(points);
  Json& properties = t.definition["inputSchema"]["properties"];
  if (!t.points.empty()) {
    properties["coordinateSpace"] = choice(
        "screen: points (default); screenshot: pixels of the last screenshot or observe image", {"screen", "screenshot"});
  }
  if (settles) {
    properties["settle"] = {{"type", "boolean"}, {"description", "then wait for the screen to settle and return observe's result"}};
    Json& output = t.definition["outputSchema"]["properties"];
    for (const char* key : {"width", "height"}) output[key] = whole();
    for (const char* key : {"scale", "screenWidth", "screenHeight"}) output[key] = real();
    output["settled"] = boolean();
    output["elements"] = list(Json::object());
  }
  return t;
}

// The facts of an image the tools return, in pixels and screen points.
Json imageFacts(Json extra = Json::object(), std::vector<std::string> required = {}) {
  Json properties = {{"width", whole()}, {"height", whole()}, {"scale", real()}, {"screenWidth", real()}, {"screenHeight", real()}};
  for (auto& [key, value] : extra.items()) properties[key] = value;
  for (const char* key : {"width", "height", "scale", "screenWidth", "screenHeight"}) required.push_back(key);
  return objectSchema(properties, required);
}

Json observeOutput() {
  Json control = objectSchema({{"ref", text()},
                               {"role", text()},
                               {"name", text()},
                               {"x", whole()},
                               {"y", whole()},
                               {"width", whole()},
                               {"height", whole()}},
                              {"ref", "role", "x", "y", "width", "height"});
  return imageFacts({{"elements", list(control)}, {"omitted", whole()}, {"app", text()}, {"windowTitle", text()}},
                    {"elements"});
}

std::vector<Tool> lookingTools() {
  Json element = objectSchema({{"ref", text()},
                         {"role", text()},
                         {"subrole", text()},
                         {"title", text()},
                         {"label", text()},
                         {"value", text()},
                         {"redacted", boolean()},
                         {"depth", whole()},
                         {"press", boolean()},
                         {"settable", boolean()},
                         {"enabled", boolean()},
                         {"frame", frame()}},
                        {"ref", "role", "depth", "press", "settable", "enabled", "frame"});
  Json brief = objectSchema({{"role", text()}, {"title", text()}, {"label", text()}, {"sameApp", boolean()}});
  Json application = objectSchema({{"pid", whole()}, {"name", text()}, {"bundleId", text()}}, {"pid", "name"});
  return {
      runBy(tool("screenshot", "Screenshot",
                 "The whole first display as a PNG, scaled down to a long edge of at most 1568 pixels and "
                 "1.15 megapixels (or to maxWidth/maxHeight), or with 'pid' or 'bundleId' that application's "
                 "front window. 'scale' is screen points per image pixel: point = pixel x scale.",
                 objectSchema({{"pid", pidArg()},
                               {"bundleId", bundleIdArg()},
                               {"maxWidth", integerArg("widest image in pixels", 16, 8192)},
                               {"maxHeight", integerArg("highest image in pixels", 16, 8192)}}),
                 looks(), screenshotRequest,
                 imageFacts({{"windowId", whole()}, {"bounds", frame("width", "height")}})),
            runScreenshot),
      runBy(tool("zoom", "Zoom",
                 "A region of the first display (screen points) as a PNG at the display's own resolution, pixel "
                 "for pixel, to read small print.",
                 objectSchema({{"x", numberArg("left edge, points")},
                               {"y", numberArg("top edge, points")},
                               {"width", numberArg("points")},
                               {"height", numberArg("points")}},
                              {"x", "y", "width", "height"}),
                 looks(), zoomRequest, imageFacts({{"x", real()}, {"y", real()}})),
            runZoom),
      runBy(tool("observe", "Observe",
                 "A screenshot (as screenshot's default) and the front window's controls in one call: each "
                 "with a ref for press_element and set_element_value, its role, name and box in screenshot "
                 "pixels.",
                 objectSchema({{"maxElements", integerArg("most controls listed (default 150)", 1, 400)}}), looks(),
                 observeRequest, observeOutput()),
            runObserve),
      runBy(tool("wait_for", "Wait for",
                 "Waits until a control whose title, label or value contains 'text' is in the front window: "
                 "found true as soon as it is, false when timeoutMs has passed.",
                 objectSchema({{"text", stringArg("the text to wait for", 1)},
                               {"timeoutMs", integerArg("how long to wait (default 5000)", 0, 20000)}},
                              {"text"}),
                 looks(), waitForRequest,
                 objectSchema({{"found", boolean()}, {"role", text()}, {"waitedMs", whole()}}, {"found", "waitedMs"})),
            runWaitFor),
      tool("list_windows", "List windows",
           "Lists the application windows a user would see, front to back (at most 40): windowId, pid, position "
           "and size in points, title, application name and whether it is the frontmost one.",
           objectSchema({}), looks(), listWindowsRequest,
           objectSchema({{"windows", list(objectSchema({{"windowId", whole()},
                                             {"pid", whole()},
                                             {"x", whole()},
                                             {"y", whole()},
                                             {"w", whole()},
                                             {"h", whole()},
                                             {"frontmost", boolean()},
                                             {"bundleId", text()},
                                             {"appName", text()},
                                             {"title", text()}},
                                            {"windowId", "pid", "x", "y", "w", "h", "frontmost"}))},
                   {"truncated", boolean()}},
                  {"windows", "truncated"})),
      withShape(tool("list_applications", "List applications",
                     "Lists the running applications: pid, name, bundleId, and whether each is active (in front), "
                     "hidden or terminated.",
                     objectSchema({}), looks(), listApplicationsRequest,
                     objectSchema({{"applications", list(objectSchema({{"pid", whole()},
                                                           {"name", text()},
                                                           {"active", boolean()},
                                                           {"hidden", boolean()},
                                                           {"terminated", boolean()},
                                                           {"bundleId", text()},
                                                           {"bundlePath", text()}},
                                                          {"pid", "name", "active", "hidden", "terminated"}))}},
                            {"applications"})),
                ResultShape::List, "applications"),
      tool("frontmost_application", "Frontmost application",
           "The application in front (the one that receives typing): pid, name and bundleId.", objectSchema({}), looks(),
           frontmostApplicationRequest,
           objectSchema({{"pid", whole()}, {"name", text()}, {"bundleId", text()}, {"fileName", text()}, {"bundleName", text()}},
                  {"pid", "name"})),
      tool("ui_tree", "UI tree",
           "Snapshot of the controls in the front window of the frontmost application (buttons, fields, check "
           "boxes, menu items, …), each with a reference 'ref' for press_element and set_element_value, its role, "
           "title, label, value and frame in points. Take a new snapshot when a reference goes stale.",
           objectSchema({{"maxElements", integerArg("most controls reported (default 400)", 1, 400)},
                   {"maxDepth", integerArg("deepest nesting of reported controls (default 4)", 0, 4)}}),
           looks(), uiTreeRequest,
           objectSchema({{"status", choice("ok, or unavailable with a reason", {"ok", "unavailable"})},
                   {"reason", text()},
                   {"app", application},
                   {"windowTitle", text()},
                   {"elements", list(element)},
                   {"truncated", boolean()}},
                  {"status", "elements", "truncated"})),
      tool("find_element", "Find element",
           "Whether the front window of the frontmost application has a control whose title or label contains "
           "'text' (ignoring case, blanks and punctuation); with mode 'text' values count too. Gives the role "
           "found, no reference (use ui_tree for references).",
           objectSchema({{"text", stringArg("the text to look for", 1)},
                   {"role", stringArg("only controls of this role, e.g. AXButton, AXTextField", 1)},
                   {"mode", choice("'text' also searches the controls' values", {"element", "text"})}},
                  {"text"}),
           looks(), findElementRequest,
           objectSchema({{"status", text()}, {"found", boolean()}, {"role", text()}, {"truncated", boolean()}, {"reason", text()}},
                  {"status", "found"})),
      tool("focused_element", "Focused element",
           "Which control of the frontmost application has the keyboard focus; with 'x' and 'y' also what lies "
           "under that point.",
           objectSchema({{"x", numberArg("point x, in points")}, {"y", numberArg("point y, in points")}}), looks(),
           focusedElementRequest,
           objectSchema({{"status", text()}, {"pid", whole()}, {"focused", brief}, {"at", brief}, {"reason", text()}},
                  {"status"})),
      tool("input_activity", "Input activity",
           "How many milliseconds ago the user last pressed a mouse button, pressed a key and scrolled (null when "
           "unknown): check it before acting so as not to interfere with a person at the keyboard.",
           objectSchema({}), looks(), inputActivityRequest,
           objectSchema({{"mouseDownAgoMs", maybeWhole()}, {"keyDownAgoMs", maybeWhole()}, {"scrollAgoMs", maybeWhole()}},
                  {"mouseDownAgoMs", "keyDownAgoMs", "scrollAgoMs"})),
  };
}

std::vector<Tool> windowTools() {
  Json windowOutcome = objectSchema({{"ok", boolean()}, {"frontmost", boolean()}, {"frame", frame()}}, {"ok", "frontmost"});
  return {
      acting(tool("focus_application", "Focus application",
           "Brings an application to the front, named by 'pid' or 'bundleId' (one of them is required).",
           objectSchema({{"pid", pidArg()}, {"bundleId", bundleIdArg()}}), acts(false, true), focusApplicationRequest,
           outcome()), Target::Named),
      acting(tool("focus_window", "Focus window",
           "Raises and focuses one window and brings its application to the front ('pid' and 'windowId' from "
           "list_windows).",
           objectSchema({{"pid", pidArg()}, {"windowId", windowIdArg()}}, {"pid", "windowId"}), acts(false, true),
           focusWindowRequest, windowOutcome), Target::Named),
      acting(tool("window_action", "Window action",
           "Focuses, moves or resizes one window: op 'move' needs 'x' and 'y' (the new top-left corner in "
           "points), op 'resize' needs 'width' and 'height'. Reports the window's frame afterwards.",
           objectSchema({{"pid", pidArg()},
                   {"windowId", windowIdArg()},
                   {"op", choice("what to do", {"focus", "move", "resize"})},
                   {"x", integerArg("new left edge (move)", -2147483648LL, 2147483647)},
                   {"y", integerArg("new top edge (move)", -2147483648LL, 2147483647)},
                   {"width", integerArg("new width (resize)", 1, 2147483647)},
                   {"height", integerArg("new height (resize)", 1, 2147483647)}},
                  {"pid", "windowId", "op"}),
           acts(false, true), windowActionRequest, windowOutcome), Target::Named),
  };
}

std::vector<Tool> inputTools() {
  Json point = numberArg("screen points from the first display's top-left corner (see coordinateSpace)");
  return {
      acting(tool("click", "Click",
           "Clicks at a point on the screen: 'button' left (default), right or middle; 'count' 2 for a double "
           "click, 3 for a triple click.",
           objectSchema({{"x", point},
                   {"y", point},
                   {"button", choice("mouse button (default left)", {"left", "right", "middle"})},
                   {"count", integerArg("number of clicks (default 1)", 1, 3)}},
                  {"x", "y"}),
           inputs(true), clickRequest, outcome()), Target::Point, true, {{"x", "y"}}),
      acting(tool("drag", "Drag",
           "Drags with the left button held from one point to another along a straight line.",
           objectSchema({{"fromX", point},
                   {"fromY", point},
                   {"toX", point},
                   {"toY", point},
                   {"durationMs", integerArg("how long the movement takes (default 450)", 150, 3000)}},
                  {"fromX", "fromY", "toX", "toY"}),
           inputs(true), dragRequest, outcome()), Target::Point, true, {{"fromX", "fromY"}, {"toX", "toY"}}),
      acting(tool("scroll", "Scroll",
           "Scrolls at a point by 'deltaX' and 'deltaY' pixels (negative deltaY scrolls content down towards the "
           "end, positive towards the start).",
           objectSchema({{"x", point},
                   {"y", point},
                   {"deltaX", integerArg("horizontal amount in pixels", -2147483648LL, 2147483647)},
                   {"deltaY", integerArg("vertical amount in pixels", -2147483648LL, 2147483647)}},
                  {"x", "y"}),
           inputs(false), scrollRequest, outcome()), Target::Point, true, {{"x", "y"}}),
      acting(tool("type_text", "Type text",
           "Types a text into whatever has the keyboard focus, character by character (any script, emoji too; "
           "about 30 ms a character). For long texts paste_text is faster.",
           objectSchema({{"text", stringArg("the text to type; a line feed presses Return", 1)}}, {"text"}),
           inputs(true), typeTextRequest, objectSchema({{"ok", boolean()}, {"typed", whole()}}, {"ok", "typed"})), Target::Front, true),
      acting(tool("press_keys", "Press keys",
           "Presses one key chord: modifiers and a key joined by '+', any letter case, e.g. \"ctrl+shift+t\", "
           "\"cmd+a\", \"Return\", \"alt+F4\", \"Escape\", \"ctrl+Page_Down\". Modifiers: ctrl, shift, alt "
           "(option), cmd (super, meta: the desktop's shortcut modifier). Keys: letters, digits and punctuation "
           "of a US keyboard, Return, Enter, Tab, space, BackSpace, Delete, Escape, Up, Down, Left, Right, Home, "
           "End, Page_Up, Page_Down, F1 to F12.",
           objectSchema({{"keys", stringArg("the chord, e.g. \"ctrl+c\"", 1)}}, {"keys"}), inputs(true),
           pressKeysRequest, outcome()), Target::Front, true),
      acting(tool("paste_text", "Paste text",
           "Inserts a text where the keyboard focus is through the clipboard (puts it there, presses the paste "
           "shortcut, then puts the clipboard's previous contents back).",
           objectSchema({{"text", stringArg("the text to insert", 1)}}, {"text"}), inputs(true), pasteTextRequest,
           objectSchema({{"ok", boolean()}, {"restored", boolean()}}, {"ok", "restored"})), Target::Front),
      tool("input_sources", "Keyboard layouts",
           "The keyboard layout: action 'current' (default) reports it, 'select' makes the layout 'id' current, "
           "'ascii' switches to a US/ASCII layout when the current one is not (do this before typing shortcuts "
           "by letter).",
           objectSchema({{"action", choice("what to do (default current)", {"current", "select", "ascii"})},
                   {"id", stringArg("layout identifier, for select", 1)}}),
           acts(false, true), inputSourcesRequest,
           objectSchema({{"id", text()},
                   {"asciiCapable", boolean()},
                   {"usLayout", boolean()},
                   {"ok", boolean()},
                   {"currentId", text()},
                   {"previousId", text()},
                   {"switched", boolean()}})),
  };
}

std::vector<Tool> controlTools() {
  Json refArg = stringArg("an element reference from ui_tree", 1);
  Json acted = objectSchema({{"ok", boolean()}, {"role", text()}}, {"ok"});
  return {
      acting(tool("press_element", "Press element",
           "Presses a control (button, check box, menu item, …) by its reference from ui_tree.",
           objectSchema({{"ref", refArg}}, {"ref"}), inputs(true), pressElementRequest, acted), Target::Element, true),
      acting(tool("set_element_value", "Set element value",
           "Writes a text into a text field or similar control by its reference from ui_tree and checks that it "
           "took. Secure (password) fields are never written.",
           objectSchema({{"ref", refArg}, {"text", stringArg("the new value; may be empty")}}, {"ref", "text"}),
           acts(true, true, true), setElementValueRequest, acted), Target::Element, true),
      acting(tool("select_menu_item", "Select menu item",
           "Picks a menu item of the frontmost application (or 'pid') by its path of titles from the menu bar "
           "down, e.g. [\"File\", \"Save As…\"]; case, blanks and punctuation do not matter.",
           objectSchema({{"path",
                    {{"type", "array"},
                     {"items", {{"type", "string"}}},
                     {"minItems", 1},
                     {"maxItems", 6},
                     {"description", "menu titles, menu bar item first"}}},
                   {"pid", pidArg()}},
                  {"path"}),
           inputs(true), selectMenuItemRequest,
           objectSchema({{"ok", boolean()}, {"path", list(text())}}, {"ok"})), Target::Named),
      acting(tool("file_dialog", "File dialog",
           "Steers the open or save dialog of the frontmost application to a folder or file path (then check "
           "the dialog and press its button).",
           objectSchema({{"path", stringArg("the folder or file path", 1)}}, {"path"}), inputs(true), fileDialogRequest,
           objectSchema({{"ok", boolean()}, {"dialog", text()}, {"method", text()}, {"closed", boolean()}}, {"ok"})), Target::Front),
      tool("permissions", "Permissions",
           "Whether this server may drive and inspect applications ('accessibility') and capture the screen "
           "('screen-capture'). With 'request' it asks the desktop to prompt the user for that permission.",
           objectSchema({{"request", choice("a permission to ask the user for", {"accessibility", "screen-capture"})}}),
           acts(false, true), permissionsRequest,
           objectSchema({{"accessibility", text()}, {"screen-capture", text()}, {"kind", text()}, {"state", text()}})),
  };
}

// The order of the groups, and of the entries within them, is the order of the finished table.
std::vector<Tool> allTools() {
  std::vector<Tool> all;
  // The elements of a braced list are const, so group is a copy; that is what allows its tools to
  // be moved out below.
  for (auto group : {lookingTools(), windowTools(), inputTools(), controlTools()}) {
    for (Tool& t : group) all.push_back(std::move(t));
  }
  return all;
}

}  // namespace

const std::vector<Tool>& tools() {
  // Built on the first call and then kept until the program ends. The language makes this
  // initialization happen once even if two threads call at the same time, and the table is const
  // afterwards, so it can be read without a lock. Pointers and references to its entries stay
  // valid.
  static const std::vector<Tool> table = allTools();
  return table;
}

void readExtras(const Tool& tool, ToolArgs& args) {
  if (tool.settles) args.boolean("settle");
  if (!tool.points.empty()) args.oneOf("coordinateSpace", false, {"screen", "screenshot"});
}

// Searches from the start, which is enough for a table this small. The name must match exactly,
// including letter case: "click" is found and "Click" is not.
const Tool* findTool(std::string_view name) {
  for (const Tool& t : tools()) {
    // The pointer leads into the static table, so the caller must not free it. If two entries had
    // the same name, the first would be returned.
    if (t.definition["name"] == name) return &t;
  }
  // An unknown name gives null, which callers have to test before they use the mapper.
  return nullptr;
}

}  // namespace tarnwick::mcp
