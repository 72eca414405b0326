/*
 * Groups the top-level windows of an X11 snapshot by owning process, presents each group as one
 * running application, and brings windows to the front. Lookups go through applications(), which
 * keeps its list until the snapshot's generation changes or until requestDone() or an activation
 * drops it. Activation reads the top levels directly from the connection, picks a window, and then
 * asks the window manager, or raises and focuses the window itself when there is none.
 */
#include "companion/platform/x11/workspace.h"

#include <algorithm>
#include <unordered_map>

#include "common/unicode.h"
#include "companion/platform/x11/desktop_files.h"

namespace tarnwick::x11 {
namespace {

constexpr int kActivationPolicyAccessory = 1;
constexpr uint32_t kSourcePager = 2;  // activation asked for by a tool, not an application

// Needs at least one window, because front() is read unconditionally; applicationsOf creates a
// pid's list together with its first window. The names come from the first mapped window, while
// the flags weigh them all: one window that is not iconified keeps the application from being
// hidden, and one regular window makes it regular.
RunningApplication describe(int32_t pid, const std::vector<const TopLevel*>& windows, bool active,
                            const std::vector<std::string>& folders) {
  RunningApplication app;
  app.processIdentifier = pid;
  app.active = active;
  std::string applicationId;
  std::vector<std::string> entryIds;
  bool allIconified = true;
  bool regular = false;
  for (const TopLevel* w : windows) {
    if (applicationId.empty()) applicationId = w->gtkApplicationId;
    allIconified = allIconified && w->iconified;
    regular = regular || w->regular;
  }
  const TopLevel& first = *windows.front();
  if (!first.className.empty()) {
    app.localizedName = first.className;
  } else if (!first.instanceName.empty()) {
    app.localizedName = first.instanceName;
  }
  entryIds = {applicationId, first.instanceName, first.className, lowerDefault(first.className)};
  std::optional<std::string> entry = findDesktopEntry(entryIds, folders);
  if (!applicationId.empty()) {
    app.bundleIdentifier = applicationId;
  } else if (entry) {
    // "/usr/share/applications/org.example.mail.desktop" gives "org.example.mail". Without a
    // slash, rfind's npos plus 1 wraps to 0 and the whole name is kept. The cut relies on the
    // entry ending in ".desktop".
    std::string name = entry->substr(entry->rfind('/') + 1);
    app.bundleIdentifier = name.substr(0, name.size() - std::string(".desktop").size());
  }
  app.bundlePath = entry;
  app.hidden = allIconified;
  app.activationPolicy = regular ? kActivationPolicyRegular : kActivationPolicyAccessory;
  return app;
}

}  // namespace

std::vector<RunningApplication> applicationsOf(const TopLevels& topLevels, const std::vector<std::string>& folders) {
  std::unordered_map<xcb_window_t, const TopLevel*> byId;
  // The map points into topLevels.frontFirst, so its pointers hold only while the caller's
  // snapshot is unchanged.
  for (const TopLevel& window : topLevels.frontFirst) byId.emplace(window.id, &window);
  std::vector<int32_t> order;
  std::unordered_map<int32_t, std::vector<const TopLevel*>> windowsOf;
  auto find = [&](xcb_window_t id) {
    auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
  };
  for (xcb_window_t id : topLevels.mappingOrder) {
    const TopLevel* window = find(id);
    if (!window || !window->pid || window->overrideRedirect) continue;
    auto& windows = windowsOf[*window->pid];
    // The hash map has no order of its own, so each pid is noted at its first window: windows of
    // pids 7, 9, 7 give the order 7, 9, with two windows under 7.
    if (windows.empty()) order.push_back(*window->pid);
    windows.push_back(window);
  }
  const TopLevel* active = find(topLevels.active);
  std::vector<RunningApplication> apps;
  for (int32_t pid : order) {
    // An active window without a pid compares unequal to every pid, so no application is then
    // active.
    bool isActive = active && active->pid == pid;
    apps.push_back(describe(pid, windowsOf[pid], isActive, folders));
  }
  return apps;
}

const std::vector<RunningApplication>& X11Workspace::applications() {
  // Fetched before the generation is compared, so that a change of generation during this call is
  // noticed below.
  const TopLevels& topLevels = snapshot_.topLevels();
  if (!applications_ || applicationsGeneration_ != snapshot_.generation()) {
    applications_ = applicationsOf(topLevels, desktopEntryFolders());
    applicationsGeneration_ = snapshot_.generation();
  }
  // The reference lasts until the list is rebuilt or dropped; the public lookups therefore return
  // copies.
  return *applications_;
}

void X11Workspace::requestDone() {
  applications_.reset();
  snapshot_.forget();
}

std::vector<RunningApplication> X11Workspace::runningApplications() { return applications(); }

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
  for (const RunningApplication& app : applications()) {
    if (app.active) return app;
  }
  return std::nullopt;
}

std::optional<RunningApplication> X11Workspace::runningApplicationWithProcessIdentifier(int32_t pid) {
  for (const RunningApplication& app : applications()) {
    if (app.processIdentifier == pid) return app;
  }
  return std::nullopt;
}

std::vector<RunningApplication> X11Workspace::runningApplicationsWithBundleIdentifier(const std::string& bundleId) {
  // Works on a copy, so filtering leaves the cached list whole. An application without a bundle
  // identifier compares unequal to any string and is removed.
  std::vector<RunningApplication> apps = applications();
  std::erase_if(apps, [&](const RunningApplication& app) { return app.bundleIdentifier != bundleId; });
  return apps;
}

bool X11Workspace::activate(int32_t pid, unsigned) {
  // What comes to the front changes: later lookups read the desktop afresh.
  applications_.reset();
  snapshot_.forget();
  TopLevels topLevels = readTopLevels(connection_);
  // The application's front window, preferring one that stands for it.
  const TopLevel* target = nullptr;
  // The first match is replaced only by a regular window, and a regular one is never replaced.
  // Front to back, a non-regular dialog and two regular windows yield the first of the two regular
  // ones.
  for (const TopLevel& window : topLevels.frontFirst) {
    if (window.pid != pid || window.overrideRedirect) continue;
    if (!target || (window.regular && !target->regular)) target = &window;
  }
  return target && activateWindow(topLevels, target->id);
}

bool X11Workspace::activateWindow(xcb_window_t window) {
  applications_.reset();
  snapshot_.forget();
  return activateWindow(readTopLevels(connection_), window);
}

bool X11Workspace::activateWindow(const TopLevels& topLevels, xcb_window_t window) {
  xcb_connection_t* c = connection_.xcb();
  if (topLevels.hasWindowManager) {
    const uint32_t data[5] = {kSourcePager, XCB_CURRENT_TIME, topLevels.active, 0, 0};
    return connection_.askWindowManager(window, connection_.atoms().netActiveWindow, data);
  }
  // No window manager to ask: raise the window and give it the keyboard.
  uint32_t above = XCB_STACK_MODE_ABOVE;
  // Both requests are sent before either result is awaited, which spares a round trip.
  auto raised = xcb_configure_window_checked(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  auto focused = xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  auto raiseError = ownReply(xcb_request_check(c, raised));
  auto focusError = ownReply(xcb_request_check(c, focused));
  // xcb_request_check also returns null on a broken connection, so the absence of errors counts as
  // success only while the connection is alive.
  return connection_.alive("xcb_set_input_focus") && !raiseError && !focusError;
}

std::optional<Json> X11Workspace::bundleInfoDictionary(const std::string& bundlePath) {
  return readDesktopEntry(bundlePath);
}

}  // namespace tarnwick::x11
