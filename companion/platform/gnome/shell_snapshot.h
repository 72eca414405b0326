#pragma once
// The shell's windows as read last, shared by the window list, the
// workspace, accessibility and capture.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "companion/platform/gnome/shell_extension.h"

namespace tarnwick::gnome {

// A read is kept until the extension reports a change, or for at most
// kTrustedAge (a signal still on its way when a request looks, a change no
// signal covers). Without the extension's signals a read is kept for a
// moment only (shorter than any pause a request makes after changing
// something), so a request that acts and then looks again sees the change.
// Without the extension there are no windows.
class ShellSnapshot {
 public:
  static constexpr std::chrono::milliseconds kKeptFor{15};
  static constexpr std::chrono::milliseconds kTrustedAge{500};

  explicit ShellSnapshot(ShellExtension& shell) : shell_(shell) {}
  // Front first.
  const std::vector<ShellWindow>& windows();
  // Whether the last read had an answer.
  bool answered() { return windows(), answered_; }
  // Counts the reads, so that what was derived from one can tell whether it
  // still stands.
  uint64_t generation() const { return generation_; }
  // After the companion changed the windows itself.
  void forget() { windows_.reset(); }

 private:
  ShellExtension& shell_;
  std::optional<std::vector<ShellWindow>> windows_;
  bool answered_ = false;
  std::chrono::steady_clock::time_point readAt_;
  uint64_t generation_ = 0;
};

// The window a request may name: a window of an application, not part of the
// shell or the desktop.
const ShellWindow* findWindow(const std::vector<ShellWindow>& windows, uint32_t id);

}  // namespace tarnwick::gnome
