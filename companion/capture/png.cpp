#include "companion/capture/png.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "companion/capture/png_rows.h"

namespace tarnwick {
namespace {

// Screenshots are encoded for speed first: the fastest deflate level, with
// each row filtered by UP or Paeth, keeps the file about as small as a
// default-settings encoder makes it at a fraction of the time (measured by
// bench/capture and bench/x11_capture).
constexpr int kCompressionLevel = 1;
// deflate's hash table at half its default size: faster on screenshots,
// and no larger.
constexpr int kMemoryLevel = 7;
// Below this many pixels a band is not worth a thread of its own.
constexpr size_t kPixelsPerBand = 256 * 1024;
constexpr unsigned kMostThreads = 4;
// Rows are filtered into a buffer of about this size before deflate takes
// them: small enough to stay in the cache, large enough to call deflate rarely.
constexpr size_t kChunkBytes = 128 * 1024;
// The largest data length a PNG chunk may declare.
constexpr size_t kLongestChunk = 0x7FFFFFFF;

// One band of rows, [first, end), and its stretch of the compressed stream.
struct Band {
  int first = 0;
  int end = 0;
  std::string deflated;
  uint32_t adler = 1;  // Adler-32 of the band's filtered bytes
  bool ok = false;
};

// What every band reads: the pixels and how they are laid out in the file.
struct Layout {
  const Image& image;
  size_t pixelBytes;  // 3 without alpha, 4 with it
  size_t rowBytes;
};

// Runs deflate until it has taken all its input and, for a flush, written
// everything out, growing the output as needed.
bool deflateAll(z_stream& stream, std::string& out, int flush) {
  while (true) {
    if (out.size() - stream.total_out < 1024) out.resize(out.size() + std::max<size_t>(out.size() / 2, 64 * 1024));
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - stream.total_out, UINT32_MAX));
    int status = deflate(&stream, flush);
    if (status == Z_STREAM_END) return true;
    if (status != Z_OK && status != Z_BUF_ERROR) return false;
    // Done once the input is used up and deflate left output room unused:
    // it stops early only when the output is full.
    if (stream.avail_in == 0 && stream.avail_out > 0 && flush != Z_FINISH) return true;
  }
}

// One row of the image in the file's layout: the image's own bytes with
// alpha, or converted into `buffer` without.
const uint8_t* fileRow(const Layout& layout, int y, uint8_t* buffer) {
  const uint8_t* rgba = layout.image.rgba.data() + static_cast<size_t>(y) * layout.image.width * 4;
  if (layout.pixelBytes == 4) return rgba;
  dropAlpha(rgba, static_cast<size_t>(layout.image.width), buffer);
  return buffer;
}

// Filters and deflates one band as a raw deflate stream of its own that
// ends on a byte boundary: with a sync flush, so that the next band's stream
// follows it, or, for the last band, with the final block. A band starts
// with an empty window, so it never refers back into another band.
void compressBand(const Layout& layout, Band& band, bool last) {
  z_stream stream{};
  if (deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, -15, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) return;
  size_t filteredBytes = layout.rowBytes + 1;
  size_t chunkRows = std::max<size_t>(1, kChunkBytes / filteredBytes);
  std::vector<uint8_t> rows(layout.rowBytes * 2, 0), scratch(layout.rowBytes), chunk(chunkRows * filteredBytes);
  uint8_t* previousBuffer = rows.data();
  uint8_t* currentBuffer = rows.data() + layout.rowBytes;
  const uint8_t* previous = band.first > 0 ? fileRow(layout, band.first - 1, previousBuffer) : previousBuffer;
  bool ok = true;
  for (int y = band.first; y < band.end && ok;) {
    size_t filled = 0;
    for (; filled < chunkRows && y < band.end; ++filled, ++y) {
      const uint8_t* current = fileRow(layout, y, currentBuffer);
      filterRow(current, previous, layout.rowBytes, layout.pixelBytes, scratch.data(),
                chunk.data() + filled * filteredBytes);
      previous = current;
      if (current == currentBuffer) std::swap(previousBuffer, currentBuffer);
    }
    size_t length = filled * filteredBytes;
    band.adler = libdeflate_adler32(band.adler, chunk.data(), length);
    stream.next_in = chunk.data();
    stream.avail_in = static_cast<uInt>(length);
    int flush = y < band.end ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
    ok = deflateAll(stream, band.deflated, flush);
  }
  band.deflated.resize(stream.total_out);
  deflateEnd(&stream);
  band.ok = ok;
}

