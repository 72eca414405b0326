#include "mcp/png_image.h"

#include <libdeflate.h>
#include <spng.h>

#include <cstdlib>
#include <cstring>

namespace tarnwick::mcp {
namespace {

// Fast enough for a round trip, small enough for a host's size cap.
constexpr int kDeflateLevel = 4;

void putBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void putChunk(std::string& out, const char* type, std::string_view data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  uint32_t crc = libdeflate_crc32(0, out.data() + start, out.size() - start);
  putBigEndian(out, crc);
}

uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The filtered rows of the image (Paeth on every row: a good filter for
// screen contents at a low cost), each behind its filter type byte.
std::vector<uint8_t> filteredRows(const Pixels& pixels, size_t channels) {
  size_t rowBytes = static_cast<size_t>(pixels.width) * channels;
  std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(pixels.height));
  for (size_t i = 0, n = static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height); i < n; ++i) {
    std::memcpy(&raw[i * channels], &pixels.rgba[i * 4], channels);
  }
  std::vector<uint8_t> out((rowBytes + 1) * static_cast<size_t>(pixels.height));
  for (size_t y = 0; y < static_cast<size_t>(pixels.height); ++y) {
    const uint8_t* row = &raw[y * rowBytes];
    const uint8_t* up = y > 0 ? row - rowBytes : nullptr;
    uint8_t* dst = &out[y * (rowBytes + 1)];
    dst[0] = 4;
    for (size_t x = 0; x < rowBytes; ++x) {
      int a = x >= channels ? row[x - channels] : 0;
      int b = up ? up[x] : 0;
      int c = up && x >= channels ? up[x - channels] : 0;
      dst[x + 1] = static_cast<uint8_t>(row[x] - paeth(a, b, c));
    }
  }
  return out;
}

bool opaque(const Pixels& pixels) {
  for (size_t i = 3; i < pixels.rgba.size(); i += 4) {
    if (pixels.rgba[i] != 255) return false;
  }
  return true;
}

}  // namespace

std::optional<std::pair<int, int>> pngSize(std::string_view file) {
  static constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
  if (file.size() < 24 || file.substr(0, 8) != signature || file.substr(12, 4) != "IHDR") return std::nullopt;
  auto at = [&](size_t i) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<uint8_t>(file[i + k]);
    return static_cast<int>(v);
  };
  return std::pair{at(16), at(20)};
}

std::optional<Pixels> decodePng(std::string_view file) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return std::nullopt;
  Pixels pixels;
  spng_ihdr ihdr{};
  size_t size = 0;
  bool ok = spng_set_png_buffer(ctx, file.data(), file.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
            spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
  if (ok) {
    pixels.width = static_cast<int>(ihdr.width);
    pixels.height = static_cast<int>(ihdr.height);
    pixels.rgba.resize(size);
    ok = spng_decode_image(ctx, pixels.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
  }
  spng_ctx_free(ctx);
  if (!ok) return std::nullopt;
  return pixels;
}

std::string encodePng(const Pixels& pixels) {
  size_t channels = opaque(pixels) ? 3 : 4;
  std::vector<uint8_t> rows = filteredRows(pixels, channels);
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
  std::string compressed(libdeflate_zlib_compress_bound(compressor, rows.size()), '\0');
  size_t n = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), compressed.data(), compressed.size());
  libdeflate_free_compressor(compressor);
  compressed.resize(n);

  std::string header;
  putBigEndian(header, static_cast<uint32_t>(pixels.width));
  putBigEndian(header, static_cast<uint32_t>(pixels.height));
  header += {8, static_cast<char>(channels == 3 ? 2 : 6), 0, 0, 0};
  std::string out = "\x89PNG\r\n\x1a\n";
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", compressed);
  putChunk(out, "IEND", "");
  return out;
}

}  // namespace tarnwick::mcp
