#pragma once
// What a screen-cast stream delivers: whole frames of the screen and, apart
// from them, the cursor as metadata.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::pipewire {

// One frame's pixels as the stream wrote them, rows packed top to bottom.
struct Frame {
  int width = 0;
  int height = 0;
  uint32_t format = 0;  // a 32-bit spa_video_format (BGRx, RGBA, ...)
  std::vector<uint8_t> bytes;  // width * 4 bytes a row
};

// A frame still in the stream's buffer, rows `stride` bytes apart.
struct FrameView {
  int width = 0;
  int height = 0;
  int stride = 0;
  uint32_t format = 0;
  const uint8_t* bytes = nullptr;
};

// Where the cursor is and what it looks like, in the frame's pixels.
struct Cursor {
  bool visible = false;  // false until the stream has shown a bitmap
  int x = 0;  // the hotspot's position
  int y = 0;
  int hotspotX = 0;  // the hotspot within the bitmap
  int hotspotY = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // premultiplied, one value a pixel
};

using Deadline = std::chrono::steady_clock::time_point;

// A stream's latest frame and cursor, for the capture service.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The latest frame, waiting until the deadline for a first one; nothing,
  // with the reason in `error`, when none came or the stream has ended.
  virtual std::shared_ptr<const Frame> latest(Deadline deadline, std::string& error) = 0;
  virtual Cursor cursor() = 0;
  // The display's size in points when its frames have more pixels than
  // that (a scaled monitor whose points are not its pixels); nothing when
  // a frame's pixels are its points.
  virtual std::optional<std::pair<int, int>> pointSize() { return std::nullopt; }
};

}  // namespace tarnwick::pipewire
