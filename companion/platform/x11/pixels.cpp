#include "companion/platform/x11/pixels.h"

#include <algorithm>

namespace tarnwick::x11 {

Image toRgba(const ServerPixels& pixels) {
  Image image;
  image.width = pixels.width;
  image.height = pixels.height;
  image.rgba.resize(static_cast<size_t>(pixels.width) * pixels.height * 4);
  uint8_t* out = image.rgba.data();
  for (int y = 0; y < pixels.height; ++y) {
    const uint8_t* in = pixels.bytes + static_cast<size_t>(y) * pixels.stride;
    for (int x = 0; x < pixels.width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 0xFF;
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

Image scaled(const Image& image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<size_t>(width) * height * 4);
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

}  // namespace tarnwick::x11
