#include "companion/platform/linux/pixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick::pixels {
namespace {

// The common case, four pixels at a time where the machine can: 32-bit
// lanes with blue lowest, red and blue swap places, alpha becomes opaque.
void opaqueBgrxRow(const uint8_t* in, int width, uint8_t* out) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi32(0xFF), green = _mm_set1_epi32(0xFF00);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= width; x += 4) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 4));
    __m128i q = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low), _mm_and_si128(p, green));
    q = _mm_or_si128(_mm_or_si128(q, _mm_slli_epi32(_mm_and_si128(p, low), 16)), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), q);
  }
#endif
  for (; x < width; ++x) {
    out[x * 4] = in[x * 4 + 2];
    out[x * 4 + 1] = in[x * 4 + 1];
    out[x * 4 + 2] = in[x * 4];
    out[x * 4 + 3] = 0xFF;
  }
}

void anyRow(const uint8_t* in, int width, const ByteOrder& order, Alpha alpha, uint8_t* out) {
  const int at[3] = {order.red, order.green, order.blue};
  for (int x = 0; x < width; ++x, in += order.size, out += 4) {
    uint8_t a = alpha == Alpha::Opaque || order.alpha < 0 ? 255 : in[order.alpha];
    for (int c = 0; c < 3; ++c) {
      unsigned v = in[at[c]];
      // Colours over a partly transparent pixel were scaled by its alpha.
      if (alpha == Alpha::Unpremultiplied && a != 0 && a != 255) v = std::min(255u, (v * 255 + a / 2) / a);
      out[c] = static_cast<uint8_t>(v);
    }
    out[3] = a;
  }
}

bool isOpaqueBgrx(const ByteOrder& order, Alpha alpha) {
  bool opaque = alpha == Alpha::Opaque || order.alpha < 0;
  return opaque && order.size == 4 && order.red == 2 && order.green == 1 && order.blue == 0;
}

// The source pixels one pixel of a smaller image covers along one axis,
// with the share of each (the shares add up to 1).
struct Span {
  int first = 0;
  std::vector<float> shares;
};

std::vector<Span> spansOf(int from, int to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    double begin = i * step, end = std::min<double>(from, (i + 1) * step);
    Span& span = spans[static_cast<size_t>(i)];
    span.first = static_cast<int>(begin);
    for (int s = span.first; s < end; ++s) {
      double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
      if (covered > 1e-9) span.shares.push_back(static_cast<float>(covered / step));
    }
  }
  return spans;
}

// Shrinks by averaging: each source row is folded across into a row of the
// result's width, and the rows a result row covers are added up by share.
Image areaAveraged(const Image& image, int width, int height) {
  Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  const std::vector<Span> across = spansOf(image.width, width), down = spansOf(image.height, height);
  std::vector<float> sum(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    const Span& rows = down[static_cast<size_t>(y)];
    for (size_t r = 0; r < rows.shares.size(); ++r) {
      const uint8_t* row = image.rgba.data() + static_cast<size_t>(rows.first + r) * image.width * 4;
      const float rowShare = rows.shares[r];
      for (int x = 0; x < width; ++x) {
        const Span& columns = across[static_cast<size_t>(x)];
        const uint8_t* px = row + static_cast<size_t>(columns.first) * 4;
        float c[4] = {0, 0, 0, 0};
        for (float share : columns.shares) {
          for (int k = 0; k < 4; ++k) c[k] += share * px[k];
          px += 4;
        }
        for (int k = 0; k < 4; ++k) sum[static_cast<size_t>(x) * 4 + k] += rowShare * c[k];
      }
    }
    uint8_t* target = out.rgba.data() + static_cast<size_t>(y) * width * 4;
    for (size_t i = 0; i < sum.size(); ++i) target[i] = static_cast<uint8_t>(std::clamp(sum[i] + 0.5f, 0.0f, 255.0f));
  }
  return out;
}

