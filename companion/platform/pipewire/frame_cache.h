#pragma once
// The latest frame and cursor of a stream, handed from the stream's thread
// to whoever captures. Frames come only when the screen changes, so the
// last one stays current until the next; a stream that ends is remembered
// as an error, which wakes every waiter.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "companion/platform/pipewire/frame.h"

namespace tarnwick::pipewire {

// Latest-frame storage shared between one writer and any readers.
class FrameCache : public FrameSource {
 public:
  // Copies the frame out of the stream's buffer; the copy becomes the latest.
  void store(const FrameView& view);
  void storeCursor(Cursor cursor);
  // The stream has ended: from now on `latest` answers with this reason.
  // The first reason stays.
  void fail(const std::string& reason);

  std::shared_ptr<const Frame> latest(Deadline deadline, std::string& error) override;
  Cursor cursor() override;
  // Whether fail() was called: no frame will ever come again.
  bool ended();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<Frame> latest_;
  // The frame before the latest, reused for the next copy once no reader
  // holds it, so that each frame does not allocate 8 MB anew.
  std::shared_ptr<Frame> spare_;
  Cursor cursor_;
  std::optional<std::string> failure_;
};

}  // namespace tarnwick::pipewire
