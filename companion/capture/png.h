#pragma once
// PNG encoding of captured images and the image result object that carries
// one in a reply.

#include <optional>
#include <string>

#include "common/json.h"
#include "companion/platform/clock.h"
#include "companion/platform/screen_capture.h"

namespace tarnwick {

// The PNG file of an image, or nothing when it cannot be encoded. Large
// images are compressed in bands of rows on several threads, each band its
// own stretch of the one compressed stream; rowsPerBand 0 lets the encoder
// choose the bands, another value fixes their height (for tests).
std::optional<std::string> pngFile(const Image& image, int rowsPerBand = 0);

// {"format": "png", "width", "height", "at", "bytesBase64"}, or nothing when
// the image cannot be encoded. "at" is read from the clock at encoding time.
std::optional<Json> encodePng(Clock& clock, const Image& image);

}  // namespace tarnwick
