#pragma once
// Pixel work for captures: X images to RGBA, the cursor drawn in, scaling.

#include <cstdint>
#include <vector>

#include "companion/platform/screen_capture.h"

namespace tarnwick::x11 {

// An image as the server sends it: 32 bits a pixel, blue in the lowest byte
// (depth 24 or 32 on a little-endian server), rows `stride` bytes apart.
struct ServerPixels {
  int width = 0;
  int height = 0;
  int stride = 0;
  const uint8_t* bytes = nullptr;
};

// The opaque RGBA image of server pixels.
Image toRgba(const ServerPixels& pixels);

// A cursor image: premultiplied ARGB, one 32-bit value a pixel, with the
// position of its top-left corner in the image's coordinates.
struct CursorImage {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  const uint32_t* argb = nullptr;
};

// Draws the cursor over the image, clipped to it.
void drawCursor(Image& image, const CursorImage& cursor);

// The image at another size (nearest pixel); the same image, moved rather
// than copied, when the size is already right.
Image scaled(Image image, int width, int height);

}  // namespace tarnwick::x11
