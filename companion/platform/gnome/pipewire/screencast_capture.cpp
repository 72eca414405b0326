#include "companion/platform/gnome/pipewire/screencast_capture.h"

#include "companion/platform/diagnostics.h"
#include "companion/platform/gnome/pipewire/pixels.h"
#include "companion/platform/linux/pixels.h"

namespace tarnwick::pipewire {
namespace {

Deadline firstFrameDeadline() { return std::chrono::steady_clock::now() + kFirstFrameWait; }

}  // namespace

std::optional<std::string> ScreenCastCapture::cannotCapture() {
  if (!frames_) return "the desktop offers no screen cast";
  return std::nullopt;
}

std::optional<std::vector<Display>> ScreenCastCapture::listDisplays(std::string& error) {
  std::shared_ptr<const Frame> frame = frames_->latest(firstFrameDeadline(), error);
  if (!frame) return std::nullopt;
  auto [width, height] = frames_->pointSize().value_or(std::pair{frame->width, frame->height});
  return std::vector<Display>{Display{kScreenCastDisplayId, width, height}};
}

std::optional<Image> ScreenCastCapture::captureDisplay(const Display& display, bool withCursor, std::string& error) {
  if (display.displayID == kScreenCastDisplayId) return screen(withCursor, error);
  error = "the display is gone";
  return std::nullopt;
}

std::optional<Image> ScreenCastCapture::screen(bool withCursor, std::string& error) {
  std::shared_ptr<const Frame> frame = frames_->latest(firstFrameDeadline(), error);
  if (!frame) return std::nullopt;
  std::optional<Image> image = rgbaOf(*frame);
  if (!image) {
    error = "the screen cast's pixel format is not supported";
    return std::nullopt;
  }
  if (withCursor) drawCursor(*image, frames_->cursor());
  // A scaled monitor's pixels averaged down to its points: pixel (x, y)
  // is then the point (x, y) from the monitor's origin.
  if (std::optional<std::pair<int, int>> points = frames_->pointSize())
    return tarnwick::pixels::scaled(std::move(*image), points->first, points->second);
  return image;
}

std::optional<Image> ScreenCastCapture::captureWindow(const ShareableWindow& window, std::string& error) {
  std::optional<Rect> frame = frameNow(window.windowID, error);
  if (!frame) return std::nullopt;
  std::string ownError;
  if (std::optional<Image> own = images_->windowImage(window.windowID, ownError)) return own;
  log("window " + std::to_string(window.windowID) + " cut out of the screen: " + ownError);
  std::optional<Image> image = screen(false, error);
  if (!image) return std::nullopt;
  return cutOut(*image, *frame, error);
}

}  // namespace tarnwick::pipewire
