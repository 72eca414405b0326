// The method rows of key strokes, typing and the mouse.

#include "companion/input/input_rows.h"

#include "companion/input/keys.h"
#include "companion/input/mouse.h"
#include "companion/input/typing.h"

namespace tarnwick {
namespace {

// Missing or mistyped parameters fall back to one left click at 0,0. A click that fails still
// answers in a success reply, with "ok" false inside the result.
RowReply clickRow(Platform& platform, const Params& params) {
  bool ok = click(platform, params.number("x").value_or(0), params.number("y").value_or(0),
                  params.string("button").value_or("left"), params.integer("clickCount").value_or(1));
  return Json{{"ok", ok}};
}

// "typed" accompanies "ok" because typing can stop part way: if "ab" fails on its second
// character, the result is ok false with typed 1.
RowReply typeTextRow(Platform& platform, const Params& params) {
  TypeResult result =
      typeText(platform, params.string("text").value_or(""), params.integer("interCharDelayMs").value_or(30));
  return Json{{"ok", result.ok}, {"typed", result.typed}};
}

RowReply pressKeyRow(Platform& platform, const Params& params) {
  // The key and key code stay optional here, since code 0 is a real key ("a") and must differ from
  // no code. Every false from pressKey, including an unknown modifier or a failed event source,
  // becomes this one error.
  if (!pressKey(platform, params.string("key"), params.integer("keyCode"),
                params.stringList("modifiers").value_or(std::vector<std::string>{}))) {
    return ErrorReply{"unknown-key", "key not recognised and no keyCode supplied"};
  }
  return Json{{"ok", true}};
}

RowReply scrollRow(Platform& platform, const Params& params) {
  bool ok = scroll(platform, params.number("x").value_or(0), params.number("y").value_or(0),
                   params.integer("deltaX").value_or(0), params.integer("deltaY").value_or(0));
  return Json{{"ok", ok}};
}

Dc16Reply dragRow(Platform& platform, const Json* params) { return drag(platform, params); }

const MethodRow kInputRows[] = {
    {"click", clickRow},
    {"type-text", typeTextRow},
    {"press-key", pressKeyRow},
    {"scroll", scrollRow},
};

const Dc16Row kInputDc16Rows[] = {{"drag", dragRow}};

}  // namespace

// The span refers to the static array, so it stays valid after the call.
std::span<const MethodRow> inputRows() { return kInputRows; }

std::span<const Dc16Row> inputDc16Rows() { return kInputDc16Rows; }

}  // namespace tarnwick
