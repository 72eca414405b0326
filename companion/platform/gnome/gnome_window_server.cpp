/*
 * Turns the snapshot's windows into window dictionaries, keeping their order. Both queries filter
 * through windowList: copyWindowInfo builds a new list at each call, while windowInfo goes through
 * the kept list, keyed by snapshot generation and arguments.
 */
#include "companion/platform/gnome/gnome_window_server.h"

namespace tarnwick::gnome {
namespace {

Json windowDictionary(const ShellWindow& window) {
  std::optional<int32_t> pid;
  // A process id of zero or less is left out of the dictionary's input instead of being passed on
  // as a number.
  if (window.pid > 0) pid = window.pid;
  const std::string owner = ownerName(window);
  return tarnwick::windowDictionary(
      {window.id, pid, owner, &window.title, layerOfWindowType(window.type), window.frame});
}

std::string withoutDesktopSuffix(const std::string& id) {
  constexpr std::string_view kSuffix = ".desktop";
  // "org.example.Viewer.desktop" becomes "org.example.Viewer"; a bare ".desktop" stays whole, so
  // the name never becomes empty here.
  if (id.size() > kSuffix.size() && id.ends_with(kSuffix)) return id.substr(0, id.size() - kSuffix.size());
  return id;
}

}  // namespace

// An empty string counts as missing and falls through to the next name. With none of the three the
// result is empty.
std::string ownerName(const ShellWindow& window) {
  if (window.gtkAppId && !window.gtkAppId->empty()) return *window.gtkAppId;
  if (window.wmClass && !window.wmClass->empty()) return *window.wmClass;
  return withoutDesktopSuffix(window.appId.value_or(""));
}

bool shownOnScreen(const ShellWindow& window) { return !window.minimized && window.onCurrentWorkspace; }

Json windowList(const std::vector<ShellWindow>& windows, uint32_t options, uint32_t relativeToWindow) {
  Json list = Json::array();
  for (const ShellWindow& window : windows) {
    // This bit overrides the other filters: a minimised window is still found by its id.
    // relativeToWindow matters only here.
    if (options & kCGWindowListOptionIncludingWindow) {
      // Only the window asked about.
      if (window.id == relativeToWindow) list.push_back(windowDictionary(window));
      continue;
    }
    if ((options & kCGWindowListOptionOnScreenOnly) && !shownOnScreen(window)) continue;
    if ((options & kCGWindowListExcludeDesktopElements) && isDesktopWindowType(window.type)) continue;
    list.push_back(windowDictionary(window));
  }
  return list;
}

std::optional<Json> GnomeWindowServer::copyWindowInfo(uint32_t options, uint32_t relativeToWindow) {
  // Without the extension the desktop shows no windows the companion can know.
  return windowList(snapshot_.windows(), options, relativeToWindow);
}

std::shared_ptr<const Json> GnomeWindowServer::windowInfo(uint32_t options, uint32_t relativeToWindow) {
  // Read before generation() is asked, so that the number belongs to the list used below.
  const std::vector<ShellWindow>& windows = snapshot_.windows();
  return kept_.listFor(snapshot_.generation(), options, relativeToWindow,
                       [&] { return windowList(windows, options, relativeToWindow); });
}

}  // namespace tarnwick::gnome
