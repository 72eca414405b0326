#include "companion/platform/wayland/capture.h"

#include "companion/platform/linux/pixels.h"

namespace tarnwick::wayland {
namespace {

// An output's display identifier: its global's name, which the compositor
// keeps for as long as the output exists.
uint32_t displayIdOf(const Output& output) { return output.globalName; }

constexpr const char* kCompositorGone = "the compositor is gone";

bool contains(const Rect& r, Point p) {
  return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width && p.y < r.origin.y + r.size.height;
}

Point centreOf(const Rect& r) { return Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

}  // namespace

std::optional<Image> rgbaOf(const OutputPixels& frame) {
  bool blueFirst = frame.format == WL_SHM_FORMAT_XRGB8888 || frame.format == WL_SHM_FORMAT_ARGB8888;
  bool redFirst = frame.format == WL_SHM_FORMAT_XBGR8888 || frame.format == WL_SHM_FORMAT_ABGR8888;
  if (!blueFirst && !redFirst) return std::nullopt;
  // Little-endian 32-bit values: the lowest byte comes first in memory.
  constexpr pixels::ByteOrder kRgbx{4, 0, 1, 2, -1};
  return pixels::toRgba(pixels::Rows{frame.width, frame.height, frame.stride, frame.bytes, frame.yInverted},
                        blueFirst ? pixels::kBgrx : kRgbx);
}

bool WaylandCapture::preflightAccess() { return screencopy_ && display_.alive("checking screen capture"); }

std::optional<std::string> WaylandCapture::cannotList() {
  if (display_.alive("listing shareable content")) return std::nullopt;
  return kCompositorGone;
}

std::optional<std::string> WaylandCapture::cannotCapture() {
  if (!screencopy_) return "the compositor offers no screen capture";
  if (!display_.alive("capturing")) return kCompositorGone;
  return std::nullopt;
}

std::optional<std::vector<Display>> WaylandCapture::listDisplays(std::string&) {
  std::vector<Display> displays;
  for (const Output& output : display_.outputs()) {
    displays.push_back(Display{displayIdOf(output), static_cast<int>(output.frame.size.width),
                               static_cast<int>(output.frame.size.height)});
  }
  return displays;
}

std::optional<Image> WaylandCapture::grab(const Output& output, bool withCursor, std::string& error) {
  std::optional<OutputPixels> pixels = screencopy_->capture(output.output, withCursor, error);
  if (!pixels) return std::nullopt;
  std::optional<Image> image = rgbaOf(*pixels);
  if (!image) error = "the compositor's pixel format is not supported";
  return image;
}

std::optional<Image> WaylandCapture::captureDisplay(const Display& display, bool withCursor, std::string& error) {
  for (const Output& output : display_.outputs()) {
    if (displayIdOf(output) == display.displayID) return grab(output, withCursor, error);
  }
  error = "the display is gone";
  return std::nullopt;
}

std::optional<Image> WaylandCapture::captureWindow(const ShareableWindow& window, std::string& error) {
  std::optional<Rect> frame = frameNow(window.windowID, error);
  if (!frame) return std::nullopt;
  for (const Output& output : display_.outputs()) {
    if (!contains(output.frame, centreOf(*frame))) continue;
    std::optional<Image> image = grab(output, false, error);
    if (!image) return std::nullopt;
    Rect inOutput{{frame->origin.x - output.frame.origin.x, frame->origin.y - output.frame.origin.y}, frame->size};
    return cutOut(*image, inOutput, error);
  }
  error = "the window is not on screen";
  return std::nullopt;
}

}  // namespace tarnwick::wayland
