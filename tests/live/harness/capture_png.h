#pragma once
// The image of a capture reply ("bytesBase64", a PNG), decoded by the test
// itself with libspng.

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick::live {

// A decoded capture: RGBA rows.
struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // The colour at a pixel as 0xRRGGBB.
  uint32_t at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
};

// Nothing when the reply holds no PNG.
std::optional<Decoded> decodedCapture(const nlohmann::json& result);

}  // namespace tarnwick::live
