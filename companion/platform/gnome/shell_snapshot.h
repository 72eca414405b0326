#pragma once
// The shell's windows as read last, shared by the window list, the
// workspace, accessibility and capture.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "companion/platform/gnome/shell_extension.h"

namespace tarnwick::gnome {

// Within a request, looks within a moment of the last check (shorter than any pause
// a request makes after changing something) use a read as it is. After a
// pause, and at every request's first look, the extension's count of
// window changes is asked for, which costs the same however many windows
// there are: while it stays the same the read still stands. Without the
// extension there are no windows.
class ShellSnapshot {
 public:
  static constexpr std::chrono::milliseconds kKeptFor{15};

  explicit ShellSnapshot(ShellExtension& shell) : shell_(shell) {}
  // Front first.
  const std::vector<ShellWindow>& windows();
  // Counts the reads, so that what was derived from one can tell whether it
  // still stands.
  uint64_t generation() const { return generation_; }
  // After the companion changed the windows itself.
  void forget() { windows_.reset(); }
  // The next request checks that what was read still stands.
  void requestDone() { lookedAt_ = {}; }

 private:
  ShellExtension& shell_;
  std::optional<std::vector<ShellWindow>> windows_;
  std::chrono::steady_clock::time_point lookedAt_;  // the last look
  uint64_t generation_ = 0;
};

// The window a request may name: a window of an application, not part of the
// shell or the desktop.
const ShellWindow* findWindow(const std::vector<ShellWindow>& windows, uint32_t id);

}  // namespace tarnwick::gnome
