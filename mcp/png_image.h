#pragma once
// PNG files read into pixels and written back, for the screenshots this
// server scales down or crops before an agent sees them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::mcp {

// An 8-bit RGBA image, rows top to bottom.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// The pixels of a PNG file, or nothing when it cannot be read.
std::optional<Pixels> decodePng(std::string_view file);

// The width and height a PNG file's header gives, read without decoding.
std::optional<std::pair<int, int>> pngSize(std::string_view file);

// A PNG file of the pixels: RGB when every pixel is opaque, else RGBA.
std::string encodePng(const Pixels& pixels);

}  // namespace tarnwick::mcp
