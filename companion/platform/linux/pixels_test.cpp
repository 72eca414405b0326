#include "companion/platform/linux/pixels.h"

#include <gtest/gtest.h>

namespace tarnwick::pixels {
namespace {

TEST(Pixels, BgrxRowsBecomeOpaqueRgbaWithoutTheirPadding) {
  // Two pixels a row, rows 12 bytes apart: blue, green, red, unused.
  const uint8_t rows[] = {1, 2, 3, 0, 4, 5, 6, 0, 9, 9, 9, 9, 7, 8, 9, 0, 10, 11, 12, 0, 9, 9, 9, 9};
  Image image = toRgba(Rows{2, 2, 12, rows}, kBgrx);
  EXPECT_EQ(image.rgba, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));
  // Rows wide enough to be converted several pixels at a time, and the rest.
  for (int width : {4, 7, 9}) {
    std::vector<uint8_t> server(static_cast<size_t>(width) * 2 * 4 + 8), want;
    for (size_t i = 0; i < server.size(); ++i) server[i] = static_cast<uint8_t>(i * 37 + 200);
    int stride = width * 4 + 8;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &server[static_cast<size_t>(y) * stride + x * 4];
        want.insert(want.end(), {p[2], p[1], p[0], 255});
      }
    }
    EXPECT_EQ(toRgba(Rows{width, 2, stride, server.data()}, kBgrx).rgba, want) << width;
  }
}

TEST(Pixels, OtherOrdersKeepOrUndoTheirAlphaAndBottomUpRowsTurn) {
  // Two rows of one pixel, four bytes apart: alpha, red, green, blue.
  const uint8_t argb[] = {128, 64, 32, 255, 255, 1, 2, 3};
  const ByteOrder order{4, 1, 2, 3, 0};
  struct Case {
    Alpha alpha;
    bool bottomUp;
    std::vector<uint8_t> rgba;
  } cases[] = {
      {Alpha::Opaque, false, {64, 32, 255, 255, 1, 2, 3, 255}},
      {Alpha::Kept, false, {64, 32, 255, 128, 1, 2, 3, 255}},
      {Alpha::Unpremultiplied, false, {128, 64, 255, 128, 1, 2, 3, 255}},  // 255 stays 255
      {Alpha::Kept, true, {1, 2, 3, 255, 64, 32, 255, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alpha) * 10 + c.bottomUp);
    EXPECT_EQ(toRgba(Rows{1, 2, 4, argb, c.bottomUp}, order, c.alpha).rgba, c.rgba);
  }
  // Three bytes a pixel, no alpha: opaque whatever is asked.
  const uint8_t rgb[] = {7, 8, 9, 10, 11, 12};
  EXPECT_EQ(toRgba(Rows{2, 1, 6, rgb}, ByteOrder{3, 0, 1, 2, -1}, Alpha::Kept).rgba,
            (std::vector<uint8_t>{7, 8, 9, 255, 10, 11, 12, 255}));
}

TEST(Pixels, CursorIsBlendedPremultipliedAndClipped) {
  Image image{2, 1, {100, 100, 100, 255, 100, 100, 100, 255}};
  // Opaque red at (-1, 0) falls outside; half-transparent white over (0, 0);
  // fully transparent over (1, 0).
  const uint32_t cursor[] = {0xFFFF0000, 0x80808080, 0x00000000};
  drawCursor(image, CursorImage{-1, 0, 3, 1, cursor});
  EXPECT_EQ(image.rgba, (std::vector<uint8_t>{177, 177, 177, 255, 100, 100, 100, 255}));
}

TEST(Pixels, GrowingPicksTheNearestPixel) {
  Image image{2, 1, {1, 1, 1, 255, 2, 2, 2, 255}};
  Image wide = scaled(image, 4, 1);
  EXPECT_EQ(wide.rgba, (std::vector<uint8_t>{1, 1, 1, 255, 1, 1, 1, 255, 2, 2, 2, 255, 2, 2, 2, 255}));
  EXPECT_EQ(scaled(image, 2, 1).rgba, image.rgba);
}

TEST(Pixels, ShrinkingAveragesTheAreaEachPixelCovers) {
  // A one-pixel stroke (255) on black: picking pixels would keep or lose
  // it whole; averaging keeps its share in every pixel it touches.
  struct Case {
    int width, height;       // the source, a stroke in column 1
    int toWidth, toHeight;
    std::vector<uint8_t> reds;  // the result's red channel, row by row
  } cases[] = {
      {4, 2, 2, 1, {128, 0}},          // scale 2: 2x2 blocks
      {3, 1, 2, 1, {85, 85}},          // scale 1.5: the stroke is split in two
      {4, 4, 1, 1, {64}},              // everything into one pixel
      {6, 2, 4, 2, {85, 85, 0, 0, 85, 85, 0, 0}},  // only across, scale 1.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.toWidth));
    Image image{c.width, c.height, std::vector<uint8_t>(static_cast<size_t>(c.width) * c.height * 4)};
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) image.rgba[(static_cast<size_t>(y) * c.width + x) * 4 + 3] = 255;
      image.rgba[(static_cast<size_t>(y) * c.width + 1) * 4] = 255;
    }
    Image small = scaled(image, c.toWidth, c.toHeight);
    ASSERT_EQ(small.width, c.toWidth);
    ASSERT_EQ(small.height, c.toHeight);
    std::vector<uint8_t> reds, alphas;
    for (size_t i = 0; i < small.rgba.size(); i += 4) {
      reds.push_back(small.rgba[i]);
      alphas.push_back(small.rgba[i + 3]);
    }
    EXPECT_EQ(reds, c.reds);
    EXPECT_EQ(alphas, std::vector<uint8_t>(reds.size(), 255));
  }
}

TEST(Pixels, CropsToTheAreaClippedToTheImage) {
  Image image{3, 2, {}};
  for (uint8_t i = 0; i < 6; ++i) image.rgba.insert(image.rgba.end(), {i, i, i, 255});
  Image part = cropped(image, Rect{{1, 1}, {5, 5}});
  EXPECT_EQ(part.width, 2);
  EXPECT_EQ(part.height, 1);
  EXPECT_EQ(part.rgba, (std::vector<uint8_t>{4, 4, 4, 255, 5, 5, 5, 255}));
  EXPECT_EQ(cropped(image, Rect{{-10, -10}, {2, 2}}).width, 0);
}

}  // namespace
}  // namespace tarnwick::pixels
