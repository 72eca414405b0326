#include "companion/platform/x11/workspace.h"

#include <unordered_map>

#include "common/unicode.h"
#include "companion/platform/linux/desktop_files.h"

namespace tarnwick::x11 {
namespace {

constexpr uint32_t kSourcePager = 2;  // activation asked for by a tool, not an application

// What a top level tells about its owner. The owner's GTK application id is
// the first that any of its windows gives, in the order they were mapped.
WindowOwner ownerOf(const TopLevel& window, const std::string& applicationId) {
  WindowOwner owner;
  owner.pid = *window.pid;
  owner.name = !window.className.empty() ? window.className : window.instanceName;
  owner.entryIds = {applicationId, window.instanceName, window.className, lowerDefault(window.className)};
  owner.applicationId = applicationId;
  owner.hidden = window.iconified;
  owner.regular = window.regular;
  return owner;
}

}  // namespace

std::vector<RunningApplication> applicationsOf(const TopLevels& topLevels, const std::vector<std::string>& folders) {
  std::unordered_map<xcb_window_t, const TopLevel*> byId;
  for (const TopLevel& window : topLevels.frontFirst) byId.emplace(window.id, &window);
  auto find = [&](xcb_window_t id) {
    auto found = byId.find(id);
    return found == byId.end() ? nullptr : found->second;
  };
  std::vector<const TopLevel*> mapped;
  std::unordered_map<int32_t, std::string> applicationIdOf;
  for (xcb_window_t id : topLevels.mappingOrder) {
    const TopLevel* window = find(id);
    if (!window || !window->pid || window->overrideRedirect) continue;
    mapped.push_back(window);
    std::string& applicationId = applicationIdOf[*window->pid];
    if (applicationId.empty()) applicationId = window->gtkApplicationId;
  }
  std::vector<WindowOwner> owners;
  for (const TopLevel* window : mapped) owners.push_back(ownerOf(*window, applicationIdOf[*window->pid]));
  const TopLevel* active = find(topLevels.active);
  return tarnwick::applicationsOf(owners, active ? active->pid : std::nullopt, folders);
}

const std::vector<RunningApplication>& X11Workspace::applications() {
  const TopLevels& topLevels = snapshot_.topLevels();
  return applicationsFor(snapshot_.generation(), [&] { return applicationsOf(topLevels, linux::desktopEntryFolders()); });
}

void X11Workspace::requestDone() {
  forgetApplications();
  snapshot_.forget();
}

bool X11Workspace::activate(int32_t pid, unsigned) {
  // What comes to the front changes: later lookups read the desktop afresh.
  forgetApplications();
  snapshot_.forget();
  TopLevels topLevels = readTopLevels(connection_);
  // The application's front window, preferring one that stands for it.
  const TopLevel* target = nullptr;
  for (const TopLevel& window : topLevels.frontFirst) {
    if (window.pid != pid || window.overrideRedirect) continue;
    if (!target || (window.regular && !target->regular)) target = &window;
  }
  return target && activateWindow(topLevels, target->id);
}

bool X11Workspace::activateWindow(xcb_window_t window) {
  forgetApplications();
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

}  // namespace tarnwick::x11
