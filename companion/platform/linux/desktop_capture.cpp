#include "companion/platform/linux/desktop_capture.h"

#include <utility>

#include "companion/platform/linux/pixels.h"

namespace tarnwick {

void DesktopCapture::getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) {
  if (std::optional<std::string> why = cannotList()) return done(std::nullopt, *why);
  std::string error;
  std::optional<std::vector<Display>> displays = listDisplays(error);
  if (!displays) return done(std::nullopt, error);
  std::optional<std::vector<ShareableWindow>> windows = listWindows(excludeDesktopWindows, onScreenWindowsOnly, error);
  if (!windows) return done(std::nullopt, error);
  done(ShareableContent{std::move(*displays), std::move(*windows)}, std::nullopt);
}

void DesktopCapture::captureImage(const ContentFilter& filter, const StreamConfiguration& config, ImageHandler done) {
  std::string error = "nothing to capture";
  std::optional<Image> image;
  if (config.width <= 0 || config.height <= 0) {
    error = "the requested size is empty";
  } else if (std::optional<std::string> why = cannotCapture()) {
    error = *why;
  } else if (filter.display) {
    image = captureDisplay(*filter.display, config.showsCursor, error);
  } else if (filter.window) {
    image = captureWindow(*filter.window, error);
  }
  if (!image) return done(std::nullopt, error);
  done(pixels::scaled(std::move(*image), config.width, config.height), std::nullopt);
}

std::optional<std::vector<ShareableWindow>> DesktopCapture::listWindows(bool, bool onScreenOnly, std::string&) {
  if (!windows_) return std::vector<ShareableWindow>{};
  return windows_->shareableWindows(onScreenOnly);
}

std::optional<Rect> DesktopCapture::frameNow(uint32_t windowId, std::string& error) {
  std::optional<Rect> frame;
  if (windows_) {
    for (const ShareableWindow& w : windows_->shareableWindows(false))
      if (w.windowID == windowId) frame = w.frame;
  }
  if (!frame) error = "the window is gone";
  return frame;
}

std::optional<Image> DesktopCapture::cutOut(const Image& screen, const Rect& frame, std::string& error) {
  Image part = pixels::cropped(screen, frame);
  if (part.width == 0 || part.height == 0) {
    error = "the window is not on screen";
    return std::nullopt;
  }
  return part;
}

}  // namespace tarnwick
