#pragma once
// Pixel work shared by every capture: a source's rows of 3 or 4 bytes a
// pixel to RGBA, a cursor drawn in, scaling and cropping.

#include <cstdint>

#include "companion/platform/geometry.h"
#include "companion/platform/screen_capture.h"

namespace tarnwick::pixels {

// Where a pixel's channels lie among its bytes, in memory order; alpha -1
// for a pixel without one (its fourth byte, if any, is padding).
struct ByteOrder {
  int size = 4;  // bytes a pixel: 3 or 4
  int red = 2, green = 1, blue = 0, alpha = -1;
};
// 32 bits a pixel, blue in the lowest byte, on a little-endian machine:
// X11's depth 24 and 32, wl_shm's XRGB8888 and ARGB8888, PipeWire's BGRx.
inline constexpr ByteOrder kBgrx{4, 2, 1, 0, -1};

// Rows of pixels as a source holds them.
struct Rows {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
  const uint8_t* bytes = nullptr;
  bool bottomUp = false;  // the last row comes first
};

// What becomes of a pixel's alpha.
enum class Alpha {
  Opaque,           // 255: the screen is opaque whatever the buffer says
  Kept,             // as the source gives it (255 without one)
  Unpremultiplied,  // kept, and the colours divided by it
};

// The RGBA image of the rows, top row first.
Image toRgba(const Rows& rows, const ByteOrder& order, Alpha alpha = Alpha::Opaque);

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

// The image at another size: each pixel of a smaller image the average of
// the area it covers (a scaled output's pixels brought down to points
// without the jagged edges and lost strokes of picking one pixel), a
// larger one by the nearest pixel. The same image, moved rather than
// copied, when the size is already right.
Image scaled(Image image, int width, int height);

// The part of the image inside the rectangle (image pixels), clipped.
Image cropped(const Image& image, const Rect& area);

// Copies the part over the image with its top-left corner at (x, y),
// clipped to the image.
void paste(Image& image, const Image& part, int x, int y);

}  // namespace tarnwick::pixels
