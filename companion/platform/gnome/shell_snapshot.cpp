#include "companion/platform/gnome/shell_snapshot.h"

namespace tarnwick::gnome {

const std::vector<ShellWindow>& ShellSnapshot::windows() {
  auto now = std::chrono::steady_clock::now();
  // Looks in quick succession (a handler going through many windows) share
  // one check; a later look or a new request checks again.
  if (windows_ && now - lookedAt_ <= kKeptFor) return *windows_;
  // Asked even without a read, so that the next look compares with this one.
  bool standing = shell_.windowChanges() == ShellChange::Quiet && windows_;
  if (!standing) {
    std::optional<std::vector<ShellWindow>> read = shell_.windows();
    windows_ = read ? std::move(*read) : std::vector<ShellWindow>{};
    ++generation_;
  }
  lookedAt_ = std::chrono::steady_clock::now();
  return *windows_;
}

const ShellWindow* findWindow(const std::vector<ShellWindow>& windows, uint32_t id) {
  for (const ShellWindow& w : windows) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

}  // namespace tarnwick::gnome
