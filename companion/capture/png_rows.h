#pragma once
// The row work of PNG encoding: pixels converted to the file's layout and
// filtered, one row at a time, with the filter chosen per row.

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// PNG filter types.
enum class PngFilter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Whether every pixel of the RGBA bytes has alpha 255.
bool allOpaque(const uint8_t* rgba, size_t pixels);

// The RGB bytes of RGBA pixels.
void dropAlpha(const uint8_t* rgba, size_t pixels, uint8_t* rgb);

// Writes the filter type byte and the filtered row to `out` (rowBytes + 1
// bytes): UP when the row repeats the previous one, otherwise whichever of
// UP and Paeth leaves the smaller sum of magnitudes, the usual estimate of
// what compresses best. `previous` is all zeros for the first row;
// `scratch` holds rowBytes bytes.
void filterRow(const uint8_t* row, const uint8_t* previous, size_t rowBytes, size_t pixelBytes, uint8_t* scratch,
               uint8_t* out);

}  // namespace tarnwick
