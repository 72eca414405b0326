#pragma once
// Screen capture: the first display, or the front window of an application,
// as an image result object holding a PNG.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// How long the request thread waits for a capture before giving up on it:
// capture services that never answer must not hang the companion.
inline constexpr double kCaptureWaitSeconds = 10;

// The window that a window capture takes, as the window list reports it.
struct FrontWindow {
  int64_t windowId = 0;
  Rect bounds;
};

// The first display with the cursor shown, or nothing.
std::optional<Json> captureFrame(Platform& platform);

// The frontmost on-screen window of one of the processes that is on layer 0
// and at least 40 points wide and high, or nothing.
std::optional<FrontWindow> frontWindow(Platform& platform, const std::set<int32_t>& pids);

// The front window of the process pid and of every application with the
// bundle identifier, with "windowId" and "bounds" added; nothing when there
// is no such window or it cannot be captured.
std::optional<Json> captureWindow(Platform& platform, const std::optional<std::string>& bundleId,
                                  std::optional<int64_t> pid);

}  // namespace tarnwick
