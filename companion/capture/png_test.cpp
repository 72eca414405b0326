#include "companion/capture/png.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/base64.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/platform/sim/sim_pixels.h"
#include "companion/testing/png_decode.h"

namespace tarnwick {
namespace {

using testing::decodePng;

TEST(PngFile, DecodesToTheSamePixels) {
  std::optional<Image> desktop = sim::readPng(TARNWICK_TEST_DATA_DIR "/desktop-1920x1080.png");
  ASSERT_TRUE(desktop);
  Image translucent{3, 2, {0, 0, 0, 0, 255, 0, 0, 128, 1, 2, 3, 255, 9, 8, 7, 6, 0, 0, 0, 255, 4, 4, 4, 1}};
  Image onePixel{1, 1, {250, 251, 252, 255}};
  for (const Image* image : {&*desktop, &translucent, &onePixel}) {
    SCOPED_TRACE(std::to_string(image->width) + "x" + std::to_string(image->height));
    std::optional<std::string> file = pngFile(*image);
    ASSERT_TRUE(file);
    std::optional<Image> back = decodePng(*file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, image->width);
    EXPECT_EQ(back->height, image->height);
    EXPECT_TRUE(back->rgba == image->rgba);
  }
}

TEST(PngFile, RefusesImagesWithoutPixels) {
  EXPECT_FALSE(pngFile(Image{0, 0, {}}));
  EXPECT_FALSE(pngFile(Image{2, 2, std::vector<uint8_t>(12)}));  // fewer bytes than 2x2 RGBA
}

// An image with flat areas, repeated rows, gradients and noise, so that
// rows take either filter; translucent ones keep their alpha channel.
Image patterned(int width, int height, bool opaque) {
  Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
      noise = noise * 1103515245 + 12345;
      int band = (y / 3) % 3;  // every third row repeats the one before
      px[0] = static_cast<uint8_t>(band == 0 ? 200 : x * 7 + y);
      px[1] = static_cast<uint8_t>(band == 1 ? noise >> 24 : x * 3);
      px[2] = static_cast<uint8_t>(x < width / 2 ? 40 : y * 5);
      px[3] = opaque ? 255 : static_cast<uint8_t>(x * 11 + y);
    }
  }
  for (int y = 2; y < height; y += 3) {
    std::copy_n(&image.rgba[static_cast<size_t>(y - 1) * width * 4], static_cast<size_t>(width) * 4,
                &image.rgba[static_cast<size_t>(y) * width * 4]);
  }
  return image;
}

// Every size and band height decodes to the pixels it was given: bands of
// one row, bands that do not divide the height, one band taller than the
// image, and the encoder's own choice.
TEST(PngFile, RoundTripsInBands) {
  struct Size {
    int width, height;
  };
  for (Size size : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{5, 3}, Size{33, 17}, Size{257, 70}}) {
    for (bool opaque : {true, false}) {
      Image image = patterned(size.width, size.height, opaque);
      for (int rowsPerBand : {0, 1, 2, 5, 1000}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + (opaque ? " opaque" : "") +
                     " bands of " + std::to_string(rowsPerBand));
        std::optional<std::string> file = pngFile(image, rowsPerBand);
        ASSERT_TRUE(file);
        std::optional<Image> back = decodePng(*file);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, image.width);
        EXPECT_EQ(back->height, image.height);
        EXPECT_TRUE(back->rgba == image.rgba);
      }
    }
  }
}

// A screenshot split into bands stays as small as in one band, within a few
// per cent (the top 300 rows of one, to keep the test quick).
TEST(PngFile, SplitsAScreenshotWithoutGrowingIt) {
  std::optional<Image> desktop = sim::readPng(TARNWICK_TEST_DATA_DIR "/desktop-1920x1080.png");
  ASSERT_TRUE(desktop);
  desktop->height = 300;
  desktop->rgba.resize(static_cast<size_t>(desktop->width) * 300 * 4);
  std::optional<std::string> whole = pngFile(*desktop, desktop->height);
  std::optional<std::string> banded = pngFile(*desktop, 50);
  ASSERT_TRUE(whole && banded);
  EXPECT_LT(banded->size(), whole->size() * 105 / 100);
  std::optional<Image> back = decodePng(*banded);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->rgba == desktop->rgba);
}

TEST(EncodePng, BuildsTheImageResultObject) {
  std::string error;
  auto desktop = sim::SimDesktop::load(Json{{"wallClockMs", 1712345678901}}, ".", error);
  ASSERT_TRUE(desktop) << error;
  Image image{2, 1, {1, 2, 3, 255, 4, 5, 6, 255}};
  std::optional<Json> result = encodePng(desktop->platform().clock, image);
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["format"], "png");
  EXPECT_EQ((*result)["width"], 2);
  EXPECT_EQ((*result)["height"], 1);
  EXPECT_EQ((*result)["at"], 1712345678901);
  const std::string& base64 = (*result)["bytesBase64"].get_ref<const std::string&>();
  EXPECT_EQ(base64.find_first_of("\r\n"), std::string::npos);
  std::optional<std::string> file = base64DecodeStrict(base64);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_TRUE(decodePng(*file)->rgba == image.rgba);
  EXPECT_FALSE(encodePng(desktop->platform().clock, Image{}));
}

}  // namespace
}  // namespace tarnwick
