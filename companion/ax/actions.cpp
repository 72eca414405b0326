#include "companion/ax/actions.h"

#include <algorithm>

#include "common/unicode.h"
#include "companion/ax/primitives.h"
#include "companion/ax/reference.h"

namespace tarnwick {
namespace {


AxResolution failed(const char* code) { return {nullptr, "", code}; }

Json failure(const std::string& code, const std::string& role) {
  return {{"ok", false}, {"code", code}, {"role", role}};
}

Json axErrorObject(AxError error, const std::string& role) {
  Json object = failure("ax-error", role);
  object["axError"] = error;
  return object;
}

// Follows the path down from the window; null when it leads nowhere.
Element followPath(Accessibility& ax, Element element, const std::vector<int64_t>& path) {
  for (int64_t index : path) {
    ElementList children = axChildren(ax, element);
    if (index < 0 || static_cast<uint64_t>(index) >= children.size()) return nullptr;
    element = children[static_cast<size_t>(index)];
  }
  return element;
}

}  // namespace

AxResolution axResolve(Platform& platform, const std::string& ref) {
  std::optional<ElementReference> parsed = parseElementReference(ref);
  if (!parsed) return failed("bad-ref");
  Accessibility& ax = platform.ax;
  if (!ax.isProcessTrusted(false)) return failed("permission-denied");
  platform.clock.runLoop(0.02);
  std::optional<RunningApplication> front = platform.workspace.frontmostApplication();
  if (!front || front->processIdentifier != parsed->pid) return failed("stale-app");
  Element application = ax.createApplication(parsed->pid);
  ax.setMessagingTimeout(application, 0.4f);
  Element window = axFrontWindow(ax, application);
  if (!window) return failed("no-window");

  Element element = followPath(ax, window, parsed->path);
  if (!element) return failed("stale-ref");
  std::optional<std::string> role = axString(ax, element, "AXRole");
  std::optional<std::string> title = axClip(axString(ax, element, "AXTitle"), kBriefTextMax);
  std::optional<std::string> label = axClip(axString(ax, element, "AXDescription"), kBriefTextMax);
  if (!role || role->empty()) return failed("stale-ref");
  if (axSignature(*role, title, label) != parsed->signature) return failed("stale-ref");
  return {element, *role, std::nullopt};
}

Json axPress(Platform& platform, const std::string& ref) {
  AxResolution target = axResolve(platform, ref);
  if (target.code) return {{"ok", false}, {"code", *target.code}};
  std::vector<std::string> actions = axActions(platform.ax, target.element);
  if (std::find(actions.begin(), actions.end(), "AXPress") == actions.end()) {
    return failure("no-press-action", target.role);
  }
  if (AxError error = platform.ax.performAction(target.element, "AXPress")) return axErrorObject(error, target.role);
  return {{"ok", true}, {"role", target.role}};
}

Json axSetValue(Platform& platform, const std::string& ref, const std::string& text) {
  AxResolution target = axResolve(platform, ref);
  if (target.code) return {{"ok", false}, {"code", *target.code}};
  Accessibility& ax = platform.ax;
  if (axIsSecure(target.role, axString(ax, target.element, "AXSubrole"))) {
    return failure("secure-field", target.role);
  }
  if (!axSettable(ax, target.element, "AXValue")) return failure("not-settable", target.role);
  ax.setAttributeValue(target.element, "AXFocused", true);  // a field that cannot take focus may still take a value
  if (AxError error = ax.setAttributeValue(target.element, "AXValue", text)) return axErrorObject(error, target.role);
  std::optional<std::string> readBack = axString(ax, target.element, "AXValue");
  if (readBack && canonicallyEqual(*readBack, text)) return {{"ok", true}, {"role", target.role}};
  return failure("not-applied", target.role);
}

}  // namespace tarnwick
