#pragma once
// What the GNOME tests of several monitors compare pixels with: a screen
// cast of one monitor that the test starts itself (MonitorCast), its frames
// read from PipeWire, and a count of a capture's pixels that differ from
// them.

#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "companion/platform/gnome/pipewire/pipewire_frames.h"
#include "companion/platform/gnome/pipewire/pixels.h"
#include "tests/live/harness/capture_png.h"
#include "tests/live/harness/live_desktop.h"
#include "tests/live/harness/monitor_cast.h"
#include "tests/live/harness/rect.h"

namespace tarnwick::live {

// The test's own cast of one monitor and its frames.
struct MonitorFrames {
  std::unique_ptr<MonitorCast> session;
  std::unique_ptr<pipewire::PipewireFrames> frames;  // null when the cast did not start
  std::string error;

  // Starts the cast of the connector in the desktop; this process then
  // talks to the desktop's bus and PipeWire daemon itself.
  static MonitorFrames of(const LiveDesktop& desktop, const std::string& connector) {
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
      ::setenv(name, desktop.env().at(name).c_str(), 1);
    MonitorFrames cast;
    cast.session = MonitorCast::start(desktop.env().at("DBUS_SESSION_BUS_ADDRESS"), connector, cast.error);
    if (cast.session) cast.frames = pipewire::PipewireFrames::connect(cast.session->nodeId(), cast.error);
    return cast;
  }
  // The latest frame as RGBA; nothing when none comes.
  std::optional<Image> latest() {
    std::shared_ptr<const pipewire::Frame> frame = frames->latest(deadlineIn(), error);
    if (!frame) return std::nullopt;
    std::optional<Image> image = pipewire::rgbaOf(*frame);
    if (!image) error = "frame format " + std::to_string(frame->format) + " not converted";
    return image;
  }
  // The pixels once two looks agree (a window that lost the focus redraws
  // a moment later), or as they are at the deadline.
  std::optional<Image> settled() {
    std::optional<Image> last = latest();
    for (auto deadline = deadlineIn(); last && Clock::now() < deadline;) {
      std::this_thread::sleep_for(milliseconds(100));  // the next look
      std::optional<Image> next = latest();
      if (next && next->rgba == last->rgba) return next;
      last = next;
    }
    return last;
  }
};

// A capture the companion gave, as the casts' frames are held.
inline Image imageOf(const Decoded& decoded) {
  return {static_cast<int>(decoded.width), static_cast<int>(decoded.height), decoded.rgba};
}

inline uint32_t pixelOf(const Image& image, int64_t x, int64_t y) {
  const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

inline bool closeColours(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

// The pixels of the area of an image against two looks of the same place
// at the offset (before and after it was taken), each pixel near what
// either look saw; the count further apart than the tolerance in any
// channel, or outside the looks.
inline size_t differing(const Image& image, const Rect& area, const Image& before, const Image& after, Point offset,
                        int tolerance) {
  auto within = [](const Image& frame, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < frame.width && y < frame.height;
  };
  size_t count = 0;
  for (int64_t y = area.y; y < area.y + area.h; ++y) {
    for (int64_t x = area.x; x < area.x + area.w; ++x) {
      uint32_t mine = pixelOf(image, x, y);
      int64_t cx = x + offset.x, cy = y + offset.y;
      bool near = false;
      for (const Image* frame : {&before, &after})
        near = near || (within(*frame, cx, cy) && closeColours(mine, pixelOf(*frame, cx, cy), tolerance));
      if (!near) ++count;
    }
  }
  return count;
}

}  // namespace tarnwick::live
