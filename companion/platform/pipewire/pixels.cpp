/*
 * Converts the stream's four-byte pixels with one table of channel positions, kLayouts. The table
 * also feeds supportedFormats(), so the formats offered to the stream and those the conversions
 * can read stay the same. Frames become opaque RGBA, cursor bitmaps become packed ARGB words, and
 * drawCursor hands those to the X11 drawing code.
 */
#include "companion/platform/pipewire/pixels.h"

#include <spa/param/video/raw.h>

#include "companion/platform/x11/pixels.h"

namespace tarnwick::pipewire {
namespace {

// Where a format keeps each channel within a pixel's four bytes; alpha -1
// for formats whose fourth byte is padding.
struct ChannelBytes {
  uint32_t format;
  int red, green, blue, alpha;
};

// Positions are byte offsets in memory order, not shifts in a word: BGRA has blue at 0 and red at
// 2. The first entry becomes the default format offered to the stream.
constexpr ChannelBytes kLayouts[] = {
    {SPA_VIDEO_FORMAT_BGRx, 2, 1, 0, -1}, {SPA_VIDEO_FORMAT_BGRA, 2, 1, 0, 3},
    {SPA_VIDEO_FORMAT_RGBx, 0, 1, 2, -1}, {SPA_VIDEO_FORMAT_RGBA, 0, 1, 2, 3},
    {SPA_VIDEO_FORMAT_xRGB, 1, 2, 3, -1}, {SPA_VIDEO_FORMAT_ARGB, 1, 2, 3, 0},
    {SPA_VIDEO_FORMAT_xBGR, 3, 2, 1, -1}, {SPA_VIDEO_FORMAT_ABGR, 3, 2, 1, 0},
};

const ChannelBytes* layoutOf(uint32_t format) {
  for (const ChannelBytes& layout : kLayouts)
    if (layout.format == format) return &layout;
  return nullptr;
}

}  // namespace

const std::vector<uint32_t>& supportedFormats() {
  static const std::vector<uint32_t> formats = [] {
    std::vector<uint32_t> all;
    for (const ChannelBytes& layout : kLayouts) all.push_back(layout.format);
    return all;
  }();
  return formats;
}

// Expects rows without padding, so width * height * 4 bytes must be there; a longer buffer is
// accepted.
std::optional<Image> rgbaOf(const Frame& frame) {
  const ChannelBytes* layout = layoutOf(frame.format);
  size_t pixels = static_cast<size_t>(frame.width) * frame.height;
  if (!layout || frame.bytes.size() < pixels * 4) return std::nullopt;
  Image image{frame.width, frame.height, std::vector<uint8_t>(pixels * 4)};
  const uint8_t* in = frame.bytes.data();
  uint8_t* out = image.rgba.data();
  const int r = layout->red, g = layout->green, b = layout->blue;
  for (size_t i = 0; i < pixels; ++i, in += 4, out += 4) {
    out[0] = in[r];
    out[1] = in[g];
    out[2] = in[b];
    out[3] = 255;  // the screen is opaque whatever the buffer's alpha says
  }
  return image;
}

std::optional<std::vector<uint32_t>> premultipliedArgbOf(const FrameView& bitmap) {
  const ChannelBytes* layout = layoutOf(bitmap.format);
  if (!layout || bitmap.width < 0 || bitmap.height < 0) return std::nullopt;
  std::vector<uint32_t> argb;
  argb.reserve(static_cast<size_t>(bitmap.width) * bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    // Each row starts from the stride, which skips any padding.
    const uint8_t* in = bitmap.bytes + static_cast<size_t>(y) * bitmap.stride;
    for (int x = 0; x < bitmap.width; ++x, in += 4) {
      uint32_t alpha = layout->alpha < 0 ? 255 : in[layout->alpha];
      // RGBA bytes 100, 50, 25, 128 become 0x80643219.
      argb.push_back(alpha << 24 | uint32_t{in[layout->red]} << 16 | uint32_t{in[layout->green]} << 8 | in[layout->blue]);
    }
  }
  return argb;
}

void drawCursor(Image& image, const Cursor& cursor) {
  if (!cursor.visible || cursor.argb.size() < static_cast<size_t>(cursor.width) * cursor.height) return;
  // The hotspot is subtracted to get the top-left corner: position (2, 2) with hotspot (1, 1)
  // draws from (1, 1).
  x11::drawCursor(image, x11::CursorImage{cursor.x - cursor.hotspotX, cursor.y - cursor.hotspotY, cursor.width,
                                          cursor.height, cursor.argb.data()});
}

}  // namespace tarnwick::pipewire
