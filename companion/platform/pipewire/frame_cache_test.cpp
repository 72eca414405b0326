/*
 * Exercises the frame cache from both sides: what a reader gets from stored frames, how a blocked
 * reader is woken by a second thread, and what is left after a failure. Deadlines of 0 ms test the
 * present state without waiting.
 */
#include "companion/platform/pipewire/frame_cache.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarnwick::pipewire {
namespace {

using namespace std::chrono_literals;

Deadline in(std::chrono::milliseconds wait) { return std::chrono::steady_clock::now() + wait; }

TEST(FrameCache, KeepsTheLatestFrameWithRowPaddingDropped) {
  FrameCache cache;
  std::string error;
  EXPECT_FALSE(cache.latest(in(0ms), error));
  EXPECT_EQ(error, "the screen cast sent no frame in time");

  // Two rows of one pixel, 8 bytes apart.
  const uint8_t first[] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8};
  // Width 1, height 2, stride 8, format 7. The array ends right after the second row's pixel, so
  // copying whole strides would read past it.
  cache.store(FrameView{1, 2, 8, 7, first});
  std::shared_ptr<const Frame> held = cache.latest(in(0ms), error);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(held->format, 7u);

  // Later frames replace it, and one still held by a reader is never
  // written over while the cache reuses memory.
  const uint8_t second[] = {9, 9, 9, 9}, third[] = {8, 8, 8, 8};
  cache.store(FrameView{1, 1, 4, 7, second});
  // The spare is now the first frame, which `held` also owns: its use count is 2, so this store
  // allocates instead of reusing it.
  cache.store(FrameView{1, 1, 4, 7, third});
  EXPECT_EQ(held->bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(cache.latest(in(0ms), error)->bytes, (std::vector<uint8_t>{8, 8, 8, 8}));
}

TEST(FrameCache, AWaitEndsWithTheFirstFrameOrTheFailure) {
  const uint8_t pixel[] = {1, 2, 3, 4};
  {
    FrameCache cache;
    std::thread writer([&] {
      std::this_thread::sleep_for(20ms);
      cache.store(FrameView{1, 1, 4, 7, pixel});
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
    // Far below the 10 s deadline, so a reader that merely timed out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_EQ(error, "the PipeWire daemon is gone");
    // The thread uses the cache by reference and must end before the block destroys it.
    writer.join();
  }
}

TEST(FrameCache, AnEndedStreamGivesNoStaleFrame) {
  FrameCache cache;
  const uint8_t pixel[] = {1, 2, 3, 4};
  cache.store(FrameView{1, 1, 4, 7, pixel});
  cache.fail("the screen-cast node is gone");
  std::string error;
  EXPECT_FALSE(cache.latest(in(0ms), error));
  EXPECT_EQ(error, "the screen-cast node is gone");
}

}  // namespace
}  // namespace tarnwick::pipewire
