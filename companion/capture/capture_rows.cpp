// The method rows of screen capture.

#include "companion/core/method_rows.h"

namespace tarnwick {

std::span<const MethodRow> captureRows() { return {}; }

std::span<const Dc16Row> captureDc16Rows() { return {}; }

}  // namespace tarnwick
