/*
 * Carries out one focus, move or resize request on another application's window through the
 * accessibility interface. The parameters are checked first, then the window-server id is matched
 * to an accessibility element by owner, frame and title, and the operation runs on that element.
 * Failures up to that point return at once with a code. Otherwise the code waits briefly and
 * reports what the desktop then shows, even when the accessibility call itself was refused.
 */
#include "companion/windows/window_op.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "common/unicode.h"
#include "companion/ax/primitives.h"
#include "companion/core/params.h"
#include "companion/platform/window_server.h"
#include "companion/windows/activation.h"
#include "companion/windows/window_entry.h"

namespace tarnwick {
namespace {

constexpr float kMessagingTimeoutSeconds = 0.5f;
constexpr double kFrameTolerance = 2.0;
constexpr double kSettleSeconds = 0.3;

Json earlyFailure(const char* code) { return {{"ok", false}, {"code", code}, {"frontmost", false}}; }

// Each of the four values is compared on its own and a difference of exactly 2 still agrees: 298
// against 300 passes, 297.5 does not.
bool framesAgree(const Rect& a, const Rect& b) {
  return std::fabs(a.origin.x - b.origin.x) <= kFrameTolerance && std::fabs(a.origin.y - b.origin.y) <= kFrameTolerance &&
         std::fabs(a.size.width - b.size.width) <= kFrameTolerance &&
         std::fabs(a.size.height - b.size.height) <= kFrameTolerance;
}

// A title that could not be read counts as empty, which is what makes the dereferences in
// dc16AxWindow valid.
bool emptyTitle(const std::optional<std::string>& title) { return !title || title->empty(); }

// What a request asks for, once its parameters have been checked.
struct WindowRequest {
  int32_t pid;
  uint32_t windowId;
  std::string op;
};

std::optional<WindowRequest> readRequest(const Params& params) {
  std::optional<int64_t> pid = params.integer("pid");
  std::optional<int64_t> windowId = params.integer("windowId");
  std::optional<std::string> op = params.string("op");
  if (!pid || !windowId || !op) return std::nullopt;
  // The ranges are checked while the values are still 64 bits wide; narrowing first would turn a
  // window id of 4294967296 into 0 and address another window.
  if (*pid < std::numeric_limits<int32_t>::min() || *pid > std::numeric_limits<int32_t>::max()) return std::nullopt;
  // Window-server ids are unsigned 32-bit numbers.
  if (*windowId < 0 || *windowId > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return WindowRequest{static_cast<int32_t>(*pid), static_cast<uint32_t>(*windowId), *op};
}

// The status of the operation, or the early failure that stops it.
struct OpOutcome {
  // The status has meaning only while failure is null; a set failure makes windowOp return before
  // it looks at the status.
  AxError status = kAXErrorSuccess;
  const char* failure = nullptr;
};

// Only the raise decides the status. The result of setting AXMain is dropped, and activation goes
// ahead even when the raise fails; if no running application has this pid, activation is skipped
// without an error.
OpOutcome focusOp(Platform& platform, const Element& window, int32_t pid) {
  platform.ax.setAttributeValue(window, "AXMain", true);
  AxError status = platform.ax.performAction(window, "AXRaise");
  if (std::optional<RunningApplication> app = platform.workspace.runningApplicationWithProcessIdentifier(pid)) {
    activateApplication(platform.workspace, *app);
  }
  return {status};
}

OpOutcome moveOp(Platform& platform, const Element& window, const Params& params) {
  std::optional<int64_t> x = params.integer("x");
  std::optional<int64_t> y = params.integer("y");
  // Both coordinates must be present before anything is written, so a request with only one leaves
  // the window where it was.
  if (!x || !y) return {kAXErrorSuccess, "bad-params"};
  Point position{static_cast<double>(*x), static_cast<double>(*y)};
  return {platform.ax.setAttributeValue(window, "AXPosition", position)};
}

OpOutcome resizeOp(Platform& platform, const Element& window, const Params& params) {
  std::optional<int64_t> width = params.integer("width");
  std::optional<int64_t> height = params.integer("height");
  if (!width || !height) return {kAXErrorSuccess, "bad-params"};
  Size size{static_cast<double>(*width), static_cast<double>(*height)};
  return {platform.ax.setAttributeValue(window, "AXSize", size)};
}

// An unknown op is noticed only here, after the window lookup, so with a window that does not
// exist the reply is "window-not-found" rather than "bad-params".
OpOutcome runOp(Platform& platform, const Element& window, const WindowRequest& request, const Params& params) {
  if (request.op == "focus") return focusOp(platform, window, request.pid);
  if (request.op == "move") return moveOp(platform, window, params);
  if (request.op == "resize") return resizeOp(platform, window, params);
  return {kAXErrorSuccess, "bad-params"};
}

// A coordinate rounded halves away from zero; nothing when it does not fit
// an integer (a frame the application reports beyond all screens).
std::optional<int64_t> roundedCoordinate(double value) {
  double rounded = std::round(value);
  // The limits sit just inside the int64_t range of about 9.223e18, which keeps the cast defined.
  // NaN would pass both comparisons, so the finiteness test is needed as well.
  if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

std::optional<Json> frameObject(const Rect& frame) {
  auto x = roundedCoordinate(frame.origin.x), y = roundedCoordinate(frame.origin.y);
  auto w = roundedCoordinate(frame.size.width), h = roundedCoordinate(frame.size.height);
  // One unusable coordinate drops the whole frame, so a reply has all four numbers or none.
  if (!x || !y || !w || !h) return std::nullopt;
  return Json{{"x", *x}, {"y", *y}, {"w", *w}, {"h", *h}};
}

}  // namespace

Element dc16AxWindow(Platform& platform, int32_t pid, uint32_t windowId) {
  std::shared_ptr<const Json> list = platform.windowServer.windowInfo(kCGWindowListOptionIncludingWindow, windowId);
  if (!list || !list->is_array() || list->empty()) return nullptr;
  const Json& entry = list->front();
  // An entry without a usable owner pid gives an empty optional, which differs from every pid and
  // is refused too.
  if (windowOwnerPid(entry) != pid) return nullptr;
  Rect bounds = windowBounds(entry);
  std::optional<std::string> serverTitle = windowName(entry);

  Accessibility& ax = platform.ax;
  Element application = ax.createApplication(pid);
  ax.setMessagingTimeout(application, kMessagingTimeoutSeconds);
  Element fallback;
  for (const Element& window : dc16Children(ax, application, "AXWindows")) {
    std::optional<Rect> frame = dc16AxFrame(ax, window);
    if (!frame || !framesAgree(*frame, bounds)) continue;
    std::optional<std::string> title = dc16String(ax, window, "AXTitle");
    // An empty title on either side cannot contradict the match, so the search ends here. The
    // order of the tests matters: titles are dereferenced only once both are known to be
    // non-empty.
    if (emptyTitle(serverTitle) || emptyTitle(title) || canonicallyEqual(*serverTitle, *title)) return window;
    // The frame agrees but the titles differ; the first such window is kept while the loop looks
    // for a better one.
    if (!fallback) fallback = window;
  }
  return fallback;
}

Json windowOp(Platform& platform, const Json* params) {
  if (!platform.ax.isProcessTrusted(false)) return earlyFailure("permission-denied");
  Params p(params);
  std::optional<WindowRequest> request = readRequest(p);
  if (!request) return earlyFailure("bad-params");
  Element window = dc16AxWindow(platform, request->pid, request->windowId);
  if (!window) return earlyFailure("window-not-found");
  OpOutcome outcome = runOp(platform, window, *request, p);
  if (outcome.failure) return earlyFailure(outcome.failure);

  // The wait comes before the frontmost application and the frame are read, so both describe the
  // desktop after the change has had time to take effect.
  platform.clock.runLoop(kSettleSeconds);
  std::optional<RunningApplication> front = platform.workspace.frontmostApplication();
  // "ok" reflects only the accessibility status; an application that did not come to the front, or
  // a window that ended up at another size than requested, shows in the other fields.
  Json result = {{"ok", outcome.status == kAXErrorSuccess},
                 {"frontmost", front && front->processIdentifier == request->pid}};
  if (outcome.status != kAXErrorSuccess) {
    result["code"] = "ax-error";
    result["axError"] = outcome.status;
  }
  // The frame is read anew from the element. If that fails the key is left out, and "ok" stays as
  // it was.
  if (std::optional<Rect> frame = dc16AxFrame(platform.ax, window)) {
    if (std::optional<Json> object = frameObject(*frame)) result["frame"] = *object;
  }
  return result;
}

}  // namespace tarnwick
