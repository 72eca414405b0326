// The method rows of accessibility snapshots, actions, focus and search.

#include "companion/core/method_rows.h"

namespace tarnwick {

std::span<const MethodRow> axRows() { return {}; }

std::span<const Dc16Row> axDc16Rows() { return {}; }

}  // namespace tarnwick
