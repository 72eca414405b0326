/*
 * Chooses a menu item by a list of titles, one for each level from the menu bar down. menuSelect
 * checks trust and parameters, settles on a process and reads its menu bar; walkAndPress then
 * matches one title per level and descends through the submenus. Only the last match is pressed,
 * so a path that breaks off midway presses nothing. Titles are compared in a normalized form
 * without ellipses.
 */
#include "companion/menus/menu_select.h"

#include <limits>
#include <vector>

#include "companion/ax/primitives.h"
#include "companion/core/params.h"

namespace tarnwick {
namespace {

constexpr size_t kMaxLevels = 6;
constexpr size_t kMaxTitleChars = 120;
constexpr float kMenuMessagingTimeout = 0.6f;

Json menuFailure(const char* code) { return {{"ok", false}, {"code", code}}; }

// The level is a zero-based index into the path.
Json notFound(size_t level) { return {{"ok", false}, {"code", "item-not-found"}, {"level", level}}; }

std::string withoutAll(std::string text, const std::string& piece) {
  // The search restarts at the beginning after each removal, so a piece formed by joining the two
  // sides goes as well. The piece must not be empty: it would be found forever.
  for (size_t at; (at = text.find(piece)) != std::string::npos;) text.erase(at, piece.size());
  return text;
}

// "Save…", "Save..." and "Save" all come to the same form.
std::string menuForm(const std::string& text) {
  return dc16Normalize(withoutAll(withoutAll(text, "\u2026"), "..."));
}

std::optional<std::vector<std::string>> readMenuPath(const Json* params) {
  if (!params || !params->is_object() || params->empty()) return std::nullopt;
  std::optional<std::vector<std::string>> path = Params(params).stringList("path");
  if (!path || path->empty() || path->size() > kMaxLevels) return std::nullopt;
  return path;
}

Element firstMatch(Accessibility& ax, const ElementList& items, const std::string& wanted) {
  for (const Element& item : items) {
    // Items whose title cannot be read are skipped. Of several items that match, the first one
    // wins.
    std::optional<std::string> title = dc16MenuTitle(ax, item);
    if (title && dc16MenuMatches(*title, wanted)) return item;
  }
  return nullptr;
}

Element submenu(Accessibility& ax, const Element& item) {
  for (const Element& child : dc16Children(ax, item)) {
    if (dc16String(ax, child, "AXRole") == "AXMenu") return child;
  }
  return nullptr;
}

Json pressTarget(Accessibility& ax, const Element& target, const Json& titles) {
  std::optional<AxValue> enabled = axCopy(ax, target, "AXEnabled");
  const bool* flag = enabled ? std::get_if<bool>(&*enabled) : nullptr;
  // Only an explicit false stops the press. When the attribute is missing or not a boolean, the
  // press is tried and its status decides.
  if (flag && !*flag) return {{"ok", false}, {"code", "item-disabled"}, {"path", titles}};
  AxError status = ax.performAction(target, "AXPress");
  if (status != kAXErrorSuccess) return {{"ok", false}, {"code", "ax-error"}, {"axError", status}, {"path", titles}};
  return {{"ok", true}, {"path", titles}};
}

// Walks the menus level by level and presses the last match.
Json walkAndPress(Accessibility& ax, const Element& menuBar, const std::vector<std::string>& path) {
  ElementList items = dc16Children(ax, menuBar);
  Json titles = Json::array();
  // The loop needs no end condition: readMenuPath guarantees at least one title, and the last
  // level returns.
  for (size_t level = 0;; ++level) {
    Element match = firstMatch(ax, items, path[level]);
    if (!match) return notFound(level);
    // Reports the title as the menu shows it, which may differ from the one asked for. The
    // requested text stands in if the title cannot be read this time.
    titles.push_back(dc16MenuTitle(ax, match).value_or(path[level]));
    if (level + 1 == path.size()) return pressTarget(ax, match, titles);
    Element menu = submenu(ax, match);
    // The item was found but opens no menu, so the next title is the one missing: {"File", "Save"}
    // with no menu under File gives level 1.
    if (!menu) return notFound(level + 1);
    items = dc16Children(ax, menu);
  }
}

}  // namespace

std::optional<std::string> dc16MenuTitle(Accessibility& ax, const Element& element) {
  // Matching uses this clipped title as well, not just the reply.
  return dc16Clip(dc16String(ax, element, "AXTitle"), kMaxTitleChars);
}

bool dc16MenuMatches(const std::string& title, const std::string& wanted) {
  std::string want = menuForm(wanted);
  // A wanted title of only "..." becomes empty and must match nothing; otherwise it would fit
  // items whose form is empty too.
  return !want.empty() && want == menuForm(title);
}

Json menuSelect(Platform& platform, const Json* params) {
  Accessibility& ax = platform.ax;
  if (!ax.isProcessTrusted(false)) return menuFailure("permission-denied");
  std::optional<std::vector<std::string>> path = readMenuPath(params);
  if (!path) return menuFailure("bad-params");

  int32_t pid = 0;
  if (std::optional<int64_t> given = Params(params).integer("pid")) {
    // Checked before the cast, since a value outside 32 bits would turn into the id of some other
    // process.
    if (*given < std::numeric_limits<int32_t>::min() || *given > std::numeric_limits<int32_t>::max()) {
      return menuFailure("bad-params");
    }
    pid = static_cast<int32_t>(*given);
  } else if (std::optional<RunningApplication> front = platform.workspace.frontmostApplication()) {
    pid = front->processIdentifier;
  } else {
    return menuFailure("no-menu-bar");
  }

  Element application = ax.createApplication(pid);
  ax.setMessagingTimeout(application, kMenuMessagingTimeout);
  std::optional<AxValue> bar = axCopy(ax, application, "AXMenuBar");
  const Element* menuBar = bar ? std::get_if<Element>(&*bar) : nullptr;
  // Covers an attribute that is missing, one that is not an element, and an element that is null.
  if (!menuBar || !*menuBar) return menuFailure("no-menu-bar");
  return walkAndPress(ax, *menuBar, *path);
}

}  // namespace tarnwick
