#pragma once
// The method rows of key strokes, typing and the mouse, for the companion's method table.

#include <span>

#include "companion/core/dispatcher.h"

namespace tarnwick {

std::span<const MethodRow> inputRows();
std::span<const Dc16Row> inputDc16Rows();

}  // namespace tarnwick
