/*
 * Builds the reply about the frontmost application's focused control and, when a point is given,
 * the control under it. axFocused refuses first if trust or a front application is missing; past
 * that the status is ok, and a failed focus read or an empty hit only leaves its key out. Both
 * controls are described by axBrief, while hitTest uses the front pid to decide whether a control
 * may be described at all.
 */
#include "companion/ax/focused.h"

#include <cmath>

#include "companion/ax/primitives.h"
#include "companion/core/params.h"

namespace tarnwick {
namespace {


Json focusedRefusal(const char* reason) { return {{"status", "unavailable"}, {"reason", reason}}; }

// The "at" object for a hit test at (x, y); nothing when nothing was hit.
std::optional<Json> hitTest(Accessibility& ax, int32_t frontPid, double x, double y) {
  // The system-wide element is not tied to one application, so the hit may belong to another one
  // and its owner has to be read below.
  Element systemWide = ax.createSystemWide();
  ax.setMessagingTimeout(systemWide, 0.4f);
  AxResult<Element> hit = ax.copyElementAtPosition(systemWide, static_cast<float>(x), static_cast<float>(y));
  if (hit.error != kAXErrorSuccess || !hit.value || !*hit.value) return std::nullopt;
  AxResult<int32_t> owner = ax.getPid(*hit.value);
  // Another application's control is never described, only flagged.
  if (owner.error != kAXErrorSuccess || owner.value != frontPid) return Json{{"sameApp", false}};
  Json at = axBrief(ax, *hit.value);
  at["sameApp"] = true;
  return at;
}

}  // namespace

Json axBrief(Accessibility& ax, const Element& element) {
  Json brief = Json::object();
  std::optional<std::string> role = axString(ax, element, "AXRole");
  if (role && !role->empty()) brief["role"] = *role;
  if (auto title = axClip(axString(ax, element, "AXTitle"), kBriefTextMax)) brief["title"] = *title;
  if (auto label = axClip(axString(ax, element, "AXDescription"), kBriefTextMax)) brief["label"] = *label;
  return brief;
}

Json axFocused(Platform& platform, const Json* params) {
  Accessibility& ax = platform.ax;
  if (!ax.isProcessTrusted(false)) return focusedRefusal("permission_denied");
  platform.clock.runLoop(0.02);
  std::optional<RunningApplication> front = platform.workspace.frontmostApplication();
  if (!front) return focusedRefusal("no_frontmost_app");
  int32_t pid = front->processIdentifier;
  Json result = {{"status", "ok"}, {"pid", pid}};

  Element application = ax.createApplication(pid);
  ax.setMessagingTimeout(application, 0.4f);
  std::optional<AxValue> focused = axCopy(ax, application, "AXFocusedUIElement");
  // Null in three cases: the read failed, the value is of another type, or the element itself is
  // null.
  if (const Element* element = focused ? std::get_if<Element>(&*focused) : nullptr; element && *element) {
    result["focused"] = axBrief(ax, *element);
  }

  if (params) {
    Params p(params);
    std::optional<double> x = p.number("x");
    std::optional<double> y = p.number("y");
    // One usable coordinate is not enough, and a NaN or infinite one never reaches the cast to
    // float.
    if (x && y && std::isfinite(*x) && std::isfinite(*y)) {
      if (auto at = hitTest(ax, pid, *x, *y)) result["at"] = *at;
    }
  }
  return result;
}

}  // namespace tarnwick
