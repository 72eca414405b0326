#pragma once
// What the screen-capture services of the Linux desktops share: the order
// of the checks, the errors they answer, the filters, scaling to the size
// asked, and a window cut out of the screen where it is now. Each desktop
// fills in what is its own: whether it can list or capture at all, its
// displays, its windows, and taking a display's or a window's pixels.
// Captures finish on the calling thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/platform/screen_capture.h"

namespace tarnwick {

// The windows a capture can cut out of the screen.
class CaptureWindows {
 public:
  virtual ~CaptureWindows() = default;
  // Front first, frames in the screen's (the output layout's) pixels.
  virtual std::vector<ShareableWindow> shareableWindows(bool onScreenOnly) = 0;
};

// A screen-capture service with the desktop's own parts left to fill in.
class DesktopCapture : public ScreenCapture {
 public:
  void requestAccess() override {}
  void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) final;
  ContentFilter filterForDisplay(const Display& display) final { return ContentFilter{display, std::nullopt, 1}; }
  // A window's image has its frame's size times pixelsPerPoint(window).
  ContentFilter filterForWindow(const ShareableWindow& window) final {
    return ContentFilter{std::nullopt, window, pixelsPerPoint(window)};
  }
  // The size is checked first, then whether the desktop can capture; the
  // image comes scaled to the size asked.
  void captureImage(const ContentFilter& filter, const StreamConfiguration& config, ImageHandler done) final;

 protected:
  // windows may be null (no window list) when listWindows is not replaced.
  explicit DesktopCapture(CaptureWindows* windows) : windows_(windows) {}

  // Why nothing can be listed, or captured, now; nothing when it can.
  virtual std::optional<std::string> cannotList() = 0;
  virtual std::optional<std::string> cannotCapture() = 0;
  // The displays; nothing, with the reason in `error`, when they cannot be
  // had.
  virtual std::optional<std::vector<Display>> listDisplays(std::string& error) = 0;
  // The windows: the window list's, unless a desktop lists its own.
  virtual std::optional<std::vector<ShareableWindow>> listWindows(bool excludeDesktopWindows, bool onScreenOnly,
                                                                  std::string& error);
  // A display's or a window's pixels at their own size; nothing, with the
  // reason in `error`, when they cannot be had.
  virtual std::optional<Image> captureDisplay(const Display& display, bool withCursor, std::string& error) = 0;
  virtual std::optional<Image> captureWindow(const ShareableWindow& window, std::string& error) = 0;

  // How many pixels make a point where the window is: 1 unless a desktop
  // with scaled outputs says otherwise.
  virtual float pixelsPerPoint(const ShareableWindow&) { return 1; }

  // Where the window is now on the window list (it may have moved since it
  // was listed); nothing, with the reason in `error`, when it is gone.
  std::optional<Rect> frameNow(uint32_t windowId, std::string& error);
  // The part of a screen image the frame covers (in the image's pixels);
  // nothing, with the reason in `error`, when none of it is on screen.
  static std::optional<Image> cutOut(const Image& screen, const Rect& frame, std::string& error);

 private:
  CaptureWindows* windows_;
};

}  // namespace tarnwick
