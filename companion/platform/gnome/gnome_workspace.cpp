#include "companion/platform/gnome/gnome_workspace.h"

#include <map>

#include "common/unicode.h"
#include "companion/platform/gnome/gnome_window_server.h"
#include "companion/platform/linux/desktop_files.h"

namespace tarnwick::gnome {
namespace {

// Windows of the shell itself and of the desktop are nobody's application.
bool ownedByApplication(const ShellWindow& w) { return w.pid > 0 && !isDesktopWindowType(w.type); }

// Unlike the owner's name, an id without the suffix gives nothing: "window:1" names no desktop
// file.
std::string desktopFileId(const std::optional<std::string>& appId) {
  constexpr std::string_view kSuffix = ".desktop";
  if (!appId || !appId->ends_with(kSuffix)) return "";
  return appId->substr(0, appId->size() - kSuffix.size());
}

// What a shell window tells about its owner.
WindowOwner ownerOfWindow(const ShellWindow& w) {
  WindowOwner owner;
  owner.pid = w.pid;
  owner.name = ownerName(w);
  std::string gtkId = w.gtkAppId.value_or("");
  std::string wmClass = w.wmClass.value_or("");
  owner.entryIds = {desktopFileId(w.appId), gtkId, wmClass, lowerDefault(wmClass)};
  if (linux::isApplicationId(gtkId)) owner.applicationId = gtkId;
  owner.hidden = w.minimized;
  return owner;
}

}  // namespace

std::vector<RunningApplication> applicationsOf(const std::vector<ShellWindow>& windows,
                                               const std::vector<std::string>& folders) {
  // Stable sequence numbers count up as windows are made.
  std::map<uint32_t, const ShellWindow*> byId;
  for (const ShellWindow& w : windows) {
    if (ownedByApplication(w)) byId.emplace(w.id, &w);
  }
  std::vector<WindowOwner> owners;
  for (const auto& [_, w] : byId) owners.push_back(ownerOfWindow(*w));
  std::optional<int32_t> focusedPid;
  for (const ShellWindow& w : windows) {
    if (w.focused && ownedByApplication(w)) focusedPid = w.pid;
  }
  return tarnwick::applicationsOf(owners, focusedPid, folders);
}

const std::vector<RunningApplication>& GnomeWorkspace::applications() {
  const std::vector<ShellWindow>& windows = snapshot_.windows();
  return applicationsFor(snapshot_.generation(), [&] { return applicationsOf(windows, linux::desktopEntryFolders()); });
}

void GnomeWorkspace::requestDone() {
  forgetApplications();
  snapshot_.requestDone();
}

bool GnomeWorkspace::activate(int32_t pid, unsigned) {
  snapshot_.forget();
  for (const ShellWindow& w : snapshot_.windows()) {
    // Takes the process's first window in the snapshot's order. activateWindow drops the list this
    // loop walks, so the loop has to end here; the id is passed by value.
    if (w.pid == pid && ownedByApplication(w)) return activateWindow(w.id);
  }
  return false;
}

bool GnomeWorkspace::activateWindow(uint32_t id) {
  // What comes to the front changes: later lookups read the windows afresh.
  forgetApplications();
  snapshot_.forget();
  return shell_.activate(id);
}

}  // namespace tarnwick::gnome
