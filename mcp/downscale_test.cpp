#include "mcp/downscale.h"

#include <gtest/gtest.h>

namespace tarnwick::mcp {
namespace {

TEST(Downscale, SizesKeepProportionsAndEveryLimit) {
  struct Case {
    Size source;
    SizeLimits limits;
    Size expected;
  };
  const Case cases[] = {
      {{2880, 1800}, {}, {1356, 847}},                      // the area bounds it
      {{1920, 1080}, {}, {1429, 804}},                      // the area again, below the long edge
      {{3000, 600}, {}, {1568, 313}},                       // the long edge bounds a wide one
      {{1024, 768}, {}, {1024, 768}},                       // small enough: never enlarged
      {{2880, 1800}, {800, 0, 0, 0}, {800, 500}},           // a given width
      {{2880, 1800}, {0, 300, 0, 0}, {480, 300}},           // a given height
      {{2880, 1800}, {1000, 1000, 0, 0}, {1000, 625}},      // both: the tighter wins
      {{4, 2}, {1, 1, 0, 0}, {1, 1}},                       // at least a pixel a side
  };
  for (const Case& c : cases) {
    Size got = fitSize(c.source, c.limits);
    EXPECT_EQ(got, c.expected) << c.source.width << "x" << c.source.height;
    if (c.limits.maxArea == 0) continue;
    EXPECT_LE(static_cast<long>(got.width) * got.height, kDefaultMaxArea);
    EXPECT_LE(std::max(got.width, got.height), kDefaultLongEdge);
  }
}

// A 4x2 image of two colours, left half black and right half white.
Pixels halves() {
  Pixels image{4, 2, std::vector<uint8_t>(4 * 2 * 4, 255)};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      for (int c = 0; c < 3; ++c) image.rgba[(y * 4 + x) * 4 + c] = 0;
    }
  }
  return image;
}

TEST(Downscale, AveragesTheAreaEachPixelCovers) {
  Pixels two = scaleDown(halves(), {2, 1});
  EXPECT_EQ((std::vector<uint8_t>(two.rgba.begin(), two.rgba.begin() + 4)), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ((std::vector<uint8_t>(two.rgba.begin() + 4, two.rgba.end())), (std::vector<uint8_t>{255, 255, 255, 255}));
  // Three columns from four: the middle one covers half of each colour.
  Pixels three = scaleDown(halves(), {3, 1});
  EXPECT_EQ(three.rgba[0], 0);
  EXPECT_EQ(three.rgba[4], 128);
  EXPECT_EQ(three.rgba[8], 255);
  EXPECT_EQ(three.rgba[7], 255);
}

TEST(Downscale, CropsAndClips) {
  std::optional<Pixels> right = crop(halves(), 2, 0, 5, 5);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->width, 2);
  EXPECT_EQ(right->height, 2);
  EXPECT_EQ(right->rgba[0], 255);
  EXPECT_FALSE(crop(halves(), 4, 0, 2, 2));
  EXPECT_FALSE(crop(halves(), -3, 0, 2, 2));
}

TEST(PngImage, RoundTripsOpaqueAndTranslucentPixels) {
  Pixels image = halves();
  for (bool translucent : {false, true}) {
    if (translucent) image.rgba[3] = 10;
    std::string file = encodePng(image);
    EXPECT_EQ(pngSize(file), (std::pair<int, int>{4, 2}));
    std::optional<Pixels> back = decodePng(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgba, image.rgba) << translucent;
  }
  EXPECT_FALSE(decodePng("not a png"));
}

}  // namespace
}  // namespace tarnwick::mcp
