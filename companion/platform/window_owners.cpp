#include "companion/platform/window_owners.h"

#include <algorithm>
#include <map>

#include "companion/platform/linux/desktop_files.h"

namespace tarnwick {
namespace {

// The bundle identifier that a desktop entry's path gives: its file name
// without ".desktop".
std::string entryFileId(const std::string& entry) {
  std::string name = entry.substr(entry.rfind('/') + 1);
  return name.substr(0, name.size() - std::string(".desktop").size());
}

RunningApplication describeOwner(const std::vector<const WindowOwner*>& windows, bool active,
                                 const std::vector<std::string>& folders) {
  const WindowOwner& first = *windows.front();
  RunningApplication app;
  app.processIdentifier = first.pid;
  app.active = active;
  if (!first.name.empty()) app.localizedName = first.name;
  std::optional<std::string> entry = linux::findDesktopEntry(first.entryIds, folders);
  if (!first.applicationId.empty()) {
    app.bundleIdentifier = first.applicationId;
  } else if (entry) {
    app.bundleIdentifier = entryFileId(*entry);
  }
  app.bundlePath = entry;
  app.hidden = std::all_of(windows.begin(), windows.end(), [](const WindowOwner* w) { return w->hidden; });
  bool regular = std::any_of(windows.begin(), windows.end(), [](const WindowOwner* w) { return w->regular; });
  app.activationPolicy = regular ? kActivationPolicyRegular : kActivationPolicyAccessory;
  return app;
}

}  // namespace

std::vector<RunningApplication> applicationsOf(const std::vector<WindowOwner>& windows,
                                               std::optional<int32_t> activePid,
                                               const std::vector<std::string>& folders) {
  std::vector<int32_t> order;
  std::map<int32_t, std::vector<const WindowOwner*>> windowsOf;
  for (const WindowOwner& window : windows) {
    auto& owned = windowsOf[window.pid];
    if (owned.empty()) order.push_back(window.pid);
    owned.push_back(&window);
  }
  std::vector<RunningApplication> apps;
  for (int32_t pid : order) apps.push_back(describeOwner(windowsOf[pid], activePid == pid, folders));
  return apps;
}

std::vector<RunningApplication> WindowOwnersWorkspace::runningApplications() { return applications(); }

std::optional<RunningApplication> WindowOwnersWorkspace::frontmostApplication() {
  for (const RunningApplication& app : applications()) {
    if (app.active) return app;
  }
  return std::nullopt;
}

std::optional<RunningApplication> WindowOwnersWorkspace::runningApplicationWithProcessIdentifier(int32_t pid) {
  for (const RunningApplication& app : applications()) {
    if (app.processIdentifier == pid) return app;
  }
  return std::nullopt;
}

std::vector<RunningApplication> WindowOwnersWorkspace::runningApplicationsWithBundleIdentifier(
    const std::string& bundleId) {
  std::vector<RunningApplication> apps = applications();
  std::erase_if(apps, [&](const RunningApplication& app) { return app.bundleIdentifier != bundleId; });
  return apps;
}

std::optional<Json> WindowOwnersWorkspace::bundleInfoDictionary(const std::string& bundlePath) {
  return linux::readDesktopEntry(bundlePath);
}

const std::vector<RunningApplication>& WindowOwnersWorkspace::applicationsFor(
    uint64_t generation, const std::function<std::vector<RunningApplication>()>& read) {
  if (!applications_ || applicationsGeneration_ != generation) {
    applications_ = read();
    applicationsGeneration_ = generation;
  }
  return *applications_;
}

}  // namespace tarnwick
