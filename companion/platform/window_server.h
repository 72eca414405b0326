#pragma once
// The window server's list of windows.

#include <cstdint>
#include <memory>
#include <optional>

#include "common/json.h"
#include "companion/platform/geometry.h"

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
  // The same list, shared rather than copied: a desktop that keeps its
  // windows between requests hands out the list it built last while they
  // stand, so a request over many windows builds none of them. Null when the
  // list cannot be had. The list never changes once handed out.
  virtual std::shared_ptr<const Json> windowInfo(uint32_t options, uint32_t relativeToWindow);
};

// What one window dictionary says, as a desktop knows it; a missing pid or
// title leaves its key out.
struct WindowEntry {
  int64_t number = 0;
  std::optional<int32_t> pid;
  const std::string& ownerName;
  const std::string* title = nullptr;
  int64_t layer = 0;
  Rect frame;
};

Json windowDictionary(const WindowEntry& window);

// The last list a desktop built, with the query it answers and the read of
// the desktop it came from.
class KeptWindowList {
 public:
  // The kept list when it answers the same query over the same read, else
  // the one `build` makes, kept in its place.
  template <class Build>
  std::shared_ptr<const Json> listFor(uint64_t generation, uint32_t options, uint32_t relativeToWindow,
                                      const Build& build) {
    if (!answers(generation, options, relativeToWindow)) keep(generation, options, relativeToWindow, build());
    return list_;
  }

 private:
  bool answers(uint64_t generation, uint32_t options, uint32_t relativeToWindow) const;
  void keep(uint64_t generation, uint32_t options, uint32_t relativeToWindow, Json list);

  std::shared_ptr<const Json> list_;
  uint64_t generation_ = 0;
  uint32_t options_ = 0;
  uint32_t relativeToWindow_ = 0;
};

}  // namespace tarnwick