// Compresses the bands on up to one thread per band (the calling thread
// among them), each thread taking the next band not yet taken.
void compressBands(const Layout& layout, std::vector<Band>& bands) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < bands.size();) compressBand(layout, bands[i], i + 1 == bands.size());
  };
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads && i < bands.size(); ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

std::vector<Band> splitIntoBands(const Image& image, int rowsPerBand) {
  if (rowsPerBand <= 0) {
    size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    size_t count = std::clamp<size_t>(pixels / kPixelsPerBand, 1,
                                      std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads));
    rowsPerBand = static_cast<int>((static_cast<size_t>(image.height) + count - 1) / count);
  }
  std::vector<Band> bands;
  for (int first = 0; first < image.height; first += std::min(rowsPerBand, image.height - first)) {
    Band band;
    band.first = first;
    band.end = first + std::min(rowsPerBand, image.height - first);
    bands.push_back(std::move(band));
  }
  return bands;
}

void appendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void appendChunk(std::string& out, const char type[4], const char* data, size_t length) {
  appendBigEndian(out, static_cast<uint32_t>(length));
  size_t start = out.size();
  out.append(type, 4);
  out.append(data, length);
  appendBigEndian(out, libdeflate_crc32(0, out.data() + start, length + 4));
}

// The zlib stream: its header, the bands' deflate streams one after the
// other, and the Adler-32 of all the filtered bytes.
std::string zlibStream(const std::vector<Band>& bands, size_t filteredRowBytes) {
  std::string stream = "\x78\x01";  // 32 KB window, fastest level
  uint32_t adler = 1;
  for (const Band& band : bands) {
    stream += band.deflated;
    size_t length = static_cast<size_t>(band.end - band.first) * filteredRowBytes;
    adler = static_cast<uint32_t>(adler32_combine(adler, band.adler, static_cast<z_off_t>(length)));
  }
  appendBigEndian(stream, adler);
  return stream;
}

std::string pngContainer(const Image& image, bool opaque, const std::string& stream) {
  std::string file = "\x89PNG\r\n\x1a\n";
  std::string header;
  appendBigEndian(header, static_cast<uint32_t>(image.width));
  appendBigEndian(header, static_cast<uint32_t>(image.height));
  header += '\x08';                        // bit depth
  header += opaque ? '\x02' : '\x06';      // truecolour, with alpha or without
  header.append("\x00\x00\x00", 3);        // deflate, adaptive filtering, no interlace
  appendChunk(file, "IHDR", header.data(), header.size());
  for (size_t at = 0; at < stream.size(); at += kLongestChunk) {
    appendChunk(file, "IDAT", stream.data() + at, std::min(kLongestChunk, stream.size() - at));
  }
  appendChunk(file, "IEND", "", 0);
  return file;
}

}  // namespace

std::optional<std::string> pngFile(const Image& image, int rowsPerBand) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    return std::nullopt;
  }
  // Captures are nearly always opaque; without the alpha channel there is a
  // quarter less to filter and compress, and the file decodes to the same
  // pixels.
  bool opaque = allOpaque(image.rgba.data(), image.rgba.size() / 4);
  Layout layout{image, opaque ? 3u : 4u, static_cast<size_t>(image.width) * (opaque ? 3 : 4)};
  std::vector<Band> bands = splitIntoBands(image, rowsPerBand);
  compressBands(layout, bands);
  for (const Band& band : bands) {
    if (!band.ok) return std::nullopt;
  }
  return pngContainer(image, opaque, zlibStream(bands, layout.rowBytes + 1));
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
