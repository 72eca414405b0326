/*
 * Produces RGBA images, four bytes per pixel in rows from the top without padding, for the
 * simulated screen. A scene's description is turned into a decoded PNG, a flat fill or a computed
 * pattern, and an existing image can be scaled to another size. The functions keep no state
 * between calls; failure is an empty optional, with a message where the caller passes one.
 */
#include "companion/platform/sim/sim_pixels.h"

#include <spng.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tarnwick::sim {

// Yields nothing when the file cannot be opened or any decoding step fails. The file is held in
// memory, and must stay there while the decoder is in use because the decoder reads from that
// buffer.
std::optional<Image> readPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return std::nullopt;
  Image image;
  spng_ihdr ihdr{};
  size_t size = 0;
  // The order matters: the header and the decoded size can be read only once the buffer is set,
  // and a failed step skips those after it.
  bool ok = spng_set_png_buffer(ctx, bytes.data(), bytes.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
            spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
  if (ok) {
    image.width = static_cast<int>(ihdr.width);
    image.height = static_cast<int>(ihdr.height);
    image.rgba.resize(size);
    ok = spng_decode_image(ctx, image.rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0;
  }
  // Reached on success and failure alike, so the context is released exactly once.
  spng_ctx_free(ctx);
  if (!ok) return std::nullopt;
  return image;
}

Image resample(const Image& image, int width, int height) {
  if (image.width == width && image.height == height) return image;
  Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)};
  // An empty source has no pixel to copy, so the result stays all zeros, which is transparent
  // black.
  if (image.width == 0 || image.height == 0) return out;
  for (int y = 0; y < height; ++y) {
    // Widened to 64 bits so that the product cannot overflow an int. Scaling 4 rows to 2 takes
    // rows 0 and 2; the result stays below the source height because y is below height.
    int sy = static_cast<int>(static_cast<int64_t>(y) * image.height / height);
    for (int x = 0; x < width; ++x) {
      int sx = static_cast<int>(static_cast<int64_t>(x) * image.width / width);
      const uint8_t* s = &image.rgba[(static_cast<size_t>(sy) * static_cast<size_t>(image.width) + static_cast<size_t>(sx)) * 4];
      std::copy(s, s + 4, &out.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]);
    }
  }
  return out;
}

// A PNG keeps its own size and ignores width and height, which apply to fills and patterns alone.
// A relative file name is taken from baseDir.
std::optional<Image> makePixels(const Json& desc, int width, int height, const std::string& baseDir,
                                std::string& error) {
  if (desc.is_object() && desc.contains("png")) {
    std::string file = desc["png"].get<std::string>();
    std::string path = !file.empty() && file[0] == '/' ? file : baseDir + "/" + file;
    std::optional<Image> image = readPng(path);
    if (!image) error = "cannot read PNG: " + path;
    return image;
  }
  Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)};
  std::array<uint8_t, 4> fill{0, 0, 0, 255};
  // A missing description arrives as null and so gets the pattern, as does an object without
  // "fill".
  bool pattern = !desc.is_object() || !desc.contains("fill");
  if (!pattern) {
    auto c = desc["fill"].get<std::vector<int>>();
    // A short list keeps the defaults for the rest: [1, 2, 3] gives an opaque colour with alpha
    // 255.
    for (size_t i = 0; i < 4 && i < c.size(); ++i) fill[i] = static_cast<uint8_t>(c[i]);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      if (pattern) {
        // A deterministic pattern that differs from pixel to pixel, so that
        // a wrong offset or size shows in a comparison.
        p[0] = static_cast<uint8_t>(x * 7 + y);
        p[1] = static_cast<uint8_t>(y * 5 + x / 3);
        p[2] = static_cast<uint8_t>((x ^ y) * 3);
        p[3] = 255;
      } else {
        std::copy(fill.begin(), fill.end(), p);
      }
    }
  }
  return image;
}

}  // namespace tarnwick::sim
