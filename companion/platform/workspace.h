#pragma once
// The workspace: running applications with their bundle facts, the
// frontmost application, and activation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace tarnwick {

inline constexpr int kActivationPolicyRegular = 0;
inline constexpr unsigned kActivateIgnoringOtherApps = 2;

// What the workspace tells about one running application, read at the
// moment it was asked.
struct RunningApplication {
  int32_t processIdentifier = 0;
  std::optional<std::string> localizedName;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> bundlePath;  // file-system path of the bundle location
  bool active = false;
  bool hidden = false;
  bool terminated = false;
  int activationPolicy = kActivationPolicyRegular;
};

// The workspace operations.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // Every running application, in the system's order.
  virtual std::vector<RunningApplication> runningApplications() = 0;
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  virtual std::optional<RunningApplication> runningApplicationWithProcessIdentifier(int32_t pid) = 0;
  virtual std::vector<RunningApplication> runningApplicationsWithBundleIdentifier(const std::string& bundleId) = 0;
  // Asks the application to come to the front; whether the system agreed.
  virtual bool activate(int32_t pid, unsigned options) = 0;
  // The information dictionary of the bundle at that path; nothing when the
  // bundle cannot be opened.
  virtual std::optional<Json> bundleInfoDictionary(const std::string& bundlePath) = 0;
  // Called after every request: what was read about the applications for
  // one request is not reused by the next.
  virtual void requestDone() {}
};

}  // namespace tarnwick
