#pragma once
// The running applications of a desktop where an application is a process
// that owns windows: the list made from what each window tells about its
// owner, and the workspace look-ups over that list, for every backend of
// such a desktop.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/workspace.h"

namespace tarnwick {

inline constexpr int kActivationPolicyAccessory = 1;

// What one window tells about the application that owns it.
struct WindowOwner {
  int32_t pid = 0;
  std::string name;                   // the application's name; "" when the window gives none
  std::vector<std::string> entryIds;  // desktop-entry ids to try, best first
  std::string applicationId;          // an id that is the bundle identifier outright; "" for none
  bool hidden = false;                // iconified, minimised or put away
  bool regular = true;                // a window that stands for its application
};

// The applications owning the windows, which come in the order they were
// made: one per pid, in the order of its first window and described by that
// window (its name, its desktop entry, its application id, else the entry's
// file name as bundle identifier); hidden when all its windows are, an
// accessory when none is regular, active when it is activePid. Desktop
// entries are looked up in the folders.
std::vector<RunningApplication> applicationsOf(const std::vector<WindowOwner>& windows,
                                               std::optional<int32_t> activePid,
                                               const std::vector<std::string>& folders);

// A workspace whose applications are the owners of windows, as read once per
// snapshot of the windows: a request that looks up the owner of each of 100
// windows reads the desktop once.
class WindowOwnersWorkspace : public Workspace {
 public:
  std::vector<RunningApplication> runningApplications() override;
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<RunningApplication> runningApplicationWithProcessIdentifier(int32_t pid) override;
  std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(const std::string& bundleId) override;
  // A bundle is a desktop entry.
  std::optional<Json> bundleInfoDictionary(const std::string& bundlePath) override;

 protected:
  // The applications of the current snapshot of the windows.
  virtual const std::vector<RunningApplication>& applications() = 0;
  // The applications kept for that snapshot generation, or those read now.
  const std::vector<RunningApplication>& applicationsFor(uint64_t generation,
                                                         const std::function<std::vector<RunningApplication>()>& read);
  // Makes the next look-up read the applications again.
  void forgetApplications() { applications_.reset(); }

 private:
  std::optional<std::vector<RunningApplication>> applications_;
  uint64_t applicationsGeneration_ = 0;  // of the snapshot they were read from
};

}  // namespace tarnwick