Image nearest(const Image& image, int width, int height) {
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4);
  if (image.width <= 0 || image.height <= 0) return out;
  for (int y = 0; y < height; ++y) {
    int sy = static_cast<int>(static_cast<int64_t>(y) * image.height / height);
    for (int x = 0; x < width; ++x) {
      int sx = static_cast<int>(static_cast<int64_t>(x) * image.width / width);
      std::copy_n(&image.rgba[(static_cast<size_t>(sy) * image.width + sx) * 4], 4,
                  &out.rgba[(static_cast<size_t>(y) * width + x) * 4]);
    }
  }
  return out;
}

}  // namespace

Image toRgba(const Rows& rows, const ByteOrder& order, Alpha alpha) {
  Image image{rows.width, rows.height, std::vector<uint8_t>(static_cast<size_t>(rows.width) * rows.height * 4)};
  const bool fast = isOpaqueBgrx(order, alpha);
  for (int y = 0; y < rows.height; ++y) {
    int source = rows.bottomUp ? rows.height - 1 - y : y;
    const uint8_t* in = rows.bytes + static_cast<size_t>(source) * rows.stride;
    uint8_t* out = image.rgba.data() + static_cast<size_t>(y) * rows.width * 4;
    if (fast) {
      opaqueBgrxRow(in, rows.width, out);
    } else {
      anyRow(in, rows.width, order, alpha, out);
    }
  }
  return image;
}

void drawCursor(Image& image, const CursorImage& cursor) {
  int left = std::max(0, cursor.x), top = std::max(0, cursor.y);
  int right = std::min(image.width, cursor.x + cursor.width);
  int bottom = std::min(image.height, cursor.y + cursor.height);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      uint32_t argb = cursor.argb[static_cast<size_t>(y - cursor.y) * cursor.width + (x - cursor.x)];
      uint32_t alpha = argb >> 24;
      if (alpha == 0) continue;
      uint8_t* px = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
      // Premultiplied: colour + background * (1 - alpha).
      uint32_t source[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
      for (int channel = 0; channel < 3; ++channel) {
        uint32_t blended = source[channel] + px[channel] * (255 - alpha) / 255;
        px[channel] = static_cast<uint8_t>(std::min<uint32_t>(blended, 255));
      }
    }
  }
}

Image scaled(Image image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  if (image.width > 0 && image.height > 0 && width > 0 && height > 0 && width <= image.width &&
      height <= image.height) {
    return areaAveraged(image, width, height);
  }
  return nearest(image, width, height);
}

Image cropped(const Image& image, const Rect& area) {
  int left = std::clamp(static_cast<int>(std::floor(area.origin.x)), 0, image.width);
  int top = std::clamp(static_cast<int>(std::floor(area.origin.y)), 0, image.height);
  int right = std::clamp(static_cast<int>(std::ceil(area.origin.x + area.size.width)), left, image.width);
  int bottom = std::clamp(static_cast<int>(std::ceil(area.origin.y + area.size.height)), top, image.height);
  Image part{right - left, bottom - top, {}};
  part.rgba.resize(static_cast<size_t>(part.width) * part.height * 4);
  for (int y = 0; y < part.height; ++y) {
    const uint8_t* row = image.rgba.data() + (static_cast<size_t>(top + y) * image.width + left) * 4;
    std::copy(row, row + static_cast<size_t>(part.width) * 4, part.rgba.data() + static_cast<size_t>(y) * part.width * 4);
  }
  return part;
}

void paste(Image& image, const Image& part, int x, int y) {
  int left = std::max(0, x), right = std::min(image.width, x + part.width);
  if (right <= left) return;
  for (int row = std::max(0, y); row < std::min(image.height, y + part.height); ++row) {
    const uint8_t* from = part.rgba.data() + (static_cast<size_t>(row - y) * part.width + (left - x)) * 4;
    std::copy(from, from + static_cast<size_t>(right - left) * 4,
              image.rgba.data() + (static_cast<size_t>(row) * image.width + left) * 4);
  }
}

}  // namespace tarnwick::pixels
