#pragma once
// Screen capture from a screen-cast stream: the one display is the stream's
// frame (the latest, since frames come only when the screen changes), the
// cursor drawn in from the stream's metadata when asked. A window is its own
// pixels when the window images offer them, else its frame cut out of the
// screen. Captures finish on the calling thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/linux/desktop_capture.h"
#include "companion/platform/gnome/pipewire/frame.h"

namespace tarnwick::pipewire {

// The display identifier of the screen cast's one display.
inline constexpr uint32_t kScreenCastDisplayId = 1;

// How long a capture waits for the stream's first frame.
inline constexpr std::chrono::milliseconds kFirstFrameWait{3000};

// The windows a capture can take, and their own pixels where the desktop
// can give them.
class WindowImages : public CaptureWindows {
 public:
  // The pixels of the window's frame, even where it is covered; nothing,
  // with the reason in `error`, when they cannot be had (the capture then
  // cuts the frame out of the screen).
  virtual std::optional<Image> windowImage(uint32_t id, std::string& error) = 0;
  // How many pixels make a point where the window is.
  virtual float pixelsPerPoint(const ShareableWindow&) { return 1; }
};

// The screen-capture service over a screen-cast stream.
class ScreenCastCapture : public DesktopCapture {
 public:
  // frames may be null (no capture), windows too (no window list).
  ScreenCastCapture(FrameSource* frames, WindowImages* windows)
      : DesktopCapture(windows), frames_(frames), images_(windows) {}

  bool preflightAccess() override { return frames_ != nullptr; }

 private:
  std::optional<std::string> cannotList() override { return cannotCapture(); }
  std::optional<std::string> cannotCapture() override;
  // The one display, as large as the latest frame.
  std::optional<std::vector<Display>> listDisplays(std::string& error) override;
  std::optional<Image> captureDisplay(const Display& display, bool withCursor, std::string& error) override;
  std::optional<Image> captureWindow(const ShareableWindow& window, std::string& error) override;
  float pixelsPerPoint(const ShareableWindow& window) override { return images_ ? images_->pixelsPerPoint(window) : 1; }
  // The latest frame as RGBA, the cursor drawn in when asked.
  std::optional<Image> screen(bool withCursor, std::string& error);

  FrameSource* frames_;
  WindowImages* images_;
};

}  // namespace tarnwick::pipewire
