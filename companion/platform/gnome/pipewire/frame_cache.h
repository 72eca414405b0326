#pragma once
// The latest frame and cursor of a stream, handed from the stream's thread
// to whoever captures. Frames come only when the screen changes, so the
// last one stays current until the next; a stream that ends is remembered
// as an error, which wakes every waiter.
//
// The latest frame stays in the stream's buffer, which the cache keeps from
// the stream until a newer frame replaces it, and is copied out only when a
// reader asks: a frame nobody reads costs no copy, and between requests the
// process holds no copy of its own (a full screen is 8 MB at 1920x1080).

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "companion/platform/gnome/pipewire/frame.h"

namespace tarnwick::pipewire {

// Where a frame lies in one of the stream's buffers: `offset` bytes into
// the file of the buffer's shared memory, its rows `stride` bytes apart.
// The file is read with pread, so the buffer is never mapped here.
struct BufferFrame {
  void* buffer = nullptr;  // the stream's buffer, only ever compared
  int width = 0;
  int height = 0;
  int stride = 0;
  uint32_t format = 0;
  int fd = -1;  // must stay open while the cache holds the buffer
  off_t offset = 0;
};

// How long after it is made a copy still counts as the latest frame, for
// readers that ask while it is held: a few frames of a 60 Hz screen. Only
// a copy somebody still holds is shared, and a request holds its copy only
// while it runs, so a capture after a click never gets a copy from before
// it; the bound keeps a copy held for long from standing in for the screen.
inline constexpr std::chrono::milliseconds kShareWithin{50};

// Latest-frame storage shared between one writer and any readers.
class FrameCache : public FrameSource {
 public:
  // shareWithin: see kShareWithin (tests shorten or lengthen it).
  explicit FrameCache(std::chrono::milliseconds shareWithin = kShareWithin) : shareWithin_(shareWithin) {}

  // The frame becomes the latest. Returns the buffer it replaces, for the
  // writer to give back to the stream (null when there was none or it is
  // the same buffer); until then the cache reads from it, so the stream
  // must not write into it.
  void* hold(const BufferFrame& frame);
  // The stream takes the buffer back (its buffers are being freed): when it
  // holds the latest frame, there is no latest frame until the next one.
  void drop(void* buffer);
  void storeCursor(Cursor cursor);
  // The stream has ended: from now on `latest` answers with this reason.
  // The first reason stays.
  void fail(const std::string& reason);

  // A copy of the latest frame, rows packed. A reader that asks while an
  // earlier reader still holds a copy shares it when it is of the same
  // frame or was made within the share time: the calls one request makes
  // (the screen's size, then its pixels) then see one frame and copy it
  // once, even while an animation sends frames.
  std::shared_ptr<const Frame> latest(Deadline deadline, std::string& error) override;
  Cursor cursor() override;
  // Whether fail() was called: no frame will ever come again.
  bool ended();

 private:
  // Copies the held frame out of its buffer; false if it cannot be read.
  bool copyHeld(Frame& frame, std::string& error);

  const std::chrono::milliseconds shareWithin_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<BufferFrame> held_;
  uint64_t generation_ = 0;  // counts the frames held, to tell copies apart
  std::weak_ptr<const Frame> copy_;  // the last copy, while a reader holds it
  uint64_t copyGeneration_ = 0;
  Deadline copyTime_{};
  Cursor cursor_;
  std::optional<std::string> failure_;
};

}  // namespace tarnwick::pipewire
