#pragma once
// The method rows of accessibility snapshots, actions, focus and search, for the companion's method table.

#include <span>

#include "companion/core/dispatcher.h"

namespace tarnwick {

std::span<const MethodRow> axRows();
std::span<const Dc16Row> axDc16Rows();

}  // namespace tarnwick
