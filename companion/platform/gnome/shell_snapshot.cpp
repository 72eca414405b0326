#include "companion/platform/gnome/shell_snapshot.h"

namespace tarnwick::gnome {

const std::vector<ShellWindow>& ShellSnapshot::windows() {
  auto now = std::chrono::steady_clock::now();
  if (!windows_ || now - readAt_ > kKeptFor) {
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
