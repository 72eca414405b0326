// Encoding a 1920x1080 desktop screenshot: the companion's PNG encoder
// against libpng at its default settings on the same RGBA pixels, and a
// whole "capture-frame" reply (encode, base64, serialise, write) against the
// encoding alone. Prints ratios; every figure is the best of several rounds
// measured in this run.

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "common/base64.h"
#include "companion/capture/png.h"
#include "companion/core/protocol.h"
#include "companion/platform/system_clock.h"
#include "companion/testing/png_decode.h"

namespace {

using tarnwick::Image;

constexpr int kRounds = 11;

// libpng hands over the file in pieces, so each call appends. The io pointer is the string that
// libpngDefault gave to png_set_write_fn, which has to outlive the writing.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// libpng with nothing but the image header set: its default compression
// level, filters and strategy.
std::string libpngDefault(const Image& image) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendToString, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    // Rows lie back to back without padding, so row y starts at byte y * width * 4: at width 1920,
    // row 1 starts at 7680.
    png_write_row(png, image.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::ifstream in(BENCH_DESKTOP_PNG, std::ios::binary);
  std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<Image> image = tarnwick::testing::decodePng(fixture);
  if (!image) {
    std::fprintf(stderr, "cannot read %s\n", BENCH_DESKTOP_PNG);
    return 1;
  }
  tarnwick::SystemClock clock;
  int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  tarnwick::Wire wire(devNull, devNull);

  std::string baseline, ours;
  double baselineBest = 1e9, oursBest = 1e9, replyBest = 1e9, restBest = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    baselineBest = std::min(baselineBest, seconds([&] { baseline = libpngDefault(*image); }));
    oursBest = std::min(oursBest, seconds([&] { ours = tarnwick::pngFile(*image).value_or(""); }));
    replyBest = std::min(replyBest, seconds([&] {
                           std::optional<tarnwick::Json> result = tarnwick::encodePng(clock, *image);
                           wire.writeOK(1, result ? &*result : nullptr);
                         }));
    // What the reply adds to the encoding, measured on its own as well,
    // since the two whole figures are close enough for noise to swap them.
    restBest = std::min(restBest, seconds([&] {
                          tarnwick::Json result = {{"format", "png"}, {"width", image->width},
                                                   {"height", image->height}, {"at", clock.wallClockMillis()},
                                                   {"bytesBase64", tarnwick::base64Encode(ours)}};
                          wire.writeOK(1, &result);
                        }));
  }
  std::optional<Image> back = tarnwick::testing::decodePng(ours);
  bool samePixels = back && back->width == image->width && back->height == image->height && back->rgba == image->rgba;

  std::printf("image                     %dx%d RGBA (%s)\n", image->width, image->height, BENCH_DESKTOP_PNG);
  std::printf("libpng default            %.4f s  %zu bytes\n", baselineBest, baseline.size());
  std::printf("companion encoder         %.4f s  %zu bytes\n", oursBest, ours.size());
  std::printf("speed vs libpng           %.2fx faster (target >= 5)\n", baselineBest / oursBest);
  std::printf("size vs libpng            %.3fx (target <= 1.25)\n",
              static_cast<double>(ours.size()) / static_cast<double>(baseline.size()));
  std::printf("decodes to same pixels    %s\n", samePixels ? "yes" : "NO");
  std::printf("whole capture-frame reply %.2fx the encoding alone (encode, base64, serialise, write)\n",
              replyBest / oursBest);
  std::printf("base64+serialise+write    %.4f s: encoding + these = %.2fx the encoding alone\n", restBest,
              (oursBest + restBest) / oursBest);
  close(devNull);
  return samePixels ? 0 : 1;
}
