#pragma once
// An output's pixels through wlr-screencopy, copied by the compositor into
// shared memory that is kept between captures.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "companion/platform/wayland/display.h"

struct zwlr_screencopy_manager_v1;
struct wl_buffer;

namespace tarnwick::wayland {

// One frame as the compositor wrote it.
struct OutputPixels {
  int width = 0;
  int height = 0;
  int stride = 0;
  uint32_t format = 0;   // a wl_shm format
  bool yInverted = false;
  const uint8_t* bytes = nullptr;  // valid until the next capture
};

// The screencopy manager and the memory frames land in.
class Screencopy {
 public:
  // Nothing when the compositor offers no screencopy or no shared memory.
  static std::unique_ptr<Screencopy> create(WaylandDisplay& display);
  ~Screencopy();
  Screencopy(const Screencopy&) = delete;
  Screencopy& operator=(const Screencopy&) = delete;

  // The output's current pixels, the cursor drawn in when asked; nothing
  // with the reason in `error` when the copy failed or took too long.
  std::optional<OutputPixels> capture(wl_output* output, bool withCursor, std::string& error);

 private:
  // What the compositor said about the frame being copied.
  struct Frame {
    uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool offered = false;  // a shared-memory buffer was described
    bool described = false;  // every buffer kind was described
    bool yInverted = false;
    bool ready = false;
    bool failed = false;
  };

  Screencopy(WaylandDisplay& display, zwlr_screencopy_manager_v1* manager)
      : display_(display), manager_(manager) {}
  wl_buffer* bufferFor(const Frame& frame);
  void dropBuffer();

  WaylandDisplay& display_;
  zwlr_screencopy_manager_v1* manager_;
  uint32_t version_ = 1;
  // The memory and the buffer over it, kept while frames keep their shape.
  int fd_ = -1;
  void* memory_ = nullptr;
  size_t size_ = 0;
  wl_buffer* buffer_ = nullptr;
  uint32_t bufferFormat_ = 0;
  int bufferWidth_ = 0, bufferHeight_ = 0, bufferStride_ = 0;

  friend struct ScreencopyListener;
};

}  // namespace tarnwick::wayland
