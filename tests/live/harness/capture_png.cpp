/*
 * Turns the base64 text of a capture reply into RGBA8 pixels; a step that fails gives an empty
 * optional, so callers check the result before reading a pixel.
 */
#include "tests/live/harness/capture_png.h"

#include <spng.h>

#include <memory>
#include <string>

#include "common/base64.h"

namespace tarnwick::live {

std::optional<Decoded> decodedCapture(const nlohmann::json& result) {
  std::optional<std::string> png = base64DecodeStrict(result.value("bytesBase64", ""));
  if (!png) return std::nullopt;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_ihdr header{};
  size_t size = 0;
  // libspng returns zero on success, so the first non-zero result ends the chain.
  if (spng_set_png_buffer(ctx.get(), png->data(), png->size()) || spng_get_ihdr(ctx.get(), &header) ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) {
    return std::nullopt;
  }
  Decoded image{header.width, header.height, std::vector<uint8_t>(size)};
  if (spng_decode_image(ctx.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, 0)) return std::nullopt;
  return image;
}

}  // namespace tarnwick::live
