#pragma once
// Screen capture on a wlroots compositor: displays are the outputs (sizes
// in points), their pixels come through screencopy, and a window is its
// frame cut out of the outputs it lies on, at the largest of their scales. The compositor gives no window's own pixels, so a
// covered window shows what covers it. Captures finish on the calling thread.

#include <memory>
#include <optional>
#include <string>

#include "companion/platform/linux/desktop_capture.h"
#include "companion/platform/wayland/outputs.h"
#include "companion/platform/wayland/screencopy.h"

namespace tarnwick::wayland {

// The screen-capture service over screencopy.
class WaylandCapture : public DesktopCapture {
 public:
  // screencopy may be null (no capture), windows too (no window list).
  WaylandCapture(WaylandDisplay& display, Screencopy* screencopy, CaptureWindows* windows)
      : DesktopCapture(windows), display_(display), screencopy_(screencopy) {}

  bool preflightAccess() override;

 private:
  std::optional<std::string> cannotList() override;
  std::optional<std::string> cannotCapture() override;
  std::optional<std::vector<Display>> listDisplays(std::string& error) override;
  std::optional<Image> captureDisplay(const Display& display, bool withCursor, std::string& error) override;
  std::optional<Image> captureWindow(const ShareableWindow& window, std::string& error) override;
  float pixelsPerPoint(const ShareableWindow& window) override;
  // The whole output's image.
  std::optional<Image> grab(const Output& output, bool withCursor, std::string& error);

  WaylandDisplay& display_;
  Screencopy* screencopy_;
};

// The pixels a point of a window makes: the largest of the outputs it lies
// on (1 when it lies on none).
double windowScale(const std::vector<OutputPart>& parts);

// The RGBA image of a frame in one of the 32-bit shared-memory formats;
// nothing for other formats. Rows come out top to bottom.
std::optional<Image> rgbaOf(const OutputPixels& pixels);

}  // namespace tarnwick::wayland
