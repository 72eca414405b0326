/*
 * Copies an output's picture into shared memory through the wlr-screencopy protocol. A capture
 * asks for a frame, waits until the compositor has described the buffer it needs, supplies one,
 * and waits again for the copy to succeed or fail. The listener records these events in a Frame on
 * the capture's stack. The shared buffer outlives the capture and is reused while the format and
 * dimensions stay the same.
 */
#include "companion/platform/wayland/screencopy.h"

#include <sys/mman.h>
#include <unistd.h>

#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace tarnwick::wayland {

// The frame's events, written into the Frame being copied.
struct ScreencopyListener {
  using Frame = Screencopy::Frame;
  static Frame& of(void* data) { return *static_cast<Frame*>(data); }

  static void buffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
                     uint32_t stride) {
    Frame& f = of(data);
    f.format = format;
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);
    f.stride = static_cast<int>(stride);
    f.offered = true;
  }
  static void flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
    of(data).yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
  }
  static void ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) { of(data).ready = true; }
  static void failed(void* data, zwlr_screencopy_frame_v1*) { of(data).failed = true; }
  // Not needed here, but libwayland calls through the table for each event it receives, so the
  // entry must not be null.
  static void damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
  static void dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
  static void bufferDone(void* data, zwlr_screencopy_frame_v1*) { of(data).described = true; }

  // The entries are matched by position and must follow the order of the protocol's events.
  // libwayland keeps the pointer, so the table has to be static.
  static constexpr zwlr_screencopy_frame_v1_listener kListener = {buffer, flags, ready, failed, damage, dmabuf,
                                                                 bufferDone};
};

std::unique_ptr<Screencopy> Screencopy::create(WaylandDisplay& display) {
  if (!display.shm()) return nullptr;
  auto* manager = static_cast<zwlr_screencopy_manager_v1*>(display.bind(&zwlr_screencopy_manager_v1_interface, 3));
  if (!manager) return nullptr;
  std::unique_ptr<Screencopy> screencopy(new Screencopy(display, manager));
  // The compositor may offer less than version 3, and capture needs the version in use to know
  // which event completes the description.
  screencopy->version_ = display.boundVersion(zwlr_screencopy_manager_v1_interface.name);
  return screencopy;
}

Screencopy::~Screencopy() {
  dropBuffer();
  zwlr_screencopy_manager_v1_destroy(manager_);
  display_.flush();
}

// Copes with a half-built buffer and with repeated calls, because each member is tested first and
// reset afterwards.
void Screencopy::dropBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (memory_) munmap(memory_, size_);
  if (fd_ >= 0) close(fd_);
  buffer_ = nullptr;
  memory_ = nullptr;
  size_ = 0;
  fd_ = -1;
}

wl_buffer* Screencopy::bufferFor(const Frame& frame) {
  if (buffer_ && frame.format == bufferFormat_ && frame.width == bufferWidth_ && frame.height == bufferHeight_ &&
      frame.stride == bufferStride_) {
    return buffer_;
  }
  dropBuffer();
  // A 1920 by 1080 frame with a stride of 7680 needs 8294400 bytes.
  size_t size = static_cast<size_t>(frame.stride) * frame.height;
  // Demands room for four bytes per pixel: at a width of 1920, a packed three-byte format with a
  // stride of 5760 is refused.
  if (frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4) return nullptr;
  fd_ = memfd_create("tarnwick-screencopy", MFD_CLOEXEC);
  if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(size)) != 0) return dropBuffer(), nullptr;
  memory_ = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (memory_ == MAP_FAILED) {
    // MAP_FAILED is not null, so dropBuffer would take it for a mapping and try to unmap it.
    memory_ = nullptr;
    return dropBuffer(), nullptr;
  }
  size_ = size;
  wl_shm_pool* pool = wl_shm_create_pool(display_.shm(), fd_, static_cast<int32_t>(size));
  buffer_ = wl_shm_pool_create_buffer(pool, 0, frame.width, frame.height, frame.stride, frame.format);
  // The buffer keeps the pool's memory alive on the compositor's side, so the pool can go at once.
  wl_shm_pool_destroy(pool);
  // Remembers the shape for the comparison at the top, which decides whether the next frame can
  // reuse this buffer.
  bufferFormat_ = frame.format;
  bufferWidth_ = frame.width;
  bufferHeight_ = frame.height;
  bufferStride_ = frame.stride;
  return buffer_;
}

std::optional<OutputPixels> Screencopy::capture(wl_output* output, bool withCursor, std::string& error) {
  Frame frame;
  zwlr_screencopy_frame_v1* request = zwlr_screencopy_manager_v1_capture_output(manager_, withCursor ? 1 : 0, output);
  // From here events write into the local frame, so the request has to be destroyed before this
  // function returns.
  zwlr_screencopy_frame_v1_add_listener(request, &ScreencopyListener::kListener, &frame);
  // Before version 3 the shared-memory description is the whole of it.
  bool described = display_.dispatchUntil([&] {
    // A failure must end the wait as well, since no description may follow it.
    return frame.failed || (version_ >= 3 ? frame.described : frame.offered);
  });
  wl_buffer* buffer = described && frame.offered && !frame.failed ? bufferFor(frame) : nullptr;
  if (buffer) {
    zwlr_screencopy_frame_v1_copy(request, buffer);
    // The result can be ignored: after a timeout ready is still false, and that is what the code
    // below tests.
    display_.dispatchUntil([&] { return frame.ready || frame.failed; });
  }
  zwlr_screencopy_frame_v1_destroy(request);
  display_.flush();
  if (!frame.ready) {
    // A lost connection is tested first because it would also leave the frame unfinished and look
    // like a timeout.
    error = !display_.alive("capturing")  ? "the compositor is gone"
            : frame.failed                ? "the compositor could not copy the output"
            : described && !frame.offered ? "the compositor offers no shared-memory frames"
                                          : "the compositor did not copy the output in time";
    return std::nullopt;
  }
  // The pixels are not copied: the pointer leads into the shared mapping, which the next capture
  // may overwrite or unmap and the destructor releases. Rows are not flipped either; yInverted
  // tells the caller their order.
  return OutputPixels{frame.width, frame.height, frame.stride, frame.format, frame.yInverted,
                      static_cast<const uint8_t*>(memory_)};
}

}  // namespace tarnwick::wayland
