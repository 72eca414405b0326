#include "companion/capture/png.h"

#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/base64.h"

namespace tarnwick {
namespace {

// Screenshots are encoded for speed first: one fixed filter instead of the
// adaptive per-row choice, and the fastest deflate level, keep the encoder
// several times faster than a default-settings encoder while the file stays
// close to its size (measured by bench/capture).
constexpr int kCompressionLevel = 1;
constexpr int kFilterChoice = SPNG_FILTER_CHOICE_SUB;
constexpr int kCompressionStrategy = Z_RLE;

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

bool fullyOpaque(const Image& image) {
  for (size_t i = 3; i < image.rgba.size(); i += 4) {
    if (image.rgba[i] != 255) return false;
  }
  return true;
}

// Captures are nearly always opaque; without the alpha channel there is a
// quarter less to filter and compress, and the file decodes to the same
// pixels.
std::vector<uint8_t> withoutAlpha(const Image& image) {
  size_t pixels = image.rgba.size() / 4;
  std::vector<uint8_t> rgb(pixels * 3);
  const uint8_t* in = image.rgba.data();
  uint8_t* out = rgb.data();
  for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
  return rgb;
}

bool configure(spng_ctx* ctx, const Image& image, bool opaque) {
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(image.width);
  ihdr.height = static_cast<uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  return spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1) == 0 && spng_set_ihdr(ctx, &ihdr) == 0 &&
         spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel) == 0 &&
         spng_set_option(ctx, SPNG_FILTER_CHOICE, kFilterChoice) == 0 &&
         spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, kCompressionStrategy) == 0;
}

}  // namespace

std::optional<std::string> pngFile(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    return std::nullopt;
  }
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  bool opaque = fullyOpaque(image);
  if (!ctx || !configure(ctx.get(), image, opaque)) return std::nullopt;
  std::vector<uint8_t> rgb;
  if (opaque) rgb = withoutAlpha(image);
  const std::vector<uint8_t>& pixels = opaque ? rgb : image.rgba;
  if (spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) {
    return std::nullopt;
  }
  size_t length = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
  if (!buffer || error != 0) {
    std::free(buffer);
    return std::nullopt;
  }
  std::string file(static_cast<const char*>(buffer), length);
  std::free(buffer);
  return file;
}

std::optional<Json> encodePng(Clock& clock, const Image& image) {
  std::optional<std::string> file = pngFile(image);
  if (!file) return std::nullopt;
  return Json{{"format", "png"},
              {"width", image.width},
              {"height", image.height},
              {"at", clock.wallClockMillis()},
              {"bytesBase64", base64Encode(*file)}};
}

}  // namespace tarnwick
