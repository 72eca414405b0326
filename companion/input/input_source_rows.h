#pragma once
// The method rows of input sources and pasting, for the companion's method table.

#include <span>

#include "companion/core/dispatcher.h"

namespace tarnwick {

std::span<const MethodRow> inputSourceRows();
std::span<const Dc16Row> inputSourceDc16Rows();

}  // namespace tarnwick
