// The method rows of input sources and pasting.

#include "companion/core/method_rows.h"

namespace tarnwick {

std::span<const MethodRow> inputSourceRows() { return {}; }

std::span<const Dc16Row> inputSourceDc16Rows() { return {}; }

}  // namespace tarnwick
