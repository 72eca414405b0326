#pragma once
// The method rows of permissions, applications, input activity and window lists, for the companion's method table.

#include <span>

#include "companion/core/dispatcher.h"

namespace tarnwick {

std::span<const MethodRow> queryRows();
std::span<const Dc16Row> queryDc16Rows();

}  // namespace tarnwick
