#pragma once
// Screen capture on a wlroots compositor: displays are the outputs, their
// pixels come through screencopy, and a window is its frame cut out of the
// output it lies on. The compositor gives no window's own pixels, so a
// covered window shows what covers it. Captures finish on the calling thread.

#include <memory>
#include <optional>
#include <string>

#include "companion/platform/screen_capture.h"
#include "companion/platform/wayland/capture_windows.h"
#include "companion/platform/wayland/screencopy.h"

namespace tarnwick::wayland {

// The screen-capture service over screencopy.
class WaylandCapture : public ScreenCapture {
 public:
  // screencopy may be null (no capture), windows too (no window list).
  WaylandCapture(WaylandDisplay& display, Screencopy* screencopy, CaptureWindows* windows)
      : display_(display), screencopy_(screencopy), windows_(windows) {}

  bool preflightAccess() override;
  void requestAccess() override {}
  void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) override;
  ContentFilter filterForDisplay(const Display& display) override;
  ContentFilter filterForWindow(const ShareableWindow& window) override;
  void captureImage(const ContentFilter& filter, const StreamConfiguration& config, ImageHandler done) override;

 private:
  std::optional<Image> captureDisplay(const Display& display, const StreamConfiguration& config, std::string& error);
  std::optional<Image> captureWindow(const ShareableWindow& window, const StreamConfiguration& config,
                                     std::string& error);
  // The whole output's image.
  std::optional<Image> grab(const Output& output, bool withCursor, std::string& error);

  WaylandDisplay& display_;
  Screencopy* screencopy_;
  CaptureWindows* windows_;
};

// The RGBA image of a frame in one of the 32-bit shared-memory formats;
// nothing for other formats. Rows come out top to bottom.
std::optional<Image> rgbaOf(const OutputPixels& pixels);
// The part of the image inside the rectangle (image pixels), clipped.
Image cropped(const Image& image, const Rect& area);

}  // namespace tarnwick::wayland
