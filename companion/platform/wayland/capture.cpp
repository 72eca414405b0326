#include "companion/platform/wayland/capture.h"

#include <algorithm>
#include <cmath>

#include "companion/platform/linux/pixels.h"

namespace tarnwick::wayland {
namespace {

// An output's display identifier: its global's name, which the compositor
// keeps for as long as the output exists.
uint32_t displayIdOf(const Output& output) { return output.globalName; }

constexpr const char* kCompositorGone = "the compositor is gone";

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
  // The first display (the output at the layout's origin) comes first, as
  // capture-frame takes it; every display's size is in points.
  std::vector<Output> outputs = display_.outputs();
  const Output* first = firstOutput(outputs);
  std::vector<Display> displays;
  auto add = [&](const Output& o) {
    displays.push_back(Display{displayIdOf(o), static_cast<int>(std::lround(o.frame.size.width)),
                               static_cast<int>(std::lround(o.frame.size.height))});
  };
  if (first) add(*first);
  for (const Output& output : outputs)
    if (&output != first) add(output);
  return displays;
}

std::optional<Image> WaylandCapture::grab(const Output& output, bool withCursor, std::string& error) {
  // screencopy_ is not null here, as captureImage turns such requests away first.
  std::optional<OutputPixels> pixels = screencopy_->capture(output.output, withCursor, error);
  if (!pixels) return std::nullopt;
  std::optional<Image> image = rgbaOf(*pixels);
  if (!image) error = "the compositor's pixel format is not supported";
  return image;
}

std::optional<Image> WaylandCapture::captureDisplay(const Display& display, bool withCursor, std::string& error) {
  // The output's own pixels; the capture base brings them down to points.
  for (const Output& output : display_.outputs()) {
    if (displayIdOf(output) == display.displayID) return grab(output, withCursor, error);
  }
  error = "the display is gone";
  return std::nullopt;
}

float WaylandCapture::pixelsPerPoint(const ShareableWindow& window) {
  std::vector<Output> outputs = display_.outputs();
  return static_cast<float>(windowScale(partsOn(outputs, window.frame)));
}

std::optional<Image> WaylandCapture::captureWindow(const ShareableWindow& window, std::string& error) {
  std::optional<Rect> frame = frameNow(window.windowID, error);
  if (!frame) return std::nullopt;
  std::vector<Output> outputs = display_.outputs();
  std::vector<OutputPart> parts = partsOn(outputs, *frame);
  if (parts.empty()) {
    error = "the window is not on screen";
    return std::nullopt;
  }
  // The image has the window's frame at the largest scale of the outputs
  // it lies on; each output's part is brought to that scale. What lies on
  // no output stays transparent.
  const double scale = windowScale(parts);
  auto pixelsOf = [&](double points) { return std::max(1, static_cast<int>(std::trunc(points * scale))); };
  Image image{pixelsOf(frame->size.width), pixelsOf(frame->size.height), {}};
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  for (const OutputPart& part : parts) {
    std::optional<Image> screen = grab(*part.output, false, error);
    if (!screen) return std::nullopt;
    const double own = static_cast<double>(screen->width) / part.output->frame.size.width;
    const Point at{part.area.origin.x - part.output->frame.origin.x, part.area.origin.y - part.output->frame.origin.y};
    Image piece = pixels::cropped(*screen, Rect{{at.x * own, at.y * own}, {part.area.size.width * own,
                                                                           part.area.size.height * own}});
    int width = static_cast<int>(std::lround(part.area.size.width * scale));
    int height = static_cast<int>(std::lround(part.area.size.height * scale));
    if (piece.width == 0 || piece.height == 0 || width <= 0 || height <= 0) continue;
    pixels::paste(image, pixels::scaled(std::move(piece), width, height),
                  static_cast<int>(std::lround((part.area.origin.x - frame->origin.x) * scale)),
                  static_cast<int>(std::lround((part.area.origin.y - frame->origin.y) * scale)));
  }
  return image;
}

double windowScale(const std::vector<OutputPart>& parts) {
  double scale = 1;
  for (const OutputPart& part : parts) scale = std::max(scale, pixelsPerPoint(*part.output));
  return scale;
}

}  // namespace tarnwick::wayland
