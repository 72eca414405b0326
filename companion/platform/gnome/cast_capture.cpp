#include "companion/platform/gnome/cast_capture.h"

#include "companion/platform/gnome/gnome_window_server.h"
#include "companion/platform/linux/pixels.h"

namespace tarnwick::gnome {

std::shared_ptr<const pipewire::Frame> CastFrames::latest(pipewire::Deadline deadline, std::string& error) {
  // A stream found ended (its node or its daemon went away) takes the
  // session's cast with it; the new session's cast is read in the same
  // call, once.
  for (int attempt = 0;; ++attempt) {
    std::optional<uint32_t> node = session_.ensure() ? session_.pipewireNode() : std::nullopt;
    if (!node) {
      frames_.reset();
      error = "the desktop offers no screen cast";
      return nullptr;
    }
    if (!frames_ || *node != node_) {
      frames_ = pipewire::PipewireFrames::connect(*node, error);
      node_ = *node;
    }
    std::shared_ptr<const pipewire::Frame> frame = frames_ ? frames_->latest(deadline, error) : nullptr;
    if (frame) return frame;
    // An ended stream stays ended: the next read connects again.
    bool ended = !frames_ || frames_->ended();
    frames_.reset();
    if (!ended || attempt > 0) return nullptr;
    session_.castEnded(node_);
  }
}

// Never connects by itself: before the first frame, or after a stream ended, the cursor is a
// default one.
pipewire::Cursor CastFrames::cursor() { return frames_ ? frames_->cursor() : pipewire::Cursor{}; }

std::optional<std::pair<int, int>> CastFrames::pointSize() {
  // In the physical layout mode the layout is in pixels, and so is the cast.
  std::optional<mutter::MonitorLayout> layout = session_.monitorLayout();
  const mutter::LogicalMonitor* primary = layout ? layout->primary() : nullptr;
  if (!primary || !layout->logical || primary->scale == 1) return std::nullopt;
  return std::pair{static_cast<int>(primary->rect.size.width), static_cast<int>(primary->rect.size.height)};
}

std::vector<ShareableWindow> ShellWindowImages::shareableWindows(bool onScreenOnly) {
  std::vector<ShareableWindow> windows;
  for (const ShellWindow& w : snapshot_.windows()) {
    if (w.pid <= 0 || isDesktopWindowType(w.type) || (onScreenOnly && !shownOnScreen(w))) continue;
    windows.push_back({w.id, w.frame});
  }
  return windows;
}

float ShellWindowImages::pixelsPerPoint(const ShareableWindow& window) {
  std::optional<mutter::MonitorLayout> layout = session_ ? session_->monitorLayout() : std::nullopt;
  return layout ? static_cast<float>(layout->pixelsPerUnit(window.frame)) : 1;
}

std::optional<Image> ShellWindowImages::windowImage(uint32_t id, std::string& error) {
  const ShellWindow* w = findWindow(snapshot_.windows(), id);
  if (!w) {
    error = "the window is gone";
    return std::nullopt;
  }
  Rect frame = w->frame;
  std::optional<WindowPixels> pixels = shell_.captureWindow(id);
  if (!pixels) {
    error = "the shell gave no picture of the window";
    return std::nullopt;
  }
  // The picture is the buffer, shadow included: the frame lies inside it.
  // Where the layout is in points and the window on a scaled monitor, the
  // picture has the buffer's pixels, more than its points.
  double scale = w->buffer.size.width > 0 ? pixels->image.width / w->buffer.size.width : 1;
  if (scale < 1) scale = 1;
  Rect area{{(frame.origin.x - pixels->origin.x) * scale, (frame.origin.y - pixels->origin.y) * scale},
            {frame.size.width * scale, frame.size.height * scale}};
  return pixels::cropped(pixels->image, area);
}

}  // namespace tarnwick::gnome
