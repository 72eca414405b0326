/*
 * Converts server pixels to RGBA, blends a cursor into an image and resizes images. toRgba drops
 * the row padding, so its result has exactly width * 4 bytes a row, the layout that drawCursor and
 * scaled assume when they compute pixel offsets. drawCursor changes its image in place, while the
 * other two return one.
 */
#include "companion/platform/x11/pixels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick::x11 {

namespace {

void rowToRgba(const uint8_t* in, int width, uint8_t* out) {
  int x = 0;
#if defined(__SSE2__)
  // Four pixels at a time, each a 32-bit lane with blue lowest: red and
  // blue swap places, alpha becomes opaque.
  const __m128i low = _mm_set1_epi32(0xFF), green = _mm_set1_epi32(0xFF00);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= width; x += 4) {
    // Unaligned loads and stores, because a row need not start on a 16-byte boundary.
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 4));
    // Bytes 1, 2, 3, 0 load as 0x00030201; the result is 0xFF010203, stored as 3, 2, 1, 255.
    __m128i q = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low), _mm_and_si128(p, green));
    q = _mm_or_si128(_mm_or_si128(q, _mm_slli_epi32(_mm_and_si128(p, low), 16)), alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), q);
  }
#endif
  // Finishes what the vector loop left: for width 7 the last three pixels, or the whole row
  // without SSE2.
  for (; x < width; ++x) {
    out[x * 4] = in[x * 4 + 2];
    out[x * 4 + 1] = in[x * 4 + 1];
    out[x * 4 + 2] = in[x * 4];
    out[x * 4 + 3] = 0xFF;
  }
}

}  // namespace

Image toRgba(const ServerPixels& pixels) {
  Image image;
  image.width = pixels.width;
  image.height = pixels.height;
  image.rgba.resize(static_cast<size_t>(pixels.width) * pixels.height * 4);
  for (int y = 0; y < pixels.height; ++y) {
    rowToRgba(pixels.bytes + static_cast<size_t>(y) * pixels.stride, pixels.width,
              image.rgba.data() + static_cast<size_t>(y) * pixels.width * 4);
  }
  return image;
}

void drawCursor(Image& image, const CursorImage& cursor) {
  // A cursor at x = -1, three wide, over a two-pixel image gives columns 0 to 1, taken from cursor
  // columns 1 and 2. Without overlap the loops do not run.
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
        // 0x80808080 over 100 gives 128 + 100 * 127 / 255 = 177. The cap below covers colours
        // larger than their alpha allows.
        uint32_t blended = source[channel] + px[channel] * (255 - alpha) / 255;
        px[channel] = static_cast<uint8_t>(std::min<uint32_t>(blended, 255));
      }
    }
  }
}

Image scaled(Image image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<size_t>(width) * height * 4);
  // There is no pixel to copy from, so the result stays all zero.
  if (image.width <= 0 || image.height <= 0) return out;
  for (int y = 0; y < height; ++y) {
    // Rounds down, which keeps `sy` below the source height; widening 2 pixels to 4 reads columns
    // 0, 0, 1, 1.
    int sy = static_cast<int>(static_cast<int64_t>(y) * image.height / height);
    for (int x = 0; x < width; ++x) {
      int sx = static_cast<int>(static_cast<int64_t>(x) * image.width / width);
      std::copy_n(&image.rgba[(static_cast<size_t>(sy) * image.width + sx) * 4], 4,
                  &out.rgba[(static_cast<size_t>(y) * width + x) * 4]);
    }
  }
  return out;
}

}  // namespace tarnwick::x11
