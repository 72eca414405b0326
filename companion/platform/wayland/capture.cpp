/*
 * Captures an output or a window as an RGBA image of the requested size. captureImage rules out
 * the cases that cannot work and then follows the filter: both paths find an output, let grab
 * fetch and convert its pixels, and scale the result, with a window being cropped out first.
 * captureDisplay, captureWindow and grab report failure as an empty result plus a reason in error,
 * which captureImage passes to the handler. Handlers are called before the methods return.
 */
#include "companion/platform/wayland/capture.h"

#include <algorithm>
#include <cmath>

#include "companion/platform/x11/pixels.h"

namespace tarnwick::wayland {
namespace {

// An output's display identifier: its global's name, which the compositor
// keeps for as long as the output exists.
uint32_t displayIdOf(const Output& output) { return output.globalName; }

// The right and bottom edges are outside, so a point on the border of two adjoining outputs
// belongs to one: with outputs from 0 to 1920 and from 1920 on, x = 1920 lies in the second.
bool contains(const Rect& r, Point p) {
  return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width && p.y < r.origin.y + r.size.height;
}

Point centreOf(const Rect& r) { return Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

}  // namespace

std::optional<Image> rgbaOf(const OutputPixels& pixels) {
  // The format names list channels from the high bits of a little-endian word, so XRGB8888 lies in
  // memory as blue, green, red, unused.
  bool blueFirst = pixels.format == WL_SHM_FORMAT_XRGB8888 || pixels.format == WL_SHM_FORMAT_ARGB8888;
  bool redFirst = pixels.format == WL_SHM_FORMAT_XBGR8888 || pixels.format == WL_SHM_FORMAT_ABGR8888;
  if (!blueFirst && !redFirst) return std::nullopt;
  Image image{pixels.width, pixels.height, std::vector<uint8_t>(static_cast<size_t>(pixels.width) * pixels.height * 4)};
  for (int y = 0; y < pixels.height; ++y) {
    int sourceRow = pixels.yInverted ? pixels.height - 1 - y : y;
    // Rows start stride bytes apart, which may be more than width * 4.
    const uint8_t* in = pixels.bytes + static_cast<size_t>(sourceRow) * pixels.stride;
    uint8_t* out = image.rgba.data() + static_cast<size_t>(y) * pixels.width * 4;
    for (int x = 0; x < pixels.width; ++x, in += 4, out += 4) {
      out[0] = blueFirst ? in[2] : in[0];
      out[1] = in[1];
      out[2] = blueFirst ? in[0] : in[2];
      out[3] = 255;  // the screen is opaque whatever the buffer's alpha says
    }
  }
  return image;
}

Image cropped(const Image& image, const Rect& area) {
  // Rounding outwards keeps pixels that are only partly covered: x from 10.4 to 15.6 gives columns
  // 10 to 15, a width of 6. Clamping right and bottom from left and top keeps the size from going
  // negative, so an area outside the image comes out empty.
  int left = std::clamp(static_cast<int>(std::floor(area.origin.x)), 0, image.width);
  int top = std::clamp(static_cast<int>(std::floor(area.origin.y)), 0, image.height);
  int right = std::clamp(static_cast<int>(std::ceil(area.origin.x + area.size.width)), left, image.width);
  int bottom = std::clamp(static_cast<int>(std::ceil(area.origin.y + area.size.height)), top, image.height);
  Image part{right - left, bottom - top, {}};
  part.rgba.resize(static_cast<size_t>(part.width) * part.height * 4);
  for (int y = 0; y < part.height; ++y) {
    const uint8_t* row = image.rgba.data() + (static_cast<size_t>(top + y) * image.width + left) * 4;
    std::copy(row, row + static_cast<size_t>(part.width) * 4, part.rgba.data() + static_cast<size_t>(y) * part.width * 4);
  }
  return part;
}

bool WaylandCapture::preflightAccess() { return screencopy_ && display_.alive("checking screen capture"); }

void WaylandCapture::getShareableContent(bool, bool onScreenWindowsOnly, ContentHandler done) {
  if (!display_.alive("listing shareable content")) return done(std::nullopt, "the compositor is gone");
  ShareableContent content;
  for (const Output& output : display_.outputs()) {
    content.displays.push_back(Display{displayIdOf(output), static_cast<int>(output.frame.size.width),
                                       static_cast<int>(output.frame.size.height)});
  }
  // Without a window list the answer still succeeds, with displays only.
  if (windows_) content.windows = windows_->shareableWindows(onScreenWindowsOnly);
  done(std::move(content), std::nullopt);
}

ContentFilter WaylandCapture::filterForDisplay(const Display& display) { return ContentFilter{display, std::nullopt, 1}; }

ContentFilter WaylandCapture::filterForWindow(const ShareableWindow& window) {
  return ContentFilter{std::nullopt, window, 1};
}

void WaylandCapture::captureImage(const ContentFilter& filter, const StreamConfiguration& config, ImageHandler done) {
  // This text remains when the filter names neither a display nor a window.
  std::string error = "nothing to capture";
  std::optional<Image> image;
  if (config.width <= 0 || config.height <= 0) {
    error = "the requested size is empty";
  } else if (!screencopy_) {
    error = "the compositor offers no screen capture";
  } else if (!display_.alive("capturing")) {
    error = "the compositor is gone";
  } else if (filter.display) {
    image = captureDisplay(*filter.display, config, error);
  } else if (filter.window) {
    image = captureWindow(*filter.window, config, error);
  }
  if (!image) return done(std::nullopt, error);
  done(std::move(image), std::nullopt);
}

std::optional<Image> WaylandCapture::grab(const Output& output, bool withCursor, std::string& error) {
  // screencopy_ is not null here, as captureImage turns such requests away first.
  std::optional<OutputPixels> pixels = screencopy_->capture(output.output, withCursor, error);
  if (!pixels) return std::nullopt;
  std::optional<Image> image = rgbaOf(*pixels);
  if (!image) error = "the compositor's pixel format is not supported";
  return image;
}

std::optional<Image> WaylandCapture::captureDisplay(const Display& display, const StreamConfiguration& config,
                                                    std::string& error) {
  for (const Output& output : display_.outputs()) {
    if (displayIdOf(output) != display.displayID) continue;
    std::optional<Image> image = grab(output, config.showsCursor, error);
    if (!image) return std::nullopt;
    return x11::scaled(*image, config.width, config.height);
  }
  error = "the display is gone";
  return std::nullopt;
}

std::optional<Image> WaylandCapture::captureWindow(const ShareableWindow& window, const StreamConfiguration& config,
                                                   std::string& error) {
  // Where the window is now: it may have moved since it was listed.
  std::optional<Rect> frame;
  if (windows_) {
    // Off-screen windows are asked for too, so a hidden window is not taken for one that is gone.
    for (const ShareableWindow& w : windows_->shareableWindows(false))
      if (w.windowID == window.windowID) frame = w.frame;
  }
  if (!frame) {
    error = "the window is gone";
    return std::nullopt;
  }
  for (const Output& output : display_.outputs()) {
    // The output under the window's centre is used, so of a window spread over two outputs just
    // the part on that one is captured.
    if (!contains(output.frame, centreOf(*frame))) continue;
    std::optional<Image> image = grab(output, false, error);
    if (!image) return std::nullopt;
    // The frame is in layout coordinates and the crop in the output's own: x = 2000 on an output
    // that starts at 1920 becomes 80.
    Rect inOutput{{frame->origin.x - output.frame.origin.x, frame->origin.y - output.frame.origin.y}, frame->size};
    Image part = cropped(*image, inOutput);
    if (part.width == 0 || part.height == 0) {
      error = "the window is not on screen";
      return std::nullopt;
    }
    return x11::scaled(part, config.width, config.height);
  }
  error = "the window is not on screen";
  return std::nullopt;
}

}  // namespace tarnwick::wayland
