#include "companion/platform/pipewire/frame_cache.h"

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

// A shared-memory file holding `bytes` at `offset`, as the shell shares
// its buffers.
class MemoryFile {
 public:
  MemoryFile(const std::vector<uint8_t>& bytes, off_t offset) : fd_(::memfd_create("frame-cache-test", 0)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  }
  ~MemoryFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(FrameCache, CopiesTheHeldFrameWithRowPaddingDroppedFromMemoryOrAFile) {
  // Two rows of two pixels, 12 bytes apart.
  const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<uint8_t> packed = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  MemoryFile padded(rows, 4096 + 100), unpadded(packed, 0);
  struct Case {
    const char* source;
    BufferFrame frame;
  };
  for (const Case& c : {Case{"mapped", {kBufferA, FrameView{2, 2, 12, 7, rows.data()}}},
                        Case{"file", {kBufferA, FrameView{2, 2, 12, 7, nullptr}, padded.fd(), 4096 + 100}},
                        Case{"file, rows packed", {kBufferA, FrameView{2, 2, 8, 7, nullptr}, unpadded.fd(), 0}}}) {
    SCOPED_TRACE(c.source);
    FrameCache cache;
    std::string error;
    cache.hold(c.frame);
    std::shared_ptr<const Frame> frame = cache.latest(in(0ms), error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(frame->width, 2);
    EXPECT_EQ(frame->height, 2);
    EXPECT_EQ(frame->format, 7u);
    EXPECT_EQ(frame->bytes, packed);
  }
}

TEST(FrameCache, AFileShorterThanTheFrameIsAnError) {
  MemoryFile file({1, 2, 3, 4}, 0);
  FrameCache cache;
  cache.hold({kBufferA, FrameView{1, 2, 4, 7, nullptr}, file.fd(), 0});
  std::string error;
  EXPECT_FALSE(cache.latest(in(0ms), error));
  EXPECT_EQ(error, "cannot read the screen cast's buffer: it is short");
}

// The cache keeps one buffer from the stream: each newer frame gives the
// previous buffer back, and a buffer the stream frees takes the frame in
// it along.
TEST(FrameCache, HoldsOneBufferAndGivesBackTheOneItReplaces) {
  const uint8_t pixel[] = {1, 2, 3, 4};
  FrameCache cache;
  EXPECT_EQ(cache.hold({kBufferA, FrameView{1, 1, 4, 7, pixel}}), nullptr);
  EXPECT_EQ(cache.hold({kBufferB, FrameView{1, 1, 4, 7, pixel}}), kBufferA);
  EXPECT_EQ(cache.hold({kBufferB, FrameView{1, 1, 4, 7, pixel}}), nullptr);  // still its own
  EXPECT_EQ(cache.hold({kBufferC, FrameView{1, 1, 4, 7, pixel}}), kBufferB);

  std::string error;
  cache.drop(kBufferA);  // not the held one
  EXPECT_TRUE(cache.latest(in(0ms), error)) << error;
  cache.drop(kBufferC);
  EXPECT_FALSE(cache.latest(in(0ms), error));
  EXPECT_EQ(error, "the screen cast sent no frame in time");
  EXPECT_EQ(cache.hold({kBufferA, FrameView{1, 1, 4, 7, pixel}}), nullptr);
}

// A reader's copy is its own: the buffer may be written again once given
// back. Calls made while a fresh copy is held share it, while later calls
// see the newer frame.
TEST(FrameCache, ACopyIsSharedOnlyWhileHeldAndFresh) {
  uint8_t first[] = {1, 1, 1, 1}, second[] = {2, 2, 2, 2};
  FrameCache cache(1h);  // every copy fresh, until the part on staleness
  std::string error;
  cache.hold({kBufferA, FrameView{1, 1, 4, 7, first}});
  std::shared_ptr<const Frame> held = cache.latest(in(0ms), error);
  ASSERT_TRUE(held) << error;
  EXPECT_EQ(cache.latest(in(0ms), error), held);

  // A newer frame arrives within the same moment: the held copy stands.
  EXPECT_EQ(cache.hold({kBufferB, FrameView{1, 1, 4, 7, second}}), kBufferA);
  first[0] = 9;  // the stream writes the buffer it got back
  EXPECT_EQ(cache.latest(in(0ms), error), held);
  EXPECT_EQ(held->bytes, (std::vector<uint8_t>{1, 1, 1, 1}));

  // Once nobody holds it, the next reader copies the newer frame.
  held.reset();
  EXPECT_EQ(cache.latest(in(0ms), error)->bytes, (std::vector<uint8_t>{2, 2, 2, 2}));

  // A copy kept longer stands for the screen only until it is stale.
  FrameCache strict(1ms);
  strict.hold({kBufferB, FrameView{1, 1, 4, 7, second}});
  std::shared_ptr<const Frame> kept = strict.latest(in(0ms), error);
  std::this_thread::sleep_for(10ms);
  strict.hold({kBufferA, FrameView{1, 1, 4, 7, first}});
  std::shared_ptr<const Frame> now = strict.latest(in(0ms), error);
  ASSERT_TRUE(now) << error;
  EXPECT_EQ(now->bytes, (std::vector<uint8_t>{9, 1, 1, 1}));
  EXPECT_EQ(kept->bytes, (std::vector<uint8_t>{2, 2, 2, 2}));
}

TEST(FrameCache, AWaitEndsWithTheFirstFrameOrTheFailure) {
  const uint8_t pixel[] = {1, 2, 3, 4};
  {
    FrameCache cache;
    std::thread writer([&] {
      std::this_thread::sleep_for(20ms);
      cache.hold({kBufferA, FrameView{1, 1, 4, 7, pixel}});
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
  FrameCache cache;
  const uint8_t pixel[] = {1, 2, 3, 4};
  cache.hold({kBufferA, FrameView{1, 1, 4, 7, pixel}});
  cache.fail("the screen-cast node is gone");
  std::string error;
  EXPECT_FALSE(cache.latest(in(0ms), error));
  EXPECT_EQ(error, "the screen-cast node is gone");
}

}  // namespace
}  // namespace tarnwick::pipewire
