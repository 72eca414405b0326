#include "companion/platform/gnome/pipewire/pixels.h"

#include <spa/param/video/raw.h>

#include "companion/platform/linux/pixels.h"

namespace tarnwick::pipewire {
namespace {

// Where a stream's format keeps each channel within a pixel's four bytes.
struct FormatOrder {
  uint32_t format;
  pixels::ByteOrder order;
};

constexpr FormatOrder kFormats[] = {
    {SPA_VIDEO_FORMAT_BGRx, {4, 2, 1, 0, -1}}, {SPA_VIDEO_FORMAT_BGRA, {4, 2, 1, 0, 3}},
    {SPA_VIDEO_FORMAT_RGBx, {4, 0, 1, 2, -1}}, {SPA_VIDEO_FORMAT_RGBA, {4, 0, 1, 2, 3}},
    {SPA_VIDEO_FORMAT_xRGB, {4, 1, 2, 3, -1}}, {SPA_VIDEO_FORMAT_ARGB, {4, 1, 2, 3, 0}},
    {SPA_VIDEO_FORMAT_xBGR, {4, 3, 2, 1, -1}}, {SPA_VIDEO_FORMAT_ABGR, {4, 3, 2, 1, 0}},
};

const pixels::ByteOrder* orderOf(uint32_t format) {
  for (const FormatOrder& entry : kFormats)
    if (entry.format == format) return &entry.order;
  return nullptr;
}

}  // namespace

const std::vector<uint32_t>& supportedFormats() {
  static const std::vector<uint32_t> formats = [] {
    std::vector<uint32_t> all;
    for (const FormatOrder& entry : kFormats) all.push_back(entry.format);
    return all;
  }();
  return formats;
}

std::optional<Image> rgbaOf(const Frame& frame) {
  const pixels::ByteOrder* order = orderOf(frame.format);
  size_t count = static_cast<size_t>(frame.width) * frame.height;
  if (!order || frame.bytes.size() < count * 4) return std::nullopt;
  return pixels::toRgba(pixels::Rows{frame.width, frame.height, frame.width * 4, frame.bytes.data()}, *order);
}

std::optional<std::vector<uint32_t>> premultipliedArgbOf(const FrameView& bitmap) {
  const pixels::ByteOrder* order = orderOf(bitmap.format);
  if (!order || bitmap.width < 0 || bitmap.height < 0) return std::nullopt;
  Image rgba = pixels::toRgba(pixels::Rows{bitmap.width, bitmap.height, bitmap.stride, bitmap.bytes}, *order,
                              pixels::Alpha::Kept);
  std::vector<uint32_t> argb;
  argb.reserve(static_cast<size_t>(bitmap.width) * bitmap.height);
  for (size_t i = 0; i < rgba.rgba.size(); i += 4) {
    const uint8_t* p = &rgba.rgba[i];
    argb.push_back(uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
  }
  return argb;
}

void drawCursor(Image& image, const Cursor& cursor) {
  if (!cursor.visible || cursor.argb.size() < static_cast<size_t>(cursor.width) * cursor.height) return;
  pixels::drawCursor(image, pixels::CursorImage{cursor.x - cursor.hotspotX, cursor.y - cursor.hotspotY, cursor.width,
                                                cursor.height, cursor.argb.data()});
}

}  // namespace tarnwick::pipewire
