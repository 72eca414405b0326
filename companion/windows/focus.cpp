/*
 * Brings an application to the front, found by pid, by bundle identifier or through a window it
 * owns. Both entry points resolve their input to a running application and hand it to
 * activateApplication. focusApp answers with a plain bool, while focusWindow answers with JSON
 * that names the reason when it stops before the owner is looked up.
 */
#include "companion/windows/focus.h"

#include <limits>

#include "companion/platform/window_server.h"
#include "companion/windows/activation.h"
#include "companion/windows/window_entry.h"

namespace tarnwick {
namespace {

Json focusFailure(const char* reason) { return {{"supported", false}, {"reason", reason}}; }

// Guards the narrowing cast in focusApp: 3000000000 would otherwise wrap to -1294967296 and ask
// about a different process.
bool fitsPid(int64_t pid) {
  return pid >= std::numeric_limits<int32_t>::min() && pid <= std::numeric_limits<int32_t>::max();
}

// The window list as dictionaries; a list holding anything else is no list.
std::shared_ptr<const Json> windowDictionaries(WindowServer& windowServer) {
  // No on-screen-only option is passed, so windows that are off screen can be found too.
  std::shared_ptr<const Json> list = windowServer.windowInfo(kCGWindowListExcludeDesktopElements, kCGNullWindowID);
  if (!list || !list->is_array()) return nullptr;
  for (const Json& entry : *list) {
    if (!entry.is_object()) return nullptr;
  }
  return list;
}

}  // namespace

bool focusApp(Platform& platform, std::optional<int64_t> pid, const std::optional<std::string>& bundleId) {
  std::optional<RunningApplication> application;
  if (pid) {
    // A number that cannot be a process id names no application.
    if (!fitsPid(*pid)) return false;
    application = platform.workspace.runningApplicationWithProcessIdentifier(static_cast<int32_t>(*pid));
  } else if (bundleId) {
    std::vector<RunningApplication> found = platform.workspace.runningApplicationsWithBundleIdentifier(*bundleId);
    if (!found.empty()) application = found.front();
  }
  if (!application) return false;
  return activateApplication(platform.workspace, *application);
}

Json focusWindow(Platform& platform, int64_t windowId) {
  std::shared_ptr<const Json> list = windowDictionaries(platform.windowServer);
  if (!list) return focusFailure("window list unavailable");
  // Points into the list, so the shared pointer above must outlive its use.
  const Json* window = nullptr;
  for (const Json& entry : *list) {
    if (windowNumber(entry) == windowId) {
      window = &entry;
      break;
    }
  }
  if (!window) return focusFailure("window not found");
  std::optional<int32_t> ownerPid = windowOwnerPid(*window);
  if (!ownerPid) return focusFailure("owner pid missing");
  std::optional<RunningApplication> owner = platform.workspace.runningApplicationWithProcessIdentifier(*ownerPid);
  // An owner that has quit gives activated false, yet the answer still says supported and carries
  // its pid.
  bool activated = owner && activateApplication(platform.workspace, *owner);
  return {{"supported", true},
          {"windowLevelRaise", false},
          {"activated", activated},
          {"ownerPid", *ownerPid},
          {"note", "M4 activates the owning app; per-window raise requires AXUIElement and is deferred"}};
}

}  // namespace tarnwick
