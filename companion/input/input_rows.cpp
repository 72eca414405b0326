// The method rows of key strokes, typing and the mouse.

#include "companion/core/method_rows.h"

namespace tarnwick {

std::span<const MethodRow> inputRows() { return {}; }

std::span<const Dc16Row> inputDc16Rows() { return {}; }

}  // namespace tarnwick
