/*
 * Answers capture requests from the screen cast's latest frame, with an optional window source
 * beside it. Both public calls report through their handler before returning and may block while
 * waiting for a first frame. A display is the converted frame, with the cursor drawn in on
 * request; a window is its own image if the source can give one, otherwise a piece cut out of the
 * screen.
 */
#include "companion/platform/pipewire/screencast_capture.h"

#include "companion/core/diagnostics.h"
#include "companion/platform/pipewire/pixels.h"
#include "companion/platform/wayland/capture.h"
#include "companion/platform/x11/pixels.h"

namespace tarnwick::pipewire {
namespace {

Deadline firstFrameDeadline() { return std::chrono::steady_clock::now() + kFirstFrameWait; }

}  // namespace

void ScreenCastCapture::getShareableContent(bool, bool onScreenWindowsOnly, ContentHandler done) {
  if (!frames_) return done(std::nullopt, "the desktop offers no screen cast");
  std::string error;
  std::shared_ptr<const Frame> frame = frames_->latest(firstFrameDeadline(), error);
  if (!frame) return done(std::nullopt, error);
  ShareableContent content;
  content.displays.push_back(Display{kScreenCastDisplayId, frame->width, frame->height});
  // Without a window source the display is still listed, just with no windows.
  if (windows_) content.windows = windows_->shareableWindows(onScreenWindowsOnly);
  done(std::move(content), std::nullopt);
}

void ScreenCastCapture::captureImage(const ContentFilter& filter, const StreamConfiguration& config,
                                     ImageHandler done) {
  // This text remains when the filter names neither a display nor a window.
  std::string error = "nothing to capture";
  std::optional<Image> image;
  if (config.width <= 0 || config.height <= 0) {
    error = "the requested size is empty";
  } else if (!frames_) {
    error = "the desktop offers no screen cast";
  } else if (filter.display) {
    if (filter.display->displayID == kScreenCastDisplayId)
      image = screen(config.showsCursor, error);
    else
      error = "the display is gone";
  } else if (filter.window) {
    image = captureWindow(*filter.window, error);
  }
  if (!image) return done(std::nullopt, error);
  done(x11::scaled(std::move(*image), config.width, config.height), std::nullopt);
}

std::optional<Image> ScreenCastCapture::screen(bool withCursor, std::string& error) {
  std::shared_ptr<const Frame> frame = frames_->latest(firstFrameDeadline(), error);
  if (!frame) return std::nullopt;
  std::optional<Image> image = rgbaOf(*frame);
  if (!image) {
    error = "the screen cast's pixel format is not supported";
    return std::nullopt;
  }
  // The frame holds no cursor of its own here; it is drawn into this copy, so the cached frame
  // stays unchanged.
  if (withCursor) drawCursor(*image, frames_->cursor());
  return image;
}

std::optional<Image> ScreenCastCapture::captureWindow(const ShareableWindow& window, std::string& error) {
  // Where the window is now: it may have moved since it was listed.
  std::optional<Rect> frame;
  if (windows_) {
    // Passing false avoids limiting the search to windows on screen.
    for (const ShareableWindow& w : windows_->shareableWindows(false))
      if (w.windowID == window.windowID) frame = w.frame;
  }
  if (!frame) {
    error = "the window is gone";
    return std::nullopt;
  }
  // Kept apart from `error` because this failure only leads to the fallback and goes to the log.
  std::string ownError;
  // windows_ cannot be null here, since `frame` is set only from its list.
  if (std::optional<Image> own = windows_->windowImage(window.windowID, ownError)) return own;
  log("window " + std::to_string(window.windowID) + " cut out of the screen: " + ownError);
  // The cursor is left out, so it does not end up in the window's picture.
  std::optional<Image> image = screen(false, error);
  if (!image) return std::nullopt;
  Image part = wayland::cropped(*image, *frame);
  if (part.width == 0 || part.height == 0) {
    error = "the window is not on screen";
    return std::nullopt;
  }
  return part;
}

}  // namespace tarnwick::pipewire
