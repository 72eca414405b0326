#include "companion/platform/gnome/pipewire/frame_cache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace tarnwick::pipewire {
namespace {

using namespace std::chrono_literals;

Deadline in(std::chrono::milliseconds wait) { return std::chrono::steady_clock::now() + wait; }

// Stand-ins for the stream's buffers: only their addresses matter.
int streamBuffers[3];
void* const kBufferA = &streamBuffers[0];
void* const kBufferB = &streamBuffers[1];
void* const kBufferC = &streamBuffers[2];

// A shared-memory file as the shell shares a buffer, `bytes` at `offset`.
class MemoryFile {
 public:
  explicit MemoryFile(const std::vector<uint8_t>& bytes, off_t offset = 0)
      : fd_(::memfd_create("frame-cache-test", 0)) {
    EXPECT_GE(fd_, 0);
    write(bytes, offset);
  }
  ~MemoryFile() { ::close(fd_); }
  void write(const std::vector<uint8_t>& bytes, off_t offset = 0) {
    EXPECT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  }
  // One pixel of format 7 at the file's start, in `buffer`.
  BufferFrame pixel(void* buffer) const { return {buffer, 1, 1, 4, 7, fd_, 0}; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(FrameCache, CopiesTheHeldFrameWithRowPaddingDropped) {
  // Two rows of two pixels, 12 bytes apart, behind a page and more.
  MemoryFile padded({1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16}, 4096 + 100);
  const std::vector<uint8_t> packed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  MemoryFile unpadded(packed);
  for (BufferFrame held : {BufferFrame{kBufferA, 2, 2, 12, 7, padded.fd(), 4096 + 100},
                           BufferFrame{kBufferA, 2, 2, 8, 7, unpadded.fd(), 0}}) {
    SCOPED_TRACE("stride " + std::to_string(held.stride));
    FrameCache cache;
    std::string error;
    cache.hold(held);
    std::shared_ptr<const Frame> frame = cache.latest(in(0ms), error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(frame->width, 2);
    EXPECT_EQ(frame->height, 2);
    EXPECT_EQ(frame->format, 7u);
    EXPECT_EQ(frame->bytes, packed);
  }
}

TEST(FrameCache, AFileShorterThanTheFrameIsAnError) {
  MemoryFile file({1, 2, 3, 4});
  FrameCache cache;
  cache.hold({kBufferA, 1, 2, 4, 7, file.fd(), 0});
  std::string error;
  EXPECT_FALSE(cache.latest(in(0ms), error));
  EXPECT_EQ(error, "cannot read the screen cast's buffer: it is short");
}

// The cache keeps one buffer from the stream: each newer frame gives the
// previous buffer back, and a buffer the stream frees takes the frame in
// it along.
TEST(FrameCache, HoldsOneBufferAndGivesBackTheOneItReplaces) {
  MemoryFile file({1, 2, 3, 4});
  FrameCache cache;
  EXPECT_EQ(cache.hold(file.pixel(kBufferA)), nullptr);
  EXPECT_EQ(cache.hold(file.pixel(kBufferB)), kBufferA);
  EXPECT_EQ(cache.hold(file.pixel(kBufferB)), nullptr);  // still its own
  EXPECT_EQ(cache.hold(file.pixel(kBufferC)), kBufferB);

  std::string error;
  cache.drop(kBufferA);  // not the held one
  EXPECT_TRUE(cache.latest(in(0ms), error)) << error;
  cache.drop(kBufferC);
  EXPECT_FALSE(cache.latest(in(0ms), error));
  EXPECT_EQ(error, "the screen cast sent no frame in time");
  EXPECT_EQ(cache.hold(file.pixel(kBufferA)), nullptr);
}

// A reader's copy is its own: the buffer may be written again once given
// back. Calls made while a fresh copy is held share it, while later calls
// see the newer frame.
TEST(FrameCache, ACopyIsSharedOnlyWhileHeldAndFresh) {
  MemoryFile first({1, 1, 1, 1}), second({2, 2, 2, 2});
  FrameCache cache(1h);  // every copy fresh, until the part on staleness
  std::string error;
  cache.hold(first.pixel(kBufferA));
  std::shared_ptr<const Frame> held = cache.latest(in(0ms), error);
  ASSERT_TRUE(held) << error;
  EXPECT_EQ(cache.latest(in(0ms), error), held);

  // A newer frame arrives within the same moment: the held copy stands.
  EXPECT_EQ(cache.hold(second.pixel(kBufferB)), kBufferA);
  first.write({9, 1, 1, 1});  // the stream writes the buffer it got back
  EXPECT_EQ(cache.latest(in(0ms), error), held);
  EXPECT_EQ(held->bytes, (std::vector<uint8_t>{1, 1, 1, 1}));

  // Once nobody holds it, the next reader copies the newer frame.
  held.reset();
  EXPECT_EQ(cache.latest(in(0ms), error)->bytes, (std::vector<uint8_t>{2, 2, 2, 2}));

  // A copy kept longer stands for the screen only until it is stale.
  FrameCache strict(1ms);
  strict.hold(second.pixel(kBufferB));
  std::shared_ptr<const Frame> kept = strict.latest(in(0ms), error);
  std::this_thread::sleep_for(10ms);
  strict.hold(first.pixel(kBufferA));
  std::shared_ptr<const Frame> now = strict.latest(in(0ms), error);
  ASSERT_TRUE(now) << error;
  EXPECT_EQ(now->bytes, (std::vector<uint8_t>{9, 1, 1, 1}));
  EXPECT_EQ(kept->bytes, (std::vector<uint8_t>{2, 2, 2, 2}));
}

TEST(FrameCache, AWaitEndsWithTheFirstFrameOrTheFailure) {
  MemoryFile file({1, 2, 3, 4});
  {
    FrameCache cache;
    std::thread writer([&] {
      std::this_thread::sleep_for(20ms);
      cache.hold(file.pixel(kBufferA));
    });
    std::string error;
    EXPECT_TRUE(cache.latest(in(10s), error)) << error;
    writer.join();
  }
  {
    FrameCache cache;
    std::thread writer([&] {
      std::this_thread::sleep_for(20ms);
      cache.fail("the PipeWire daemon is gone");
      cache.fail("the screen-cast stream was disconnected");
    });
    auto begin = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_FALSE(cache.latest(in(10s), error));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_EQ(error, "the PipeWire daemon is gone");
    writer.join();
  }
}

TEST(FrameCache, AnEndedStreamGivesNoStaleFrame) {
  MemoryFile file({1, 2, 3, 4});
  FrameCache cache;
  cache.hold(file.pixel(kBufferA));
  cache.fail("the screen-cast node is gone");
  std::string error;
  EXPECT_FALSE(cache.latest(in(0ms), error));
  EXPECT_EQ(error, "the screen-cast node is gone");
}

}  // namespace
}  // namespace tarnwick::pipewire
