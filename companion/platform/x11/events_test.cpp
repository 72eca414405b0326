#include "companion/platform/x11/events.h"

#include <gtest/gtest.h>

#include "companion/platform/x11/text_keys.h"

namespace tarnwick::x11 {
namespace {

TEST(WheelClicks, OneClickPerFiftyPixelsCarryingTheRest) {
  struct Step {
    int32_t delta;
    int64_t clicks;
    int64_t remainderAfter;
  };
  // Each row continues from the remainder the row before left.
  const Step steps[] = {
      {0, 0, 0},      // no scroll, no click
      {30, 1, 0},     // less than a click still clicks once
      {120, 2, 20},   // two clicks, 20 px kept
      {40, 1, 10},    // 20 + 40 = 60: one click, 10 kept
      {-10, -1, 0},   // turning back drops the 10 px and clicks once
      {-149, -2, -49},
      {-1, -1, 0},    // -50 in all: exactly one more click
      {2000000000, kMostWheelClicks, 0},   // bounded, nothing carried
      {-2147483647, -kMostWheelClicks, 0},
  };
  int64_t remainder = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.delta);
    EXPECT_EQ(wheelClicks(step.delta, remainder), step.clicks);
    EXPECT_EQ(remainder, step.remainderAfter);
  }
}

TEST(TextBindings, OnlyAUnicodeKeysymOnBothLevelsLooksLikeOurs) {
  EXPECT_TRUE(isTextBinding({unicodeKeysym(U'é'), unicodeKeysym(U'é')}));
  EXPECT_TRUE(isTextBinding({unicodeKeysym(0x1F600), unicodeKeysym(0x1F600), 0, 0, 0, 0, 0}));
  EXPECT_FALSE(isTextBinding({0x61, 0x41}));                                   // a key of the layout
  EXPECT_FALSE(isTextBinding({unicodeKeysym(U'é'), unicodeKeysym(U'É')}));     // two characters
  EXPECT_FALSE(isTextBinding({unicodeKeysym(U'é'), unicodeKeysym(U'é'), 0x61}));
  EXPECT_FALSE(isTextBinding({0, 0}));
}

}  // namespace
}  // namespace tarnwick::x11
