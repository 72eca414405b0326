#include "companion/platform/gnome/pipewire/frame_cache.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick::pipewire {
namespace {

// Reads `size` bytes of the file at `offset`; false on an error or its end.
bool readAll(int fd, uint8_t* into, size_t size, off_t offset) {
  for (size_t done = 0; done < size;) {
    ssize_t n = ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = 0;  // the file is shorter than the frame
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void* FrameCache::hold(const BufferFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  void* replaced = held_ && held_->buffer != frame.buffer ? held_->buffer : nullptr;
  held_ = frame;
  ++generation_;
  changed_.notify_all();
  return replaced;
}

void FrameCache::drop(void* buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ && held_->buffer == buffer) held_.reset();
}

void FrameCache::storeCursor(Cursor cursor) {
  std::lock_guard<std::mutex> lock(mutex_);
  cursor_ = std::move(cursor);
}

void FrameCache::fail(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!failure_) failure_ = reason;
  changed_.notify_all();
}

std::shared_ptr<const Frame> FrameCache::latest(Deadline deadline, std::string& error) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_until(lock, deadline, [this] { return failure_ || held_; });
  if (failure_) {
    error = *failure_;
    return nullptr;
  }
  if (!held_) {
    error = "the screen cast sent no frame in time";
    return nullptr;
  }
  auto now = std::chrono::steady_clock::now();
  if (std::shared_ptr<const Frame> shared = copy_.lock();
      shared && (copyGeneration_ == generation_ || now - copyTime_ < shareWithin_))
    return shared;
  // The copy is made with the lock held, so that the stream gets the buffer
  // back only once it has been read.
  auto frame = std::make_shared<Frame>();
  if (!copyHeld(*frame, error)) return nullptr;
  copy_ = frame;
  copyGeneration_ = generation_;
  copyTime_ = now;
  return frame;
}

bool FrameCache::copyHeld(Frame& frame, std::string& error) {
  const BufferFrame& held = *held_;
  size_t row = static_cast<size_t>(held.width) * 4;
  frame.width = held.width;
  frame.height = held.height;
  frame.format = held.format;
  // Read straight into the copy, then close up any padding between rows.
  size_t span = static_cast<size_t>(held.stride) * (held.height - 1) + row;
  frame.bytes.resize(span);
  if (!readAll(held.fd, frame.bytes.data(), span, held.offset)) {
    error = std::string("cannot read the screen cast's buffer: ") + (errno ? std::strerror(errno) : "it is short");
    return false;
  }
  if (static_cast<size_t>(held.stride) != row) {
    for (int y = 1; y < held.height; ++y)
      std::memmove(frame.bytes.data() + y * row, frame.bytes.data() + static_cast<size_t>(y) * held.stride, row);
    frame.bytes.resize(row * held.height);
  }
  return true;
}

Cursor FrameCache::cursor() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cursor_;
}

bool FrameCache::ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_.has_value();
}

}  // namespace tarnwick::pipewire
