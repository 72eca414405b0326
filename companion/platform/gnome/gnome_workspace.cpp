/*
 * Derives the running applications from the open windows: a process counts while it owns at least
 * one window that is not the desktop's. The list is rebuilt when the snapshot's generation
 * changes, and the lookups all search it. Activation picks one window and discards both list and
 * snapshot, so that later lookups see the new front.
 */
#include "companion/platform/gnome/gnome_workspace.h"

#include <algorithm>
#include <map>

#include "common/unicode.h"
#include "companion/platform/gnome/gnome_window_server.h"
#include "companion/platform/wlroots/sway_workspace.h"
#include "companion/platform/x11/desktop_files.h"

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

// Needs at least one window. The first, which is the oldest, supplies the names, while hidden
// depends on all of them.
RunningApplication describeOwner(int32_t pid, const std::vector<const ShellWindow*>& windows, bool active,
                                 const std::vector<std::string>& folders) {
  RunningApplication app;
  app.processIdentifier = pid;
  app.active = active;
  const ShellWindow& first = *windows.front();
  std::string name = ownerName(first);
  if (!name.empty()) app.localizedName = name;
  std::string fileId = desktopFileId(first.appId);
  std::string gtkId = first.gtkAppId.value_or("");
  std::string wmClass = first.wmClass.value_or("");
  // Missing names go in as empty strings. The class is also offered in lower case, so "Viewer" can
  // match viewer.desktop.
  std::optional<std::string> entry = x11::findDesktopEntry({fileId, gtkId, wmClass, lowerDefault(wmClass)}, folders);
  // A toolkit id that has the form of an application id wins over the desktop file's name.
  if (wlroots::isApplicationId(gtkId)) {
    app.bundleIdentifier = gtkId;
  } else if (entry) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole string.
    // "viewer.desktop" then loses its last 8 characters and leaves "viewer".
    std::string file = entry->substr(entry->rfind('/') + 1);
    app.bundleIdentifier = file.substr(0, file.size() - std::string(".desktop").size());
  }
  // The desktop file's path serves as the bundle path, which bundleInfoDictionary reads back.
  app.bundlePath = entry;
  app.hidden = std::all_of(windows.begin(), windows.end(), [](const ShellWindow* w) { return w->minimized; });
  app.activationPolicy = kActivationPolicyRegular;
  return app;
}

}  // namespace

// Groups windows by process, ordering the processes by their oldest window. The maps hold pointers
// into the given list, but the result keeps none of them.
std::vector<RunningApplication> applicationsOf(const std::vector<ShellWindow>& windows,
                                               const std::vector<std::string>& folders) {
  // Stable sequence numbers count up as windows are made.
  std::map<uint32_t, const ShellWindow*> byId;
  for (const ShellWindow& w : windows) {
    if (ownedByApplication(w)) byId.emplace(w.id, &w);
  }
  std::vector<int32_t> order;
  std::map<int32_t, std::vector<const ShellWindow*>> windowsOf;
  // Ids come in rising order. If 3, 5 and 6 belong to process 100 and 4 to process 200, the order
  // is 100, 200, wherever the windows are stacked.
  for (const auto& [_, w] : byId) {
    auto& owned = windowsOf[w->pid];
    if (owned.empty()) order.push_back(w->pid);
    owned.push_back(w);
  }
  // Stays empty when the focus is on the desktop or nowhere, and then no application is active.
  std::optional<int32_t> focusedPid;
  for (const ShellWindow& w : windows) {
    if (w.focused && ownedByApplication(w)) focusedPid = w.pid;
  }
  std::vector<RunningApplication> apps;
  for (int32_t pid : order) apps.push_back(describeOwner(pid, windowsOf[pid], focusedPid == pid, folders));
  return apps;
}

const std::vector<RunningApplication>& GnomeWorkspace::applications() {
  // Asked for before the generation is compared, so that the number describes these windows. The
  // returned reference holds only until applications_ is reset or rebuilt.
  const std::vector<ShellWindow>& windows = snapshot_.windows();
  if (!applications_ || applicationsGeneration_ != snapshot_.generation()) {
    applications_ = applicationsOf(windows, x11::desktopEntryFolders());
    applicationsGeneration_ = snapshot_.generation();
  }
  return *applications_;
}

void GnomeWorkspace::requestDone() {
  applications_.reset();
  snapshot_.requestDone();
}

std::vector<RunningApplication> GnomeWorkspace::runningApplications() { return applications(); }

std::optional<RunningApplication> GnomeWorkspace::frontmostApplication() {
  for (const RunningApplication& app : applications()) {
    if (app.active) return app;
  }
  return std::nullopt;
}

std::optional<RunningApplication> GnomeWorkspace::runningApplicationWithProcessIdentifier(int32_t pid) {
  for (const RunningApplication& app : applications()) {
    if (app.processIdentifier == pid) return app;
  }
  return std::nullopt;
}

std::vector<RunningApplication> GnomeWorkspace::runningApplicationsWithBundleIdentifier(const std::string& bundleId) {
  std::vector<RunningApplication> apps = applications();
  // An application without an identifier never equals the string, so it is removed too, even for
  // an empty bundleId.
  std::erase_if(apps, [&](const RunningApplication& app) { return app.bundleIdentifier != bundleId; });
  return apps;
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
  applications_.reset();
  snapshot_.forget();
  return shell_.activate(id);
}

std::optional<Json> GnomeWorkspace::bundleInfoDictionary(const std::string& bundlePath) {
  return x11::readDesktopEntry(bundlePath);
}

}  // namespace tarnwick::gnome
