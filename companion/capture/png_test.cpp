#include "companion/capture/png.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "companion/capture/png_decode_for_tests.h"
#include "companion/platform/sim/sim_desktop.h"
#include "companion/platform/sim/sim_pixels.h"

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
