#include "mcp/downscale.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::mcp {
namespace {

// One output pixel's share of the source along one axis: the source
// pixels it covers and how much of each.
struct Span {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Span> spans(int from, int to) {
  std::vector<Span> out(static_cast<size_t>(to));
  double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    double start = i * step, end = std::min<double>(from, (i + 1) * step);
    Span& span = out[static_cast<size_t>(i)];
    span.first = static_cast<int>(start);
    for (int s = span.first; s < end; ++s) {
      double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
      span.weights.push_back(static_cast<float>(covered / step));
    }
  }
  return out;
}

}  // namespace

Size fitSize(Size source, const SizeLimits& limits) {
  double scale = 1;
  auto limit = [&](double factor) { scale = std::min(scale, factor); };
  if (limits.maxWidth > 0) limit(static_cast<double>(limits.maxWidth) / source.width);
  if (limits.maxHeight > 0) limit(static_cast<double>(limits.maxHeight) / source.height);
  if (limits.maxLongEdge > 0) limit(static_cast<double>(limits.maxLongEdge) / std::max(source.width, source.height));
  if (limits.maxArea > 0) limit(std::sqrt(static_cast<double>(limits.maxArea) / (static_cast<double>(source.width) * source.height)));
  if (scale >= 1) return source;
  // Rounded down, so that every limit holds (less a hair of rounding error,
  // so that a limit met exactly is not missed by one pixel).
  auto side = [&](int length) { return std::max(1, static_cast<int>(length * scale + 1e-6)); };
  return {side(source.width), side(source.height)};
}

Pixels scaleDown(const Pixels& image, Size size) {
  if (size.width == image.width && size.height == image.height) return image;
  std::vector<Span> across = spans(image.width, size.width);
  std::vector<Span> down = spans(image.height, size.height);
  // Rows first, into floats, then columns.
  std::vector<float> rows(static_cast<size_t>(size.width) * static_cast<size_t>(image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = &image.rgba[static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4];
    float* dst = &rows[static_cast<size_t>(y) * static_cast<size_t>(size.width) * 4];
    for (const Span& span : across) {
      float sum[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < span.weights.size(); ++k) {
        const uint8_t* p = src + (static_cast<size_t>(span.first) + k) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += span.weights[k] * p[c];
      }
      std::copy(sum, sum + 4, dst);
      dst += 4;
    }
  }
  Pixels out{size.width, size.height, std::vector<uint8_t>(static_cast<size_t>(size.width) * size.height * 4)};
  size_t rowFloats = static_cast<size_t>(size.width) * 4;
  std::vector<float> sum(rowFloats);
  for (int y = 0; y < size.height; ++y) {
    const Span& span = down[static_cast<size_t>(y)];
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (size_t k = 0; k < span.weights.size(); ++k) {
      const float* src = &rows[(static_cast<size_t>(span.first) + k) * rowFloats];
      float w = span.weights[k];
      for (size_t i = 0; i < rowFloats; ++i) sum[i] += w * src[i];
    }
    uint8_t* dst = &out.rgba[static_cast<size_t>(y) * rowFloats];
    for (size_t i = 0; i < rowFloats; ++i) dst[i] = static_cast<uint8_t>(std::clamp(sum[i] + 0.5f, 0.0f, 255.0f));
  }
  return out;
}

std::optional<Pixels> crop(const Pixels& image, int x, int y, int width, int height) {
  int left = std::max(0, x), top = std::max(0, y);
  int right = std::min(image.width, x + width), bottom = std::min(image.height, y + height);
  if (right <= left || bottom <= top) return std::nullopt;
  Pixels out{right - left, bottom - top, {}};
  out.rgba.reserve(static_cast<size_t>(out.width) * out.height * 4);
  for (int row = top; row < bottom; ++row) {
    auto start = image.rgba.begin() + (static_cast<long>(row) * image.width + left) * 4;
    out.rgba.insert(out.rgba.end(), start, start + static_cast<long>(out.width) * 4);
  }
  return out;
}

}  // namespace tarnwick::mcp
