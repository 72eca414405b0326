// The method rows of focus and window operations.

#include "companion/windows/window_rows.h"

#include "companion/windows/focus.h"
#include "companion/windows/window_op.h"

namespace tarnwick {
namespace {

// Either key is enough, and both are passed on when present. A pid of the wrong type counts as
// missing, so with a bundleId the request still goes ahead.
RowReply focusAppRow(Platform& platform, const Params& params) {
  std::optional<int64_t> pid = params.integer("pid");
  std::optional<std::string> bundleId = params.string("bundleId");
  if (!pid && !bundleId) return badParams("focus-app requires 'pid' or 'bundleId'");
  return Json{{"ok", focusApp(platform, pid, bundleId)}};
}

RowReply focusWindowRow(Platform& platform, const Params& params) {
  std::optional<int64_t> windowId = params.integer("windowId");
  if (!windowId) return badParams("missing 'windowId'");
  return focusWindow(platform, *windowId);
}

const MethodRow kWindowRows[] = {
    {"focus-app", focusAppRow},
    {"focus-window", focusWindowRow},
};

// The raw JSON is passed through unchecked because windowOp validates it and reports bad
// parameters inside its own result object.
Dc16Reply windowOpRow(Platform& platform, const Json* params) { return windowOp(platform, params); }

const Dc16Row kWindowDc16Rows[] = {
    {"window-op", windowOpRow},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const MethodRow> windowRows() { return kWindowRows; }

std::span<const Dc16Row> windowDc16Rows() { return kWindowDc16Rows; }

}  // namespace tarnwick
