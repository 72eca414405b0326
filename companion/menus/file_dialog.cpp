/*
 * Points the file dialog of the frontmost application at a path: it opens the go-to field with a
 * shortcut, enters the path, presses Return and judges the outcome from where the focus went.
 * fileDialog posts no key until trust, parameters, frontmost application and dialog have been
 * checked. Its key strokes name no target, so the frontmost process is compared again after the
 * wait for the field and after the path is entered. Each way out is a result object, with a code
 * when the request failed.
 */
#include "companion/menus/file_dialog.h"

#include <deque>

#include "companion/ax/primitives.h"
#include "companion/core/params.h"
#include "companion/input/keys.h"
#include "companion/input/paste.h"

namespace tarnwick {
namespace {

// Counted in bytes, not characters, and inclusive: a path of exactly 1024 bytes is accepted.
constexpr size_t kMaxPathBytes = 1024;
constexpr float kDialogMessagingTimeout = 0.6f;
constexpr long kSearchBudget = 1500;
// Together with the next constant this allows 15 * 0.1 = 1.5 seconds for the field to appear.
constexpr int kFieldWaits = 15;
constexpr double kFieldWaitSeconds = 0.1;
constexpr double kCloseWaitSeconds = 0.6;

constexpr uint16_t kKeyG = 5, kKeyA = 0, kKeyReturn = 36, kKeyEscape = 53;
constexpr uint64_t kCommand = 0x100000, kCommandShift = 0x120000;

const std::set<std::string> kFileBrowserRoles = {"AXOutline", "AXBrowser", "AXTable"};
const std::set<std::string> kDialogSubroles = {"AXDialog", "AXSystemDialog", "AXFloatingWindow"};
const std::set<std::string> kTextFieldRoles = {"AXTextField", "AXComboBox", "AXTextArea"};

Json dialogFailure(const char* code) { return {{"ok", false}, {"code", code}}; }

// Null both when the attribute cannot be read and when its value is not an element, so callers
// need only one test.
Element elementAttribute(Accessibility& ax, const Element& element, const char* attribute) {
  std::optional<AxValue> value = axCopy(ax, element, attribute);
  const Element* found = value ? std::get_if<Element>(&*value) : nullptr;
  return found ? *found : nullptr;
}

std::string roleOf(Accessibility& ax, const Element& element) {
  // A role that cannot be read becomes "", which is in none of the role sets.
  return dc16String(ax, element, "AXRole").value_or("");
}

std::optional<std::string> readDialogPath(const Json* params) {
  if (!params || !params->is_object() || params->empty()) return std::nullopt;
  std::optional<std::string> path = Params(params).string("path");
  if (!path || path->empty() || path->size() > kMaxPathBytes) return std::nullopt;
  return path;
}

bool sameFrontmost(Platform& platform, int32_t pid) {
  std::optional<RunningApplication> front = platform.workspace.frontmostApplication();
  // Having no frontmost application at all also counts as a change.
  return front && front->processIdentifier == pid;
}

// Waits for the go-to field to take focus after the shortcut.
Element awaitGotoField(Platform& platform, const Element& application) {
  for (int i = 0; i < kFieldWaits; ++i) {
    // The wait comes before the look, giving the application time to react to the shortcut. The
    // loop ends at the first text field that has focus.
    platform.clock.runLoop(kFieldWaitSeconds);
    if (Element field = dc16FocusedTextField(platform.ax, application)) return field;
  }
  return nullptr;
}

// Puts the path into the field: "ax" when setting its value took, "paste"
// when it had to be pasted; nothing when neither worked.
std::optional<std::string> enterPath(Platform& platform, const Element& field, const std::string& path) {
  // The status of the write is ignored on purpose: a field may accept the value and alter it. Only
  // reading back exactly the same path counts as "ax".
  platform.ax.setAttributeValue(field, "AXValue", path);
  if (dc16String(platform.ax, field, "AXValue") == path) return "ax";
  // Selects everything in the field first, so that the paste replaces its content, including
  // whatever the failed write left there.
  dc16Key(platform, kKeyA, kCommand);
  Json pasteParams = {{"text", path}};
  Json pasted = pasteText(platform, &pasteParams);
  if (pasted.is_object() && pasted.value("ok", Json()) == true) return "paste";
  return std::nullopt;
}

// Whether another dialog window of the application now has the focus while
// the file dialog is still there: some toolkits report a missing folder so,
// after closing their location field.
bool alertOver(Accessibility& ax, const Element& application, const Element& dialog) {
  Element focused = elementAttribute(ax, application, "AXFocusedWindow");
  // Focus on the dialog itself means that no other window lies over it.
  if (!focused || sameElement(focused, dialog)) return false;
  if (!kDialogSubroles.count(dc16String(ax, focused, "AXSubrole").value_or(""))) return false;
  // A role that can still be read shows that the dialog exists. Without this test, a dialog window
  // focused after the file dialog had closed would be taken for an alert about the folder.
  return ax.copyAttributeValue(dialog, "AXRole").error == kAXErrorSuccess;
}

}  // namespace

bool dc16Contains(Accessibility& ax, const Element& root, const std::set<std::string>& roles, long budget) {
  std::deque<Element> queue = {root};
  // A negative budget acts like zero: nothing is examined, not even the root.
  long remaining = budget < 0 ? 0 : budget;
  while (!queue.empty() && remaining > 0) {
    Element element = std::move(queue.front());
    queue.pop_front();
    // The root uses up budget too. With a budget of 5 and four children, 4 remain after the root
    // and all the children are examined; with 4, the last child is never reached.
    --remaining;
    if (roles.count(roleOf(ax, element))) return true;
    for (Element& child : dc16Children(ax, element)) {
      // Elements past the budget would never be examined.
      if (static_cast<long>(queue.size()) >= remaining) break;
      queue.push_back(std::move(child));
    }
  }
  return false;
}

std::optional<std::pair<Element, std::string>> dc16FileDialog(Accessibility& ax, const Element& application) {
  Element window = elementAttribute(ax, application, "AXFocusedWindow");
  if (!window) return std::nullopt;
  for (const Element& child : dc16Children(ax, window)) {
    if (dc16String(ax, child, "AXRole") != "AXSheet") continue;
    if (dc16Contains(ax, child, kFileBrowserRoles, kSearchBudget)) return std::pair{child, std::string("sheet")};
    // Only the first sheet is considered. When it holds no browser, the window itself may still
    // qualify below.
    break;
  }
  std::string subrole = dc16String(ax, window, "AXSubrole").value_or("");
  std::optional<std::string> identifier = dc16String(ax, window, "AXIdentifier");
  // An identifier that is missing compares unequal to both names, so the subrole alone decides
  // then. The costly walk runs only for a window that qualifies.
  bool qualifies = kDialogSubroles.count(subrole) || identifier == "open-panel" || identifier == "save-panel";
  if (qualifies && dc16Contains(ax, window, kFileBrowserRoles, kSearchBudget)) {
    return std::pair{window, std::string("window")};
  }
  return std::nullopt;
}

Element dc16FocusedTextField(Accessibility& ax, const Element& application) {
  Element focused = elementAttribute(ax, application, "AXFocusedUIElement");
  if (focused && kTextFieldRoles.count(roleOf(ax, focused))) return focused;
  return nullptr;
}

Json fileDialog(Platform& platform, const Json* params) {
  Accessibility& ax = platform.ax;
  if (!ax.isProcessTrusted(false)) return dialogFailure("permission-denied");
  std::optional<std::string> path = readDialogPath(params);
  if (!path) return dialogFailure("bad-params");
  std::optional<RunningApplication> front = platform.workspace.frontmostApplication();
  if (!front) return dialogFailure("no-dialog");
  const int32_t pid = front->processIdentifier;
  Element application = ax.createApplication(pid);
  // Set before the look-ups, so that an application that does not respond cannot hold up each of
  // them for long.
  ax.setMessagingTimeout(application, kDialogMessagingTimeout);
  auto dialog = dc16FileDialog(ax, application);
  if (!dialog) return dialogFailure("no-dialog");
  const std::string& kind = dialog->second;

  if (!dc16Key(platform, kKeyG, kCommandShift)) return dialogFailure("goto-failed");
  Element field = awaitGotoField(platform, application);
  // Tested before the missing field, because a switch of application can be the reason why no
  // field appeared.
  if (!sameFrontmost(platform, pid)) return dialogFailure("app-changed");
  if (!field) return dialogFailure("goto-failed");
  std::optional<std::string> method = enterPath(platform, field, *path);
  if (!method) return dialogFailure("goto-failed");
  // The last check before Return, which would otherwise act on whatever application has come to
  // the front.
  if (!sameFrontmost(platform, pid)) return dialogFailure("app-changed");
  if (!dc16Key(platform, kKeyReturn)) return dialogFailure("goto-failed");

  platform.clock.runLoop(kCloseWaitSeconds);
  // Success needs both: the go-to field no longer has the focus, and no alert has taken it. Focus
  // in a different text field also counts as closed.
  if (!sameElement(dc16FocusedTextField(ax, application), field) && !alertOver(ax, application, dialog->first)) {
    return {{"ok", true}, {"dialog", kind}, {"method", *method}, {"closed", true}};
  }
  // The folder does not exist: the field stays open (or an alert says so
  // over the dialog), so close it.
  dc16Key(platform, kKeyEscape);
  return {{"ok", false}, {"code", "folder-not-found"}, {"dialog", kind}, {"method", *method}};
}

}  // namespace tarnwick
