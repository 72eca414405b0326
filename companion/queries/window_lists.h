#pragma once
// The two window queries over the window server's on-screen list: every
// window with its raw facts, and the compact candidates among the ordinary
// windows of regular applications.

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "companion/platform/platform.h"

namespace tarnwick {

// Raw window objects, in window-server order.
Json listWindows(Platform& platform);

// One candidate window: an ordinary window of a regular application.
struct WindowCandidate {
  int64_t windowId = 0;
  int32_t pid = 0;
  int64_t x = 0, y = 0, w = 0, h = 0;
  bool frontmost = false;
  std::optional<std::string> bundleId;
  std::optional<std::string> appName;
  std::optional<std::string> title;
};

// The candidates, front first, at most 40, and whether more qualified.
struct WindowCandidates {
  std::vector<WindowCandidate> windows;
  bool truncated = false;
};

WindowCandidates windowsList(Platform& platform);

// {"windows": [candidate objects], "truncated": boolean}.
Json windowsListObject(const WindowCandidates& candidates);
// The same object as compact JSON text, written without building it first
// (a list of 40 windows is asked for often); nothing when a name is not
// valid UTF-8.
std::optional<std::string> windowsListText(const WindowCandidates& candidates);

}  // namespace tarnwick
