#pragma once
// The method rows of focus and window operations, for the companion's method table.

#include <span>

#include "companion/core/dispatcher.h"

namespace tarnwick {

std::span<const MethodRow> windowRows();
std::span<const Dc16Row> windowDc16Rows();

}  // namespace tarnwick
