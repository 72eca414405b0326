#pragma once
// Pixel work on screen-cast frames: the stream's 32-bit formats to RGBA,
// cursor bitmaps to premultiplied ARGB, and the cursor drawn in.

#include <cstdint>
#include <optional>
#include <vector>

#include "companion/platform/gnome/pipewire/frame.h"
#include "companion/platform/screen_capture.h"

namespace tarnwick::pipewire {

// The formats a stream may deliver that the conversions below read.
const std::vector<uint32_t>& supportedFormats();

// The opaque RGBA image of a frame; nothing for an unsupported format.
std::optional<Image> rgbaOf(const Frame& frame);

// A cursor bitmap as ARGB values, one a pixel (what drawing expects);
// nothing for an unsupported format. `bytes` holds `height` rows `stride`
// bytes apart. The stream's bitmaps are premultiplied already (on this
// desktop no antialiased edge pixel has more colour than alpha), so the
// values are only repacked.
std::optional<std::vector<uint32_t>> premultipliedArgbOf(const FrameView& bitmap);

// Draws the cursor over the image with its hotspot at the cursor's
// position, clipped; nothing when it is hidden.
void drawCursor(Image& image, const Cursor& cursor);

}  // namespace tarnwick::pipewire
