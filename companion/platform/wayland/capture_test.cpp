#include "companion/platform/wayland/capture.h"

#include <gtest/gtest.h>

namespace tarnwick::wayland {
namespace {

TEST(WaylandPixels, ConvertsEachFormatToOpaqueRgbaTopRowFirst) {
  // Two rows of one pixel, with a padded stride.
  const uint8_t bytes[] = {1, 2, 3, 0, 9, 9, 9, 9, 4, 5, 6, 0, 9, 9, 9, 9};
  struct Case {
    uint32_t format;
    bool yInverted;
    std::vector<uint8_t> rgba;
  } cases[] = {
      {WL_SHM_FORMAT_XRGB8888, false, {3, 2, 1, 255, 6, 5, 4, 255}},
      {WL_SHM_FORMAT_ARGB8888, true, {6, 5, 4, 255, 3, 2, 1, 255}},
      {WL_SHM_FORMAT_XBGR8888, false, {1, 2, 3, 255, 4, 5, 6, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // One pixel wide, two high, stride 8: each row is four pixel bytes and four 9s of padding,
    // which must not turn up in the result.
    std::optional<Image> image = rgbaOf(OutputPixels{1, 2, 8, c.format, c.yInverted, bytes});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, c.rgba);
  }
  EXPECT_FALSE(rgbaOf(OutputPixels{1, 2, 8, WL_SHM_FORMAT_RGB565, false, bytes}));
}

}  // namespace
}  // namespace tarnwick::wayland
