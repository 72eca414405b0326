#include "companion/platform/gnome/pipewire/pixels.h"

#include <gtest/gtest.h>
#include <spa/param/video/raw.h>

namespace tarnwick::pipewire {
namespace {

TEST(ScreenCastPixels, ConvertsEachFormatToOpaqueRgba) {
  // One pixel whose four bytes are all different, alpha or padding among them.
  const std::vector<uint8_t> bytes = {10, 20, 30, 40};
  struct Case {
    uint32_t format;
    std::vector<uint8_t> rgba;
  } cases[] = {
      {SPA_VIDEO_FORMAT_BGRx, {30, 20, 10, 255}}, {SPA_VIDEO_FORMAT_BGRA, {30, 20, 10, 255}},
      {SPA_VIDEO_FORMAT_RGBx, {10, 20, 30, 255}}, {SPA_VIDEO_FORMAT_RGBA, {10, 20, 30, 255}},
      {SPA_VIDEO_FORMAT_xRGB, {20, 30, 40, 255}}, {SPA_VIDEO_FORMAT_ARGB, {20, 30, 40, 255}},
      {SPA_VIDEO_FORMAT_xBGR, {40, 30, 20, 255}}, {SPA_VIDEO_FORMAT_ABGR, {40, 30, 20, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::optional<Image> image = rgbaOf(Frame{1, 1, c.format, bytes});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, c.rgba);
  }
  EXPECT_FALSE(rgbaOf(Frame{1, 1, SPA_VIDEO_FORMAT_RGB, bytes}));
  EXPECT_FALSE(rgbaOf(Frame{2, 1, SPA_VIDEO_FORMAT_BGRx, bytes})) << "fewer bytes than pixels";
  EXPECT_EQ(supportedFormats().size(), std::size(cases));
}

TEST(ScreenCastPixels, RepacksCursorBitmapsAsArgbSkippingRowPadding) {
  // Two rows of one pixel, premultiplied RGBA, 8 bytes a row.
  const uint8_t bytes[] = {100, 50, 25, 128, 9, 9, 9, 9, 0, 0, 0, 0, 9, 9, 9, 9};
  auto argb = premultipliedArgbOf(FrameView{1, 2, 8, SPA_VIDEO_FORMAT_RGBA, bytes});
  ASSERT_TRUE(argb);
  EXPECT_EQ(*argb, (std::vector<uint32_t>{0x80643219, 0x00000000}));
  auto opaque = premultipliedArgbOf(FrameView{1, 1, 4, SPA_VIDEO_FORMAT_BGRx, bytes});
  ASSERT_TRUE(opaque);
  EXPECT_EQ(*opaque, (std::vector<uint32_t>{0xFF193264}));
  EXPECT_FALSE(premultipliedArgbOf(FrameView{1, 1, 4, SPA_VIDEO_FORMAT_I420, bytes}));
}

// A 4x3 white screen and a 2x2 cursor: opaque black on top, half-transparent
// black below, hotspot at its bottom-right pixel.
TEST(ScreenCastPixels, DrawsTheCursorWithItsHotspotAtThePositionClipped) {
  auto whiteScreen = [] { return Image{4, 3, std::vector<uint8_t>(4 * 3 * 4, 255)}; };
  Cursor cursor{true, 2, 2, 1, 1, 2, 2, {0xFF000000, 0xFF000000, 0x80000000, 0x80000000}};
  auto pixel = [](const Image& image, int x, int y) { return image.rgba[(y * image.width + x) * 4]; };

  Image image = whiteScreen();
  drawCursor(image, cursor);
  EXPECT_EQ(pixel(image, 1, 1), 0);
  EXPECT_EQ(pixel(image, 2, 1), 0);
  EXPECT_EQ(pixel(image, 1, 2), 127);
  EXPECT_EQ(pixel(image, 0, 0), 255);
  EXPECT_EQ(pixel(image, 3, 2), 255);

  cursor.x = 0;  // the bitmap's left column lies off screen
  image = whiteScreen();
  drawCursor(image, cursor);
  EXPECT_EQ(pixel(image, 0, 1), 0);
  EXPECT_EQ(pixel(image, 1, 1), 255);

  cursor.visible = false;
  image = whiteScreen();
  drawCursor(image, cursor);
  EXPECT_EQ(image.rgba, whiteScreen().rgba);
}

}  // namespace
}  // namespace tarnwick::pipewire
