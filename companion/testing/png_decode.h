#pragma once
// Decoding a PNG back to RGBA, for tests that compare captured pixels.

#include <spng.h>

#include <optional>
#include <string>

#include "common/base64.h"
#include "common/json.h"
#include "companion/platform/screen_capture.h"

namespace tarnwick::testing {

inline std::optional<Image> decodePng(const std::string& file) {
  spng_ctx* ctx = spng_ctx_new(0);
  Image image;
  spng_ihdr ihdr{};
  size_t size = 0;
  bool ok = ctx && spng_set_png_buffer(ctx, file.data(), file.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
            spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
  if (ok) {
    image = Image{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), std::vector<uint8_t>(size)};
    ok = spng_decode_image(ctx, image.rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0;
  }
  spng_ctx_free(ctx);
  if (!ok) return std::nullopt;
  return image;
}

// The pixels of an image result object's "bytesBase64".
inline std::optional<Image> decodeImageResult(const Json& result) {
  if (!result.contains("bytesBase64") || !result["bytesBase64"].is_string()) return std::nullopt;
  std::optional<std::string> file = base64DecodeStrict(result["bytesBase64"].get<std::string>());
  if (!file) return std::nullopt;
  return decodePng(*file);
}

}  // namespace tarnwick::testing
