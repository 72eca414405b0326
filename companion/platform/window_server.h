#pragma once
// The window server's list of windows.

#include <cstdint>
#include <optional>

#include "common/json.h"

namespace tarnwick {

// Option bits of a window-list query.
inline constexpr uint32_t kCGWindowListOptionOnScreenOnly = 1;
inline constexpr uint32_t kCGWindowListOptionIncludingWindow = 8;
inline constexpr uint32_t kCGWindowListExcludeDesktopElements = 16;
inline constexpr uint32_t kCGNullWindowID = 0;

// Keys of a window dictionary. Any key may be missing or hold a value of
// another type; the readers treat both as absent.
inline constexpr const char* kCGWindowNumber = "kCGWindowNumber";
inline constexpr const char* kCGWindowOwnerPID = "kCGWindowOwnerPID";
inline constexpr const char* kCGWindowOwnerName = "kCGWindowOwnerName";
inline constexpr const char* kCGWindowName = "kCGWindowName";
inline constexpr const char* kCGWindowLayer = "kCGWindowLayer";
inline constexpr const char* kCGWindowBounds = "kCGWindowBounds";  // {"X", "Y", "Width", "Height"}

// The window-list operation.
class WindowServer {
 public:
  virtual ~WindowServer() = default;
  // Window dictionaries, frontmost first, as a JSON array; nothing when the
  // list cannot be had. With kCGWindowListOptionIncludingWindow the first
  // entry describes relativeToWindow.
  virtual std::optional<Json> copyWindowInfo(uint32_t options, uint32_t relativeToWindow) = 0;
};

}  // namespace tarnwick
