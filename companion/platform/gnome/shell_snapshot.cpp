#include "companion/platform/gnome/shell_snapshot.h"

namespace tarnwick::gnome {

const std::vector<ShellWindow>& ShellSnapshot::windows() {
  ShellChange change = shell_.windowChanges();
  if (change == ShellChange::Changed) windows_.reset();
  auto kept = change == ShellChange::Quiet ? kTrustedAge : kKeptFor;
  if (!windows_ || std::chrono::steady_clock::now() - readAt_ > kept) {
    std::optional<std::vector<ShellWindow>> read = shell_.windows();
    answered_ = read.has_value();
    windows_ = read ? std::move(*read) : std::vector<ShellWindow>{};
    readAt_ = std::chrono::steady_clock::now();
    ++generation_;
  }
  return *windows_;
}

const ShellWindow* findWindow(const std::vector<ShellWindow>& windows, uint32_t id) {
  for (const ShellWindow& w : windows) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

}  // namespace tarnwick::gnome
