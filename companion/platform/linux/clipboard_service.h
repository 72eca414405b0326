#pragma once
// The clipboard of a desktop as a service thread serves it (the X11
// CLIPBOARD selection, a Wayland seat's selection): one item, read and
// owned on the thread, each answer given when the owner has answered.

#include <functional>
#include <optional>
#include <vector>

#include "companion/platform/pasteboard.h"

namespace tarnwick::linux {

// The clipboard's items (none without an owner, else one), or nothing when
// they cannot be had: the owner did not answer in time or the connection
// is gone.
using ClipboardItems = std::optional<std::vector<PasteboardItem>>;

// Reading and owning the clipboard; every call on the service thread.
class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  // Reads the clipboard afresh; `done` is called once, on the thread.
  virtual void read(std::function<void(ClipboardItems)> done) = 0;
  // Owns the item (an item without entries clears the clipboard); `done`
  // gets whether we own it, once, on the thread.
  virtual void own(PasteboardItem item, std::function<void(bool)> done) = 0;
};

}  // namespace tarnwick::linux
