// The method rows of focus and window operations.

#include "companion/core/method_rows.h"

namespace tarnwick {

std::span<const MethodRow> windowRows() { return {}; }

std::span<const Dc16Row> windowDc16Rows() { return {}; }

}  // namespace tarnwick
