// The method rows of permissions, applications, input activity and window lists.

#include "companion/core/method_rows.h"

namespace tarnwick {

std::span<const MethodRow> queryRows() { return {}; }

std::span<const Dc16Row> queryDc16Rows() { return {}; }

}  // namespace tarnwick
