#include "companion/platform/pipewire/frame_cache.h"

#include <algorithm>

namespace tarnwick::pipewire {

void FrameCache::store(const FrameView& view) {
  std::shared_ptr<Frame> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Readers only ever get the latest frame, so a spare nobody else holds
    // cannot gain a reader while it is written.
    if (spare_ && spare_.use_count() == 1) next = std::move(spare_);
  }
  if (!next) next = std::make_shared<Frame>();
  size_t row = static_cast<size_t>(view.width) * 4;
  next->width = view.width;
  next->height = view.height;
  next->format = view.format;
  next->bytes.resize(row * view.height);
  // With width 1 and stride 8, row 1 is read from byte 8 and written to byte 4.
  for (int y = 0; y < view.height; ++y)
    std::copy_n(view.bytes + static_cast<size_t>(y) * view.stride, row, next->bytes.data() + y * row);
  std::lock_guard<std::mutex> lock(mutex_);
  // A spare some reader still holds is dropped here and lives on through that reader's pointer.
  spare_ = std::move(latest_);
  latest_ = std::move(next);
  changed_.notify_all();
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
  changed_.wait_until(lock, deadline, [this] { return failure_ || latest_; });
  // Tested before the frame, so a stored frame is withheld once a failure is set.
  if (failure_) {
    error = *failure_;
    return nullptr;
  }
  if (!latest_) error = "the screen cast sent no frame in time";
  return latest_;
}

bool FrameCache::ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_.has_value();
}

Cursor FrameCache::cursor() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cursor_;
}

}  // namespace tarnwick::pipewire
