#include "companion/core/dispatcher.h"

namespace tarnwick {

const std::vector<std::string>& dc16Capabilities() {
  static const std::vector<std::string> names = {"window-ops", "ax-find", "drag", "menu-path", "file-dialog",
                                                 "paste-text"};
  return names;
}

Json info() {
  // Built once: it never changes while the companion runs.
  static const Json result = [] {
    Json capabilities = {"permissions",    "applications",       "windows",      "capture",
                         "click",          "type-text",          "press-key",    "scroll",
                         "focus-app",      "focus-window",       "click-count",  "press-key-modifiers",
                         "frontmost-app",  "type-text-keycodes", "input-source", "capture-window",
                         "input-activity", "ax-elements",        "ax-focused"};
    for (const std::string& name : dc16Capabilities()) capabilities.push_back(name);
    // The operating system the companion runs on.
    return Json{{"version", "0.1.0"}, {"platform", "linux"}, {"capabilities", capabilities}};
  }();
  // Returns a copy, so a caller may change its own without touching the shared one.
  return result;
}

std::string_view infoText() {
  // The view stays valid after the return because the text is static.
  static const std::string text = dumpCompact(info()).value();
  return text;
}

namespace {

RowReply infoRow(Platform&, const Params&) { return SerializedResult{std::string(infoText())}; }

const MethodRow kInfoRows[] = {{"info", infoRow}};

bool dc16Dispatch(std::span<const Dc16Row> rows, Platform& platform, Wire& wire, int64_t id,
                  const std::string& method, const Json* params) {
  for (const Dc16Row& row : rows) {
    if (row.method != method) continue;
    Dc16Reply reply = row.run(platform, params);
    if (const auto* text = std::get_if<SerializedResult>(&reply)) {
      wire.writeOKText(id, text->text);
    } else {
      wire.writeOK(id, &std::get<Json>(reply));
    }
    return true;
  }
  return false;
}

}  // namespace

std::span<const MethodRow> infoRows() { return kInfoRows; }

void dispatch(const MethodTable& table, Platform& platform, Wire& wire, int64_t id, const std::string& method,
              const Json* params) {
  for (const MethodRow& row : table.methods) {
    if (row.method != method) continue;
    RowReply reply = row.run(platform, Params(params));
    if (const auto* error = std::get_if<ErrorReply>(&reply)) {
      wire.writeErr(id, error->code, error->message);
    } else if (const auto* text = std::get_if<SerializedResult>(&reply)) {
      wire.writeOKText(id, text->text);
    } else {
      wire.writeOK(id, &std::get<Json>(reply));
    }
    return;
  }
  if (!dc16Dispatch(table.dc16, platform, wire, id, method, params)) {
    wire.writeErr(id, "unknown-method", "method not supported: " + method);
  }
}

}  // namespace tarnwick
