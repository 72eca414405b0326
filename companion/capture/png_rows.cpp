#include "companion/capture/png_rows.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {
namespace {

// A filtered byte read as a signed difference, without its sign.
inline uint32_t magnitude(uint8_t value) { return value < 128 ? value : 256u - value; }

inline uint8_t paethPredictor(int a, int b, int c) {
  int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// The scalar filters, for the bytes from `from` on (the whole row where no
// vector instructions are known).
uint64_t upFrom(size_t from, const uint8_t* row, const uint8_t* previous, size_t n, uint8_t* out) {
  uint64_t sum = 0;
  for (size_t i = from; i < n; ++i) {
    out[i] = static_cast<uint8_t>(row[i] - previous[i]);
    sum += magnitude(out[i]);
  }
  return sum;
}

uint64_t paethFrom(size_t from, const uint8_t* row, const uint8_t* previous, size_t n, size_t pixelBytes,
                   uint8_t* out) {
  uint64_t sum = 0;
  for (size_t i = from; i < n; ++i) {
    // Left of the first pixel everything is zero: the predictor is the byte above.
    uint8_t predictor = i < pixelBytes ? previous[i] : paethPredictor(row[i - pixelBytes], previous[i],
                                                                      previous[i - pixelBytes]);
    out[i] = static_cast<uint8_t>(row[i] - predictor);
    sum += magnitude(out[i]);
  }
  return sum;
}

#if defined(__SSE2__)
// Sixteen filtered bytes' magnitudes added into two 64-bit lanes.
inline __m128i addMagnitudes(__m128i sums, __m128i filtered) {
  __m128i zero = _mm_setzero_si128();
  __m128i magnitudes = _mm_min_epu8(filtered, _mm_sub_epi8(zero, filtered));
  return _mm_add_epi64(sums, _mm_sad_epu8(magnitudes, zero));
}

inline uint64_t laneTotal(__m128i sums) {
  uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
  return lanes[0] + lanes[1];
}

// The Paeth predictor of eight bytes widened to 16 bits: the neighbour
// whose distance to a + b - c is smallest, preferring a, then b.
inline __m128i paethPredictor8(__m128i a, __m128i b, __m128i c) {
  __m128i zero = _mm_setzero_si128();
  __m128i toA = _mm_sub_epi16(b, c), toB = _mm_sub_epi16(a, c);
  __m128i toC = _mm_add_epi16(toA, toB);
  toA = _mm_max_epi16(toA, _mm_sub_epi16(zero, toA));
  toB = _mm_max_epi16(toB, _mm_sub_epi16(zero, toB));
  toC = _mm_max_epi16(toC, _mm_sub_epi16(zero, toC));
  __m128i smallest = _mm_min_epi16(toA, _mm_min_epi16(toB, toC));
  __m128i pickA = _mm_cmpeq_epi16(toA, smallest), pickB = _mm_cmpeq_epi16(toB, smallest);
  __m128i predictor = _mm_or_si128(_mm_and_si128(pickB, b), _mm_andnot_si128(pickB, c));
  return _mm_or_si128(_mm_and_si128(pickA, a), _mm_andnot_si128(pickA, predictor));
}

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

uint64_t filterUp(const uint8_t* row, const uint8_t* previous, size_t n, uint8_t* out) {
  __m128i sums = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i filtered = _mm_sub_epi8(load16(row + i), load16(previous + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), filtered);
    sums = addMagnitudes(sums, filtered);
  }
  return laneTotal(sums) + upFrom(i, row, previous, n, out);
}

uint64_t filterPaeth(const uint8_t* row, const uint8_t* previous, size_t n, size_t pixelBytes, uint8_t* out) {
  uint64_t sum = paethFrom(0, row, previous, pixelBytes < n ? pixelBytes : n, pixelBytes, out);
  __m128i zero = _mm_setzero_si128();
  __m128i sums = _mm_setzero_si128();
  size_t i = pixelBytes;
  for (; i + 16 <= n; i += 16) {
    __m128i a = load16(row + i - pixelBytes), b = load16(previous + i), c = load16(previous + i - pixelBytes);
    __m128i low = paethPredictor8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    __m128i high = paethPredictor8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    __m128i filtered = _mm_sub_epi8(load16(row + i), _mm_packus_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), filtered);
    sums = addMagnitudes(sums, filtered);
  }
  return sum + laneTotal(sums) + paethFrom(i > n ? n : i, row, previous, n, pixelBytes, out);
}
#else
uint64_t filterUp(const uint8_t* row, const uint8_t* previous, size_t n, uint8_t* out) {
  return upFrom(0, row, previous, n, out);
}

uint64_t filterPaeth(const uint8_t* row, const uint8_t* previous, size_t n, size_t pixelBytes, uint8_t* out) {
  return paethFrom(0, row, previous, n, pixelBytes, out);
}
#endif

}  // namespace

bool allOpaque(const uint8_t* rgba, size_t pixels) {
  size_t i = 0;
#if defined(__SSE2__)
  // Alpha is every fourth byte: AND sixteen pixels' bytes together at a
  // time and look at the alpha bytes of the result.
  const __m128i ones = _mm_set1_epi8(-1);
  for (; i + 16 <= pixels; i += 16) {
    const uint8_t* p = rgba + i * 4;
    __m128i all = _mm_and_si128(_mm_and_si128(load16(p), load16(p + 16)), _mm_and_si128(load16(p + 32), load16(p + 48)));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(all, ones)) & 0x8888) != 0x8888) return false;
  }
#endif
  for (; i < pixels; ++i) {
    if (rgba[i * 4 + 3] != 255) return false;
  }
  return true;
}

void dropAlpha(const uint8_t* rgba, size_t pixels, uint8_t* rgb) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Two pixels at a time: one 8-byte load, their six colour bytes moved
    // together and stored as 8 bytes, the last two of which the next store
    // overwrites; the loop leaves the last pixel to the bytewise copy, so
    // no store goes past the row.
    for (; i + 2 < pixels; i += 2) {
      uint64_t two;
      std::memcpy(&two, rgba + i * 4, 8);
      uint64_t colours = (two & 0xFFFFFFu) | ((two >> 8) & 0xFFFFFF000000u);
      std::memcpy(rgb + i * 3, &colours, 8);
    }
  }
  for (; i < pixels; ++i) std::memcpy(rgb + i * 3, rgba + i * 4, 3);
}

void filterRow(const uint8_t* row, const uint8_t* previous, size_t rowBytes, size_t pixelBytes, uint8_t* scratch,
               uint8_t* out) {
  out[0] = static_cast<uint8_t>(PngFilter::kUp);
  uint64_t up = filterUp(row, previous, rowBytes, out + 1);
  // Screens repeat rows often; nothing predicts a repeated row better.
  if (up == 0) return;
  if (filterPaeth(row, previous, rowBytes, pixelBytes, scratch) < up) {
    out[0] = static_cast<uint8_t>(PngFilter::kPaeth);
    std::memcpy(out + 1, scratch, rowBytes);
  }
}

}  // namespace tarnwick
